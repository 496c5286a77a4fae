import { render } from 'preact';
import { createBrowserInvoke } from './bridge.js';

const invoke = createBrowserInvoke(window);

function App() {
  return <div class="app">Quillmark</div>;
}

render(<App invoke={invoke} />, document.getElementById('app'));
