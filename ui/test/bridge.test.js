import { test } from 'node:test';
import assert from 'node:assert/strict';
import { takeToken, makeInvoke, makeMessageInvoke, createBrowserInvoke } from '../src/bridge.js';
import { isDropped } from '../src/lib/commandQueue.js';

const TOKEN = 'ab'.repeat(32);

// The tab's session storage, as the page sees it.
function fakeStore() {
  const items = new Map();
  return {
    getItem: (key) => (items.has(key) ? items.get(key) : null),
    setItem: (key, value) => items.set(key, String(value)),
  };
}

test('token is read from the hash and removed from the address bar', () => {
  const cases = [
    { hash: `#token=${TOKEN}`, token: TOKEN, replaced: '/index.html' },
    { hash: '', token: '', replaced: null },
    { hash: '#other=1', token: '', replaced: null },
  ];
  for (const c of cases) {
    let replaced = null;
    const hist = { replaceState: (_s, _t, url) => (replaced = url) };
    const token = takeToken({ hash: c.hash, pathname: '/index.html', search: '' }, hist);
    assert.equal(token, c.token, c.hash);
    assert.equal(replaced, c.replaced, c.hash);
  }
});

test("a reload finds the token in the tab's session storage", () => {
  const store = fakeStore();
  const hist = { replaceState: () => {} };
  const at = (hash) => ({ hash, pathname: '/index.html', search: '' });
  assert.equal(takeToken(at(`#token=${TOKEN}`), hist, store), TOKEN);
  assert.equal(takeToken(at(''), hist, store), TOKEN, 'the reload');
  // A new address wins over the one kept.
  assert.equal(takeToken(at('#token=cd'), hist, store), 'cd');
  assert.equal(takeToken(at(''), hist, store), 'cd');
  // A storage that refuses (a private window) costs only the reload.
  const refusing = {
    getItem: () => {
      throw new Error('denied');
    },
    setItem: () => {
      throw new Error('denied');
    },
  };
  assert.equal(takeToken(at(`#token=${TOKEN}`), hist, refusing), TOKEN);
  assert.equal(takeToken(at(''), hist, refusing), '');
  assert.equal(takeToken(at(''), hist, fakeStore()), '', 'another tab keeps nothing of this one');
});

function fakeResponse(status, type, body) {
  return {
    status,
    headers: { get: (h) => (h.toLowerCase() === 'content-type' ? type : null) },
    json: async () => JSON.parse(body),
    text: async () => body,
    arrayBuffer: async () => new TextEncoder().encode(body).buffer,
  };
}

test('invoke posts the command and maps the answer', async () => {
  const cases = [
    { status: 200, type: 'application/json', body: '{"a":1}', ok: { a: 1 } },
    { status: 200, type: 'application/octet-stream', body: 'xyz', bytes: 3 },
    { status: 400, type: 'application/json', body: '"Name taken"', err: 'Name taken' },
    { status: 403, type: 'text/plain', body: 'no', err: 'Request failed: 403' },
    { status: 413, type: 'text/plain', body: 'no', err: 'Request failed: 413' },
    { status: 400, type: 'text/plain', body: 'not json', err: 'Request failed: 400' },
    { status: 409, type: 'application/json', body: '"let go"', dropped: true },
  ];
  for (const c of cases) {
    const seen = [];
    const invoke = makeInvoke(TOKEN, async (url, init) => {
      seen.push({ url, init });
      return fakeResponse(c.status, c.type, c.body);
    });
    const p = invoke('plugin:app|version', { x: 2 });
    if (c.err !== undefined) await assert.rejects(p, (e) => e === c.err);
    else if (c.dropped) await assert.rejects(p, (e) => isDropped(e));
    else if (c.bytes !== undefined) assert.equal((await p).byteLength, c.bytes);
    else assert.deepEqual(await p, c.ok);
    assert.equal(seen[0].url, '/ipc/plugin%3Aapp%7Cversion');
    assert.equal(seen[0].init.method, 'POST');
    assert.equal(seen[0].init.headers['X-Quillmark-Token'], TOKEN);
    assert.equal(seen[0].init.headers['Content-Type'], 'application/json');
    assert.equal(seen[0].init.body, '{"x":2}');
  }
});

