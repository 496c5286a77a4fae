// The page's only way to reach the program. In the program's window: the window's script
// message handler, which answers each message itself. In a browser: POST /ipc/<name> on the
// loopback bridge, authorised by the per-run token the program put in the page's address.

import { dropped } from './lib/commandQueue.js';
import { createAnswerReader } from './lib/viewText.js';

const TOKEN_PREFIX = '#token=';
const TOKEN_KEY = 'quillmark-token';

// Reads the token from the address once and removes it from the address bar, so it is not
// kept in history or shown. It is kept in the tab's session storage (`store`), which only this
// tab of this origin reads and which ends with the tab, so a reload finds it there.
export function takeToken(loc, hist, store) {
  const hash = loc.hash || '';
  if (!hash.startsWith(TOKEN_PREFIX)) return readStored(store);
  const token = hash.slice(TOKEN_PREFIX.length);
  if (hist && typeof hist.replaceState === 'function') {
    hist.replaceState(null, '', loc.pathname + loc.search);
  }
  try {
    store?.setItem(TOKEN_KEY, token);
  } catch {
    // No storage (a private window may refuse it): a reload then needs the address again.
  }
  return token;
}

function readStored(store) {
  try {
    return store?.getItem(TOKEN_KEY) ?? '';
  } catch {
    return '';
  }
}

// Turns one bridge answer into the command's result: 200 gives the JSON answer (raw bytes for
// application/octet-stream), 400 the command's error text, 409 `dropped` (the core let the
// command go without running it), anything else a short failure text. `read` turns JSON text
// into its value.
export async function readAnswer(response, read = JSON.parse) {
  if (response.status === 200) {
    const type = (response.headers.get('Content-Type') || '').toLowerCase();
    if (type.startsWith('application/octet-stream')) return response.arrayBuffer();
    return read(await response.text());
  }
  if (response.status === 409) throw dropped;
  if (response.status === 400) {
    let text;
    try {
      text = await response.json();
    } catch {
      throw `Request failed: ${response.status}`;
    }
    throw typeof text === 'string' ? text : JSON.stringify(text);
  }
  throw `Request failed: ${response.status}`;
}

// `stamp` (optional): where and when the command was made, {page, seq, made} (see
// commandQueue.js).
export function makeInvoke(token, fetchFn) {
  const read = createAnswerReader();
  return async function invoke(name, args = {}, stamp) {
    const headers = { 'Content-Type': 'application/json', 'X-Quillmark-Token': token };
    if (stamp) {
      headers['X-Quillmark-Page'] = stamp.page;
      headers['X-Quillmark-Seq'] = String(stamp.seq);
      headers['X-Quillmark-Made'] = String(Math.floor(stamp.made));
    }
    let response;
    try {
      response = await fetchFn('/ipc/' + encodeURIComponent(name), {
        method: 'POST',
        headers,
        body: JSON.stringify(args),
      });
    } catch {
      throw 'Request failed: no answer';
    }
    return readAnswer(response, read);
  };
}

function fromBase64(text) {
  const chars = atob(text);
  const bytes = new Uint8Array(chars.length);
  for (let i = 0; i < chars.length; i++) bytes[i] = chars.charCodeAt(i);
  return bytes.buffer;
}

// Through the window's message handler: the name and the arguments as JSON text go out; the
// answer is the JSON text, {bytes} with raw bytes as base64 (a reply carries no ArrayBuffer),
// {error} with the command's error text, or {dropped}, so answers reach the caller as they do
// over the bridge.
export function makeMessageInvoke(handler) {
  const read = createAnswerReader();
  return async function invoke(name, args = {}, stamp) {
    const message = { name, args: JSON.stringify(args) };
    if (stamp) Object.assign(message, { page: stamp.page, seq: stamp.seq, made: stamp.made });
    let answer;
    try {
      answer = await handler.postMessage(message);
    } catch (reason) {
      throw `Request failed: ${reason?.message ?? reason}`;
    }
    if (typeof answer === 'string') return read(answer);
    if (typeof answer?.bytes === 'string') return fromBase64(answer.bytes);
    if (typeof answer?.error === 'string') throw answer.error;
    if (typeof answer?.dropped === 'string') throw dropped;
    throw 'Request failed: no answer';
  };
}

// This page's invoke function; call once at start-up. In the window the message handler; else
// the bridge with the token taken out of the address.
export function createBrowserInvoke(win) {
  const handler = win.webkit?.messageHandlers?.quillmark;
  if (handler && typeof handler.postMessage === 'function') return makeMessageInvoke(handler);
  let store = null;
  try {
    store = win.sessionStorage;
  } catch {
    // Storage refused: the token lives only in this page.
  }
  const token = takeToken(win.location, win.history, store);
  return makeInvoke(token, win.fetch.bind(win));
}
