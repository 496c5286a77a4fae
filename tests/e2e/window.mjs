// Without a display `quillmark` serves the page instead, and says so: through that bridge the
// test patches a 10-pixel strip at 1/1. Then it runs `quillmark` with its window on a private
// Xvfb display, first in ten quick starts: each paints its page, not the loading line, as soon
// as the page has a View (F steps the channel check from the loading line on, so once universe
// 1 is on the wire the page has been answered one). Then once more: the first F1 opens the
// help and Escape closes it; it holds 1/1 from the keypad on the Test tab, sees the strip's
// first pixel lit in the live output, keeps a screenshot, closes the window the way a window
// manager does, and checks the exit code, that every sACN universe the program sent was ended
// with stream-terminated packets, that nothing listened on a TCP port while the window ran,
// that the program printed nothing and no token showed anywhere, and that the web view left
// nothing on disk. Runs inside a network namespace of its own holding only lo.
//
//   node window.mjs <quillmark> <window_probe> <artifacts folder>
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import assert from 'node:assert/strict';
import { privateDisplay } from './xvfb.mjs';
import { captureSacn, lines, sacnPacket } from './capture.mjs';

const [program, probe, artifacts] = process.argv.slice(2);
const run = promisify(execFile);
const home = mkdtempSync(join(tmpdir(), 'quillmark-window-'));
const children = [];
let captured;
const token = /[0-9a-f]{64}/;
const QUICK_STARTS = 10;
// How long the page may take to paint what it already has, on a busy machine: a few hundred
// milliseconds when painted in software; composited through software GL it took seconds. The
// median of the quick starts is held to it, since one start on a busy machine can take most of
// it; no start may take past the last bound, a page that never paints.
const PAINT_BOUND_MS = 2000;
const NEVER_MS = 15000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function start(command, args, options) {
  const child = spawn(command, args, options);
  children.push(child);
  child.exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal })),
  );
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
    } catch {
      /* it ended meanwhile */
    }
  }
  const found = [root];
  for (let i = 0; i < found.length; ++i) {
    for (const [pid, parent] of parents) if (parent === found[i]) found.push(pid);
  }
  return found;
}

