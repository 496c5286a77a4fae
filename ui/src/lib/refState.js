import { useRef, useState } from 'preact/hooks';

// State that is also kept in a ref, set together, so event handlers that run before the next
// render (a click caused by a blur's commit, a drag's next event) read its latest value.
// Returns [value, ref, set].
export function useRefState(initial) {
  const [value, setValue] = useState(initial);
  const ref = useRef(initial);
  const set = (next) => {
    ref.current = next;
    setValue(next);
  };
  return [value, ref, set];
}
