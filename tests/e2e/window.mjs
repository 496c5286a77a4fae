// Runs `quillmark` with its window on a private Xvfb display: waits until the page has asked
// for its state over the bridge, holds 1/1 from the keypad on the Test tab, keeps a
// screenshot, closes the window the way a window manager does, and checks the exit code, that every sACN universe the program sent was ended
// with stream-terminated packets, that the run's token showed nowhere, and that the web view
// left nothing on disk; and without a display, that it serves the page instead. Runs inside a network namespace of its own holding only lo.
//
//   node window.mjs <quillmark> <window_probe> <artifacts folder>
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import assert from 'node:assert/strict';
import { lines, sacnPacket } from './capture.mjs';

const [program, probe, artifacts] = process.argv.slice(2);
const run = promisify(execFile);
const home = mkdtempSync(join(tmpdir(), 'quillmark-window-'));
const children = [];
const token = /[0-9a-f]{64}/;

function start(command, args, options) {
  const child = spawn(command, args, options);
  children.push(child);
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return child;
}

function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// `root` and every process under it.
function descendants(root) {
  const parents = new Map();
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
      parents.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* it ended meanwhile */ }
  }
  const found = [root];
  for (let i = 0; i < found.length; ++i) {
    for (const [pid, parent] of parents) if (parent === found[i]) found.push(pid);
  }
  return found;
}

try {
  // A display of our own: Xvfb names a free one.
  const xvfb = start('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'inherit', 'pipe'],
  });
  const display = ':' + (await lines(xvfb.stdio[3]).next((l) => /^\d+$/.test(l)));

  // Everything on lo: the bridge's HTTP (to see the page's commands) and the sACN port.
  const port = await freePort();
  const tshark = start('tshark', ['-i', 'lo', '-l', '-n', '-d', `tcp.port==${port},http`,
    '-f', `tcp port ${port} or udp port 5568`, '-T', 'fields', '-E', 'separator=|',
    '-e', 'http.request.uri', '-e', 'udp.payload'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const captured = lines(tshark.stdout);
  await lines(tshark.stderr).next((l) => l.startsWith('Capturing on'));

  const env = { ...process.env, DISPLAY: display, HOME: home, XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'), XDG_CONFIG_HOME: join(home, 'config') };
  const quillmark = start(program, ['--port', String(port)], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const out = lines(quillmark.stdout);
  const err = lines(quillmark.stderr);

  const size = (await run(probe, ['wait', 'Quillmark'], { env })).stdout.trim();
  assert.equal(size, '1280x820 min 960x600 max none', 'the window opens at its size, with its minimum');
  await captured.next((l) => l.split('|')[0] === '/ipc/state');

  // The token is on the command line of neither the program nor the web view's processes.
  const processes = descendants(quillmark.pid);
  assert.ok(processes.length > 1, 'the web view runs in processes of its own');
  for (const pid of processes) {
    assert.ok(!token.test(readFileSync(`/proc/${pid}/cmdline`, 'latin1')), `no token on the command line of ${pid}`);
  }

  // Hold a channel from the keypad, so the close has a stream to end. The page may still be
  // laying itself out after `state`: try again until universe 1 is on the wire. Typing
  // replaces the field's text, so a retry never runs a longer line.
  mkdirSync(artifacts, { recursive: true });
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const holding = () => captured.seen.some((l) => sacnPacket(l.split('|')[1] ?? '')?.universe === 1);
  for (let attempt = 0; attempt < 30 && !holding(); attempt++) {
    await run(probe, ['click', 'Quillmark', '161', '67'], { env });
    await sleep(200);
    await run(probe, ['click', 'Quillmark', '560', '160'], { env });
    await run(probe, ['type', 'Quillmark', '1/1 @ full'], { env });
    for (let i = 0; i < 20 && !holding(); i++) await sleep(100);
  }
  if (!holding()) await run(probe, ['screenshot', 'Quillmark', join(artifacts, 'window-not-holding.png')], { env });
  assert.ok(holding(), 'the page held 1/1 from the keypad and the program sends universe 1');

  await run(probe, ['screenshot', 'Quillmark', join(artifacts, 'window.png')], { env });
  await run(probe, ['close', 'Quillmark'], { env });
  const { code, signal } = await quillmark.exited;
  assert.equal(signal, null, 'the program ended by itself');
  assert.equal(code, 0);

  const sentSoFar = () => {
    const sent = new Map();  // universe -> its packets in order
    for (const line of captured.seen) {
      const packet = sacnPacket(line.split('|')[1] ?? '');
      if (packet) sent.set(packet.universe, [...(sent.get(packet.universe) ?? []), packet.terminated]);
    }
    return sent;
  };
  // The program may end right after its last packets: let the capture catch up with them
  // before it stops.
  const allEnded = () => [...sentSoFar().values()].every((packets) => packets.filter(Boolean).length >= 3);
  for (let i = 0; i < 50 && !allEnded(); i++) await sleep(100);
  tshark.kill('SIGINT');
  await tshark.exited;
  const sent = sentSoFar();
  assert.ok(sent.has(1), 'universe 1 was sent');
  for (const [universe, packets] of sent) {
    const first = packets.indexOf(true);
    assert.ok(first >= 0, `universe ${universe} was ended`);
    assert.ok(packets.slice(first).every(Boolean), `nothing but termination after universe ${universe} ended`);
    assert.ok(packets.length - first >= 3, `three stream-terminated packets for universe ${universe}`);
  }

  for (const line of [...out.seen, ...err.seen]) {
    assert.ok(!token.test(line) && !line.includes('#token='), 'the token is in no output line');
  }
  const left = (dir) => readdirSync(dir, { recursive: true }).filter((p) => /webkit/i.test(p));
  assert.deepEqual(left(home), [], 'the web view kept nothing on disk');

  // Without a display the program serves the page instead, and says so first.
  const noDisplay = { ...env };
  delete noDisplay.DISPLAY;
  delete noDisplay.WAYLAND_DISPLAY;
  const served = start(program, [], { env: noDisplay, stdio: ['ignore', 'pipe', 'inherit'] });
  const servedLines = lines(served.stdout);
  assert.equal(await servedLines.next(() => true), 'No window (no display): running as --serve');
  await servedLines.next((l) => /^http:\/\/127\.0\.0\.1:\d+\/index\.html#token=[0-9a-f]{64}$/.test(l));
  served.kill('SIGTERM');
  assert.deepEqual(await served.exited, { code: 0, signal: null });

  console.log(`window: ok (${sent.size} universe(s) ended)`);
} finally {
  for (const child of children) child.kill('SIGKILL');
  rmSync(home, { recursive: true, force: true });
}
