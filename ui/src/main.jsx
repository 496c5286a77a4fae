import { render } from 'preact';
import './style.css';
import { createBrowserInvoke } from './bridge.js';
import { ClientContext } from './client.jsx';
import { createClient } from './lib/client.js';
import { PageShell } from './PageShell.jsx';

const client = createClient(createBrowserInvoke(window));
// The program's window calls this as it closes, and waits for it to settle.
window.quillmarkHandOver = client.handOver;

render(
  <ClientContext.Provider value={client}>
    <PageShell />
  </ClientContext.Provider>,
  document.getElementById('root'),
);
