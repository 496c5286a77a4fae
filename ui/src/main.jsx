import { render } from 'preact';
import './style.css';
import { createBrowserInvoke } from './bridge.js';
import { ClientContext } from './client.jsx';
import { createClient } from './lib/client.js';
import { PageShell } from './PageShell.jsx';

const client = createClient(createBrowserInvoke(window));

render(
  <ClientContext.Provider value={client}>
    <PageShell />
  </ClientContext.Provider>,
  document.getElementById('root'),
);
