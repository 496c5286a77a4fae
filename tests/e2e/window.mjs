// Without a display `quillmark` serves the page instead, and says so: through that bridge the
// test patches a 10-pixel strip at 1/1. Then it runs `quillmark` with its window on a private
// Xvfb display: holds 1/1 from the keypad on the Test tab, sees the strip's first pixel lit in
// the live output, keeps a screenshot, closes the window the way a window manager does, and
// checks the exit code, that every sACN universe the program sent was ended with
// stream-terminated packets, that nothing listened on a TCP port while the window ran, that
// the program printed nothing and no token showed anywhere, and that the web view left
// nothing on disk. Runs inside a network namespace of its own holding only lo.
//
//   node window.mjs <quillmark> <window_probe> <artifacts folder>
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import assert from 'node:assert/strict';
import { lines, mark, MARK_PORT, sacnPacket } from './capture.mjs';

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

// The TCP sockets listening anywhere in this network namespace, as their table lines.
function listeningSockets() {
  return ['/proc/net/tcp', '/proc/net/tcp6']
    .flatMap((table) => readFileSync(table, 'latin1').split('\n').slice(1))
    .filter((line) => line.trim().split(/\s+/)[3] === '0A');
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

  const env = { ...process.env, DISPLAY: display, HOME: home, XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'), XDG_CONFIG_HOME: join(home, 'config') };

  // Without a display the program serves the page instead, and says so first. Its bridge
  // sets up the rig the window then loads: a 10-pixel RGBW strip at 1/1.
  const noDisplay = { ...env };
  delete noDisplay.DISPLAY;
  delete noDisplay.WAYLAND_DISPLAY;
  const served = start(program, [], { env: noDisplay, stdio: ['ignore', 'pipe', 'inherit'] });
  const servedLines = lines(served.stdout);
  assert.equal(await servedLines.next(() => true), 'No window (no display): running as --serve');
  const address = await servedLines.next((l) => /^http:\/\/127\.0\.0\.1:\d+\/index\.html#token=[0-9a-f]{64}$/.test(l));
  const origin = new URL(address).origin;
  const call = async (name, args) => {
    const res = await fetch(`${origin}/ipc/${name}`, {
      method: 'POST', body: JSON.stringify(args),
      headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': address.match(token)[0], Origin: origin },
    });
    assert.equal(res.status, 200, `${name} over the bridge`);
    return res.json();
  };
  const strip = (await call('fixture_add', { dimmer: false, count: 10 })).project.fixtures[0];
  await call('fixtures_patch', { ids: [strip.id], universe: 1, address: 1 });
  served.kill('SIGTERM');
  assert.deepEqual(await served.exited, { code: 0, signal: null });

  // The sACN port on lo: the window's page has no other way out than its script messages.
  const tshark = start('tshark', ['-i', 'lo', '-l', '-n', '-f', `udp port 5568 or udp dst port ${MARK_PORT}`,
    '-T', 'fields', '-e', 'udp.payload'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const captured = lines(tshark.stdout);
  await lines(tshark.stderr).next((l) => l.startsWith('Capturing on'));

  const quillmark = start(program, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const out = lines(quillmark.stdout);
  const err = lines(quillmark.stderr);

  const size = (await run(probe, ['wait', 'Quillmark'], { env })).stdout.trim();
  assert.equal(size, '1280x820 min 960x600 max none', 'the window opens at its size, with its minimum');

  // No token on the command line of the program or of the web view's processes.
  const processes = descendants(quillmark.pid);
  assert.ok(processes.length > 1, 'the web view runs in processes of its own');
  for (const pid of processes) {
    assert.ok(!token.test(readFileSync(`/proc/${pid}/cmdline`, 'latin1')), `no token on the command line of ${pid}`);
  }

  // The page is up once its top bar is painted (its panel colour, on a 1280 px wide bar): a key
  // sent earlier would reach the page itself, and F starts the channel check.
  mkdirSync(artifacts, { recursive: true });
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const count = async (colour) => Number((await run(probe, ['count', 'Quillmark', colour], { env })).stdout);
  const painted = async () => (await count('161a21')) >= 30000;
  let up = await painted();
  for (let i = 0; i < 150 && !up; i++) {
    await sleep(200);
    up = await painted();
  }
  if (!up) await run(probe, ['screenshot', 'Quillmark', join(artifacts, 'window-no-page.png')], { env });
  assert.ok(up, 'the page shows its top bar');

  // Hold a channel from the keypad, so the close has a stream to end. Try again until 1/1 alone
  // is on the wire: the view may take the keys before the click that focuses the field, and
  // then F of "full" starts the channel check, which the next attempt stops first. Typing
  // replaces the field's text, so a retry never runs a longer line.
  const holding = () => {
    const last = captured.seen.filter((l) => sacnPacket(l)?.universe === 1).at(-1);
    const dmx = last && Buffer.from(last, 'hex');
    return dmx !== undefined && dmx[126] === 255 && dmx[127] === 0;
  };
  for (let attempt = 0; attempt < 30 && !holding(); attempt++) {
    await run(probe, ['click', 'Quillmark', '535', '23'], { env });
    await run(probe, ['click', 'Quillmark', '161', '67'], { env });
    await sleep(200);
    await run(probe, ['click', 'Quillmark', '560', '160'], { env });
    await run(probe, ['type', 'Quillmark', '1/1 @ full'], { env });
    for (let i = 0; i < 20 && !holding(); i++) await sleep(100);
  }
  if (!holding()) await run(probe, ['screenshot', 'Quillmark', join(artifacts, 'window-not-holding.png')], { env });
  assert.ok(holding(), 'the page held 1/1 from the keypad and the program sends it in universe 1');

  // The live output paints the strip's first pixel red from the preview bytes: a 10 px square.
  let lit = await count('ff0000');
  for (let i = 0; i < 50 && lit < 100; i++) {
    await sleep(200);
    lit = await count('ff0000');
  }
  if (lit < 100) await run(probe, ['screenshot', 'Quillmark', join(artifacts, 'window-not-lit.png')], { env });
  assert.ok(lit >= 100, `the live output shows the first pixel lit (${lit} red pixels)`);
  assert.deepEqual(listeningSockets(), [], 'nothing listens on a TCP port while the window runs');

  await run(probe, ['screenshot', 'Quillmark', join(artifacts, 'window.png')], { env });
  await run(probe, ['close', 'Quillmark'], { env });
  const { code, signal } = await quillmark.exited;
  assert.equal(signal, null, 'the program ended by itself');
  assert.equal(code, 0);

  // The three stream-terminated packets of every universe reach tshark's output only some
  // time after the exit: the capture holds all the program sent once it shows a later mark.
  await mark(() => captured.seen, 'end');
  tshark.kill('SIGINT');
  await tshark.exited;

  const sent = new Map();  // universe -> its packets in order
  for (const line of captured.seen) {
    const packet = sacnPacket(line);
    if (packet) sent.set(packet.universe, [...(sent.get(packet.universe) ?? []), packet.terminated]);
  }
  assert.ok(sent.has(1), 'universe 1 was sent');
  for (const [universe, packets] of sent) {
    const first = packets.indexOf(true);
    assert.ok(first >= 0, `universe ${universe} was ended`);
    assert.ok(packets.slice(first).every(Boolean), `nothing but termination after universe ${universe} ended`);
    assert.ok(packets.length - first >= 3, `three stream-terminated packets for universe ${universe}`);
  }

  assert.deepEqual(out.seen, [], 'with its window the program prints nothing');
  for (const line of err.seen) {
    assert.ok(!token.test(line) && !line.includes('#token='), 'the token is in no output line');
  }
  const left = (dir) => readdirSync(dir, { recursive: true }).filter((p) => /webkit/i.test(p));
  assert.deepEqual(left(home), [], 'the web view kept nothing on disk');

  console.log(`window: ok (${sent.size} universe(s) ended)`);
} finally {
  for (const child of children) child.kill('SIGKILL');
  rmSync(home, { recursive: true, force: true });
}
