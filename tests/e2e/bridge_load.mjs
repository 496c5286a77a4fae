// Runs `quillmark --serve` and, with 100 idle connections and 16 that trickle their heads in
// kept open against its bridge, loads the page and presses Blackout as the page does: both
// must be answered within a second, and Blackout must end the universes on the wire. Then
// holds two universes again and sends SIGTERM: the run must end within half a second with
// exit code 0 and three stream-terminated packets per universe. A second program asked for
// the same port meanwhile fails at start, and the first goes on serving. Runs inside a network
// namespace of its own holding only lo.
//
//   node bridge_load.mjs <path to quillmark>
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { Agent } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import assert from 'node:assert/strict';
import { captureSacn, http, lines, sacnPacket } from './capture.mjs';

const program = process.argv[2];
if (process.env.QM_IN_NETNS !== '1') {
  console.error('bridge_load.mjs runs a program that sends packets: run it inside tools/in-netns');
  process.exit(2);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const universes = [1, 2];

const captured = await captureSacn();

const dataHome = mkdtempSync(join(tmpdir(), 'quillmark-e2e-'));
const child = spawn(program, ['--serve'], {
  env: { ...process.env, XDG_DATA_HOME: dataHome },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const exited = new Promise((resolve) =>
  child.on('exit', (code, signal) => resolve({ code, signal, at: performance.now() })),
);

// The page's own requests, over a few kept connections as a browser makes them.
const agent = new Agent({ keepAlive: true, maxSockets: 6 });
const page = (method, path, { port, headers = {}, body }) =>
  http(method, path, {
    port,
    agent,
    headers: { 'Accept-Encoding': 'gzip, deflate, br, zstd', ...headers },
    body,
  });

// Connections that hold no request, and ones that send a head one byte at a time and are
// opened anew whenever the program drops them. Each gives a promise of its connection.
const pests = { sockets: new Set(), stopped: false };
const connected = (socket) =>
  new Promise((resolve) => socket.once('connect', resolve).once('close', resolve));
function openIdle(port) {
  const socket = connect(port, '127.0.0.1');
  socket.on('error', () => {});
  pests.sockets.add(socket);
  return connected(socket);
}
function openTrickler(port) {
  const head = `GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Padding: ${'x'.repeat(500)}\r\n\r\n`;
  const socket = connect(port, '127.0.0.1');
  let sent = 0;
  socket.once('connect', () => socket.write(head[sent++]));
  const timer = setInterval(() => {
    if (sent < head.length) socket.write(head[sent++]);
  }, 100);
  socket.on('error', () => {});
  socket.on('close', () => {
    clearInterval(timer);
    pests.sockets.delete(socket);
    if (!pests.stopped) openTrickler(port);
  });
  pests.sockets.add(socket);
  return connected(socket);
}

// The packets of one universe since the capture began: whether each was stream-terminated.
const optionsOf = (universe) =>
  captured.seen
    .map(sacnPacket)
    .filter((packet) => packet?.universe === universe)
    .map((packet) => packet.terminated);
const endsWithThreeTerminations = (universe) => {
  const sent = optionsOf(universe);
  const last = sent.lastIndexOf(false);
  return sent.length - last - 1 >= 3 ? sent.slice(last + 1) : null;
};
async function waitFor(test, what, ms = 10000) {
  for (const until = performance.now() + ms; performance.now() < until; await sleep(50)) {
    if (test()) return;
  }
  assert.fail(`timed out waiting for ${what}`);
}

try {
  const firstLine = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', () => reject(new Error('the program ended before printing its address')));
  });
  const match = /^http:\/\/127\.0\.0\.1:(\d+)\/index\.html#token=([0-9a-f]{64})$/.exec(firstLine);
  assert.ok(match, 'the first line is the page address with a token');
  const port = Number(match[1]);
  const token = match[2];
  const command = async (name, args = {}) => {
    const res = await page('POST', '/ipc/' + encodeURIComponent(name), {
      port,
      headers: {
        'Content-Type': 'application/json',
        'X-Quillmark-Token': token,
        Origin: `http://127.0.0.1:${port}`,
      },
      body: JSON.stringify(args),
    });
    assert.equal(res.status, 200, `${name}: ${res.body}`);
    return JSON.parse(res.body);
  };
  const holdBoth = async () => {
    await command('keypad_run', { text: universes.map((u) => `${u}/1`).join(' + ') + ' @ full' });
    const before = captured.seen.length;
    await waitFor(
      () =>
        universes.every((u) =>
          captured.seen.slice(before).some((l) => {
            const packet = sacnPacket(l);
            return packet?.universe === u && !packet.terminated;
          }),
        ),
      'both universes on the wire',
    );
  };

  await holdBoth();
  await Promise.all(
    [...Array(100)].map(() => openIdle(port)).concat([...Array(16)].map(() => openTrickler(port))),
  );

  // The page, as a browser loads it, then Blackout.
  const loadStart = performance.now();
  const index = await page('GET', '/index.html', { port });
  assert.equal(index.status, 200);
  const assets = [...index.body.toString('utf8').matchAll(/(?:src|href)="(\/assets\/[^"]+)"/g)].map(
    (m) => m[1],
  );
  assert.equal(assets.length, 2, 'the page names its script and its stylesheet');
  for (const res of await Promise.all(assets.map((a) => page('GET', a, { port })))) {
    assert.equal(res.status, 200);
    assert.equal(res.headers['content-encoding'], undefined);
  }
  const loaded = performance.now() - loadStart;
  const blackoutStart = performance.now();
  const view = await command('blackout');
  const answered = performance.now() - blackoutStart;
  assert.ok(loaded < 1000, `the page loaded in ${loaded.toFixed(0)} ms`);
  assert.ok(answered < 1000, `Blackout was answered in ${answered.toFixed(0)} ms`);
  assert.deepEqual(view.source, { type: 'off' });
  assert.deepEqual(view.held, []);
  await waitFor(() => universes.every(endsWithThreeTerminations), 'Blackout to end both universes');

  // A second program on the same port stops at start; the first one serves on.
  const second = spawn(program, ['--serve', '--port', String(port)], {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const secondOut = lines(second.stdout);
  const secondErr = lines(second.stderr);
  const secondCode = await new Promise((resolve) => second.on('close', resolve));
  assert.equal(secondCode, 101, 'the second program fails at start');
  assert.deepEqual(secondErr.seen, [
    `error while starting Quillmark: can't listen on 127.0.0.1:${port}: Address already in use (os error 98)`,
  ]);
  assert.deepEqual(secondOut.seen, []);
  assert.deepEqual((await command('state')).source, { type: 'off' });

  // On the wire again, then SIGTERM with the pests still there.
  await holdBoth();
  assert.ok(pests.sockets.size >= 16, 'the tricklers are still connected');
  const killed = performance.now();
  child.kill('SIGTERM');
  const { code, signal, at } = await exited;
  assert.equal(signal, null, 'the program ended by itself');
  assert.equal(code, 0);
  assert.ok(at - killed < 500, `SIGTERM ended the run in ${(at - killed).toFixed(0)} ms`);
  // Everything the program sent before its exit is in the capture once the capture catches up.
  await captured.catchUp();
  for (const u of universes) {
    assert.deepEqual(
      endsWithThreeTerminations(u),
      [true, true, true],
      `universe ${u}: three terminated packets, then nothing`,
    );
  }
  console.log(
    `bridge_load: ok (page ${loaded.toFixed(0)} ms, Blackout ${answered.toFixed(0)} ms, exit ${(at - killed).toFixed(0)} ms)`,
  );
} catch (error) {
  child.kill('SIGKILL');
  throw error;
} finally {
  pests.stopped = true;
  for (const socket of pests.sockets) socket.destroy();
  agent.destroy();
  captured.stop();
  rmSync(dataHome, { recursive: true, force: true });
}
