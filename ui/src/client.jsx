import { createContext } from 'preact';
import { useContext } from 'preact/hooks';

// The page's command client ({callCommand, commands}), made once at start-up.
export const ClientContext = createContext(null);

export function useClient() {
  return useContext(ClientContext);
}