try {
  // A display of our own.
  const { env } = await privateDisplay(start, home);

  // Without a display the program serves the page instead, and says so first. Its bridge
  // sets up the rig the window then loads: a 10-pixel RGBW strip at 1/1.
  const noDisplay = { ...env };
  delete noDisplay.DISPLAY;
  delete noDisplay.WAYLAND_DISPLAY;
  const served = start(program, [], { env: noDisplay, stdio: ['ignore', 'pipe', 'inherit'] });
  const servedLines = lines(served.stdout);
  assert.equal(await servedLines.next(() => true), 'No window (no display): running as --serve');
  const address = await servedLines.next((l) =>
    /^http:\/\/127\.0\.0\.1:\d+\/index\.html#token=[0-9a-f]{64}$/.test(l),
  );
  const origin = new URL(address).origin;
  const call = async (name, args) => {
    const res = await fetch(`${origin}/ipc/${name}`, {
      method: 'POST',
      body: JSON.stringify(args),
      headers: {
        'Content-Type': 'application/json',
        'X-Quillmark-Token': address.match(token)[0],
        Origin: origin,
      },
    });
    assert.equal(res.status, 200, `${name} over the bridge`);
    return res.json();
  };
  const strip = (await call('fixture_add', { dimmer: false, count: 10 })).project.fixtures[0];
  await call('fixtures_patch', { ids: [strip.id], universe: 1, address: 1 });
  served.kill('SIGTERM');
  assert.deepEqual(await served.exited, { code: 0, signal: null });

  // The sACN port on lo: the window's page has no other way out than its script messages.
  captured = await captureSacn();
  mkdirSync(artifacts, { recursive: true });
  const probeRun = (...args) => run(probe, args, { env });
  const count = async (colour) => Number((await probeRun('count', 'Quillmark', colour)).stdout);
  // The page is up once its top bar is painted (its panel colour, on a 1280 px wide bar); the
  // loading line has none of it.
  const painted = async () => (await count('161a21')) >= 30000;
  // A wait the probe keeps watching the window through: the milliseconds it took, or null
  // when `ms` passed first.
  const watch = async (args, ms) => {
    try {
      return Number((await probeRun(...args, String(ms))).stdout);
    } catch (failed) {
      if (failed.code === 3) return null;
      throw failed;
    }
  };
  const paintedWithin = (ms) => watch(['wait-count', 'Quillmark', '161a21', '30000'], ms);
  const closeWindow = async (child) => {
    await probeRun('close', 'Quillmark');
    assert.deepEqual(await child.exited, { code: 0, signal: null }, 'the program ended by itself');
    // Everything it sent is in the capture before the next start counts packets.
    await captured.catchUp();
  };

  // Quick starts: the page is painted as soon as it has a View, every time.
  const paintMs = [];
  for (let n = 1; n <= QUICK_STARTS; n++) {
    const from = captured.seen.length;
    const live = () =>
      captured.seen.slice(from).some((l) => {
        const packet = sacnPacket(l);
        return packet?.universe === 1 && !packet.terminated;
      });
    const child = start(program, [], { env, stdio: ['ignore', 'ignore', 'inherit'] });
    await probeRun('wait', 'Quillmark');
    // Keys before the page's script runs go nowhere: press F until the check is sent.
    for (let i = 0; i < 300 && !live(); i++) {
      await probeRun('key', 'Quillmark', 'f');
      for (let j = 0; j < 3 && !live(); j++) await sleep(50);
    }
    assert.ok(live(), `start ${n}: the page stepped the check`);
    const ms = await paintedWithin(NEVER_MS);
    if (ms === null)
      await probeRun('screenshot', 'Quillmark', join(artifacts, `window-start-${n}-no-page.png`));
    assert.ok(ms !== null, `start ${n}: the page is painted within ${NEVER_MS} ms of its View`);
    paintMs.push(ms);
    await closeWindow(child);
  }
  console.log(
    `window: ${QUICK_STARTS} of ${QUICK_STARTS} starts painted the page after its View: ` +
      `median ${median(paintMs)} ms, max ${Math.max(...paintMs)} ms from its packets on the wire`,
  );
  assert.ok(
    median(paintMs) <= PAINT_BOUND_MS,
    `the quick starts painted their page ${median(paintMs)} ms after its View (median)`,
  );

  const mainFrom = captured.seen.length;
  const quillmark = start(program, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const out = lines(quillmark.stdout);
  const err = lines(quillmark.stderr);

  const size = (await run(probe, ['wait', 'Quillmark'], { env })).stdout.trim();
  assert.equal(
    size,
    '1280x820 min 960x600 max none',
    'the window opens at its size, with its minimum',
  );

  // No token on the command line of the program or of the web view's processes.
  const processes = descendants(quillmark.pid);
  assert.ok(processes.length > 1, 'the web view runs in processes of its own');
  for (const pid of processes) {
    assert.ok(
      !token.test(readFileSync(`/proc/${pid}/cmdline`, 'latin1')),
      `no token on the command line of ${pid}`,
    );
  }

  // A key sent before the page is painted would reach the page itself, and F starts the
  // channel check.
  let up = await painted();
  for (let i = 0; i < 150 && !up; i++) {
    await sleep(200);
    up = await painted();
  }
  if (!up) await probeRun('screenshot', 'Quillmark', join(artifacts, 'window-no-page.png'));
  assert.ok(up, 'the page shows its top bar');

  // The first F1 opens the help: its backdrop darkens the whole page, the top bar's corner too.
  // Escape closes it again.
  const corner = (colour, ms) => watch(['wait-pixel', 'Quillmark', '4', '4', colour], ms);
  assert.notEqual(await corner('161a21', 0), null, "the top bar reaches the window's corner");
  await probeRun('key', 'Quillmark', 'F1');
  const helpMs = await corner('!161a21', NEVER_MS);
  if (helpMs === null)
    await probeRun('screenshot', 'Quillmark', join(artifacts, 'window-no-help.png'));
  assert.ok(helpMs !== null, `the first F1 opens the help within ${NEVER_MS} ms`);
  await probeRun('key', 'Quillmark', 'Escape');
  const closed = (await corner('161a21', 30000)) !== null;
  assert.ok(closed, 'Escape closes the help');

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
  if (!holding())
    await run(probe, ['screenshot', 'Quillmark', join(artifacts, 'window-not-holding.png')], {
      env,
    });
  assert.ok(holding(), 'the page held 1/1 from the keypad and the program sends it in universe 1');

  // The live output paints the strip's first pixel red from the preview bytes: a 10 px square.
  let lit = await count('ff0000');
  for (let i = 0; i < 50 && lit < 100; i++) {
    await sleep(200);
    lit = await count('ff0000');
  }
  if (lit < 100)
    await run(probe, ['screenshot', 'Quillmark', join(artifacts, 'window-not-lit.png')], { env });
  assert.ok(lit >= 100, `the live output shows the first pixel lit (${lit} red pixels)`);
  assert.deepEqual(listeningSockets(), [], 'nothing listens on a TCP port while the window runs');

  await run(probe, ['screenshot', 'Quillmark', join(artifacts, 'window.png')], { env });
  await run(probe, ['close', 'Quillmark'], { env });
  const { code, signal } = await quillmark.exited;
  assert.equal(signal, null, 'the program ended by itself');
  assert.equal(code, 0);

  // The three stream-terminated packets of every universe reach tshark's output only some
  // time after the exit: the capture holds all the program sent once it shows a later mark.
  await captured.catchUp();
  captured.stop();

  const sent = new Map(); // universe -> its packets in order
  for (const line of captured.seen.slice(mainFrom)) {
    const packet = sacnPacket(line);
    if (packet)
      sent.set(packet.universe, [...(sent.get(packet.universe) ?? []), packet.terminated]);
  }
  assert.ok(sent.has(1), 'universe 1 was sent');
  for (const [universe, packets] of sent) {
    const first = packets.indexOf(true);
    assert.ok(first >= 0, `universe ${universe} was ended`);
    assert.ok(
      packets.slice(first).every(Boolean),
      `nothing but termination after universe ${universe} ended`,
    );
    assert.ok(
      packets.length - first >= 3,
      `three stream-terminated packets for universe ${universe}`,
    );
  }

  assert.deepEqual(out.seen, [], 'with its window the program prints nothing');
  for (const line of err.seen) {
    assert.ok(!token.test(line) && !line.includes('#token='), 'the token is in no output line');
  }
  const left = (dir) => readdirSync(dir, { recursive: true }).filter((p) => /webkit/i.test(p));
  assert.deepEqual(left(home), [], 'the web view kept nothing on disk');

  console.log(
    `window: ok (${sent.size} universe(s) ended; the help painted ${helpMs} ms after F1)`,
  );
} finally {
  captured?.stop();
  for (const child of children) child.kill('SIGKILL');
  rmSync(home, { recursive: true, force: true });
}
