import { test } from 'node:test';
import assert from 'node:assert/strict';
import { takeToken, makeInvoke } from '../src/bridge.js';

const TOKEN = 'ab'.repeat(32);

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

function fakeResponse(status, type, body) {
  return {
    status,
    headers: { get: (h) => (h.toLowerCase() === 'content-type' ? type : null) },
    json: async () => JSON.parse(body),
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
  ];
  for (const c of cases) {
    const seen = [];
    const invoke = makeInvoke(TOKEN, async (url, init) => {
      seen.push({ url, init });
      return fakeResponse(c.status, c.type, c.body);
    });
    const p = invoke('plugin:app|version', { x: 2 });
    if (c.err !== undefined) await assert.rejects(p, (e) => e === c.err);
    else if (c.bytes !== undefined) assert.equal((await p).byteLength, c.bytes);
    else assert.deepEqual(await p, c.ok);
    assert.equal(seen[0].url, '/ipc/plugin%3Aapp%7Cversion');
    assert.equal(seen[0].init.method, 'POST');
    assert.equal(seen[0].init.headers['X-Quillmark-Token'], TOKEN);
    assert.equal(seen[0].init.headers['Content-Type'], 'application/json');
    assert.equal(seen[0].init.body, '{"x":2}');
  }
});

test('a failed fetch rejects with a short text', async () => {
  const invoke = makeInvoke(TOKEN, async () => {
    throw new TypeError('network');
  });
  await assert.rejects(invoke('state'), (e) => typeof e === 'string' && e.startsWith('Request failed'));
});