test('both transports carry where and when a command was made, and only then', async () => {
  const order = { page: '0123abcd', seq: 7, made: 1765000000123 };
  const headers = [];
  const http = makeInvoke(TOKEN, async (url, init) => {
    headers.push(init.headers);
    return fakeResponse(200, 'application/json', 'null');
  });
  await http('speed_set', { speed: 2 }, order);
  await http('output_status', {});
  assert.equal(headers[0]['X-Quillmark-Page'], '0123abcd');
  assert.equal(headers[0]['X-Quillmark-Seq'], '7');
  assert.equal(headers[0]['X-Quillmark-Made'], '1765000000123');
  assert.ok(!Object.keys(headers[1]).some((name) => /Page|Seq|Made/.test(name)));

  const messages = [];
  const window = makeMessageInvoke({ postMessage: async (m) => (messages.push(m), 'null') });
  await window('speed_set', { speed: 2 }, order);
  await window('output_status', {});
  assert.deepEqual(messages, [
    { name: 'speed_set', args: '{"speed":2}', page: '0123abcd', seq: 7, made: 1765000000123 },
    { name: 'output_status', args: '{}' },
  ]);
});

test('a failed fetch rejects with a short text', async () => {
  const invoke = makeInvoke(TOKEN, async () => {
    throw new TypeError('network');
  });
  await assert.rejects(
    invoke('state'),
    (e) => typeof e === 'string' && e.startsWith('Request failed'),
  );
});

test('the message transport sends the name and JSON arguments and maps the answer', async () => {
  const cases = [
    { reply: '{"a":1}', ok: { a: 1 } },
    { reply: '"0.1.1"', ok: '0.1.1' },
    { reply: 'null', ok: null },
    { reply: { bytes: 'AAH/gA==' }, bytes: [0, 1, 255, 128] },
    { reply: { bytes: '' }, bytes: [] },
    { reply: { error: 'Name taken' }, err: 'Name taken' },
    { reply: { error: '' }, err: '' },
    { reply: { dropped: 'let go' }, dropped: true },
    { reply: undefined, err: 'Request failed: no answer' },
    { reply: { other: 1 }, err: 'Request failed: no answer' },
    { fails: new Error('Forbidden'), err: 'Request failed: Forbidden' },
  ];
  for (const c of cases) {
    const seen = [];
    const invoke = makeMessageInvoke({
      postMessage: async (message) => {
        seen.push(message);
        if (c.fails) throw c.fails;
        return c.reply;
      },
    });
    const p = invoke('plugin:app|version', { x: 2 });
    const what = JSON.stringify(c.reply) ?? String(c.reply);
    if (c.err !== undefined) await assert.rejects(p, (e) => e === c.err, what);
    else if (c.dropped) await assert.rejects(p, (e) => isDropped(e), what);
    else if (c.bytes !== undefined) {
      const answer = await p;
      assert.ok(answer instanceof ArrayBuffer, what);
      assert.deepEqual([...new Uint8Array(answer)], c.bytes, what);
    } else assert.deepEqual(await p, c.ok, what);
    assert.deepEqual(seen, [{ name: 'plugin:app|version', args: '{"x":2}' }], what);
  }
  const seen = [];
  await makeMessageInvoke({ postMessage: async (m) => (seen.push(m), 'null') })('state');
  assert.deepEqual(seen, [{ name: 'state', args: '{}' }]);
});

test("the page takes the window's message handler when it has one, else the bridge", async () => {
  const page = (webkit) => {
    const calls = [];
    const win = {
      webkit,
      location: { hash: `#token=${TOKEN}`, pathname: '/index.html', search: '' },
      history: { replaceState: () => calls.push('replaceState') },
      fetch: async (url, init) => {
        calls.push(`fetch ${url} ${init.headers['X-Quillmark-Token']}`);
        return fakeResponse(200, 'application/json', '"bridge"');
      },
    };
    return { win, calls };
  };
  const handler = { postMessage: async () => '"window"' };
  const cases = [
    { webkit: { messageHandlers: { quillmark: handler } }, answer: 'window', calls: [] },
    { webkit: undefined, answer: 'bridge', calls: ['replaceState', `fetch /ipc/state ${TOKEN}`] },
    {
      webkit: { messageHandlers: {} },
      answer: 'bridge',
      calls: ['replaceState', `fetch /ipc/state ${TOKEN}`],
    },
  ];
  for (const c of cases) {
    const { win, calls } = page(c.webkit);
    assert.equal(await createBrowserInvoke(win)('state'), c.answer);
    assert.deepEqual(calls, c.calls);
  }
});
