// The window's thread takes Blackout and the close while a command runs. A rig with a strip at
// 1/1 is set up over the bridge (no display); then `quillmark` runs with its window on a private
// Xvfb display, a preloaded shim holding each save's fsync for 3 s:
//  - the white chase from the top bar, then "+ White dimmer" (a save, held) and Blackout at
//    once: universe 1 ends within a second of the click (which reaches the program through the
//    web view) and nothing is sent after it; the added dimmer is in the rig file;
//  - the chase again, another held save, and the window closed: universe 1 ends within half a
//    second of the close, the program ends by itself, and the save under way lands whole;
//  - the chase, a held save, Strip 1 renamed in the page (Enter) while it is held, the help
//    opened, and the window closed: the page hands the rename over, and it is in the rig file;
//  - the chase with the "Colour order" list open, and the window closed: universe 1 ends within
//    half a second of the close, though the open list holds a grab;
//  - every save held, "+ White dimmer" clicked six times, and the window closed: the page hands
//    over the five it held at once, and all six dimmers are in the rig file.
// Runs inside a network namespace of its own holding only lo.
//
//   node window_blackout.mjs <quillmark> <window_probe> <slow fsync shim> <artifacts folder>
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import assert from 'node:assert/strict';
import { privateDisplay } from './xvfb.mjs';
import { captureSacn, pageAddress, http, timedSacnPacket } from './capture.mjs';

const [program, probe, shim, artifacts] = process.argv.slice(2);
if (process.env.QM_IN_NETNS !== '1') {
  console.error(
    'window_blackout.mjs runs a program that sends packets: run it inside tools/in-netns',
  );
  process.exit(2);
}
const run = promisify(execFile);
const home = mkdtempSync(join(tmpdir(), 'quillmark-window-blackout-'));
const slow = join(home, 'slow');
mkdirSync(slow);
const rigPath = join(home, 'data', 'com.quillmark.app', 'rig.json');
const HOLD_MS = 3000;
const children = [];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Where the page's controls are in a 1280 x 820 window.
const WHITE_CHASE = ['153', '23'];
const BLACKOUT = ['1164', '23'];
const ADD_DIMMER = ['119', '132'];
const HELP = ['1241', '23'];
const STRIP_1 = ['40', '206'];
// Below the list of fixtures, which grows by a row of 29 px for each fixture after the first.
const belowTheList = (x, y, fixtures) => [String(x), String(y + 29 * (fixtures - 1))];
const nameField = (fixtures) => belowTheList(119, 266, fixtures);
const colourOrder = (fixtures) => belowTheList(119, 367, fixtures);

function start(command, args, options) {
  const child = spawn(command, args, options);
  children.push(child);
  child.exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => {
      child.endedAt = Date.now();
      resolve({ code, signal });
    }),
  );
  return child;
}

let captured;
try {
  // A display of our own.
  const { env } = await privateDisplay(start, home);

  // The rig: a 10-pixel strip at 1/1, set up over the bridge.
  {
    const served = start(program, ['--serve'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
    const { port, headers } = await pageAddress(served);
    const call = async (name, args) => {
      const res = await http('POST', `/ipc/${name}`, { port, headers, body: JSON.stringify(args) });
      assert.equal(res.status, 200, `${name} over the bridge`);
      return JSON.parse(res.body.toString('utf8'));
    };
    const strip = (await call('fixture_add', { dimmer: false, count: 10 })).project.fixtures[0];
    await call('fixtures_patch', { ids: [strip.id], universe: 1, address: 1 });
    served.kill('SIGTERM');
    assert.deepEqual(await served.exited, { code: 0, signal: null });
  }

  captured = await captureSacn({ times: true });
  mkdirSync(artifacts, { recursive: true });
  const probeRun = (...args) => run(probe, args, { env });
  const packets = (from) =>
    captured.seen
      .slice(from)
      .map(timedSacnPacket)
      .filter((p) => p?.universe === 1);
  const fixtures = () => JSON.parse(readFileSync(rigPath, 'utf8')).project.fixtures;

  // The window with its page painted and the white chase on the wire; then a save held in its
  // fsync by "+ White dimmer".
  const chasingWithAHeldSave = async (what, { hold = true } = {}) => {
    rmSync(join(slow, 'hold'), { force: true });
    rmSync(join(slow, 'held'), { force: true });
    await captured.catchUp();
    const from = captured.seen.length;
    const child = start(program, [], {
      env: { ...env, LD_PRELOAD: shim, QM_SLOW_FSYNC_DIR: slow },
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    await probeRun('wait', 'Quillmark');
    const live = () => packets(from).some((p) => !p.terminated);
    // Clicks before the page's script runs go nowhere: click until the chase is sent.
    for (let i = 0; i < 100 && !live(); i++) {
      await probeRun('click', 'Quillmark', ...WHITE_CHASE);
      for (let j = 0; j < 10 && !live(); j++) await sleep(50);
    }
    if (!live())
      await probeRun(
        'screenshot',
        'Quillmark',
        join(artifacts, `window-blackout-${what}-no-chase.png`),
      );
    assert.ok(live(), `${what}: the page started the white chase`);
    const before = fixtures().length;
    if (!hold) return { child, from, before };
    writeFileSync(join(slow, 'hold'), String(HOLD_MS));
    await probeRun('click', 'Quillmark', ...ADD_DIMMER);
    for (const until = Date.now() + 20000; !existsSync(join(slow, 'held')); await sleep(5)) {
      assert.ok(Date.now() < until, `${what}: "+ White dimmer" never reached its save`);
    }
    return { child, from, before };
  };
  // Universe 1 ended with three terminated packets and nothing after them; the time from `asked`
  // to the first.
  const endedOnce = async (from, asked, what) => {
    await captured.catchUp();
    const seen = packets(from);
    const flags = seen.map((p) => p.terminated);
    const last = flags.lastIndexOf(false);
    assert.ok(last >= 0, `${what}: universe 1 was on the air`);
    assert.deepEqual(
      flags.slice(last + 1),
      [true, true, true],
      `${what}: three terminated packets, then nothing`,
    );
    const first = seen[last + 1];
    assert.ok(first.at > asked - 5, `${what}: the stream ended before it was asked to`);
    return first.at - asked;
  };
  const waitForEnd = async (from, what) => {
    for (
      const until = Date.now() + 20000;
      !packets(from).some((p) => p.terminated);
      await sleep(20)
    ) {
      assert.ok(Date.now() < until, `${what}: universe 1 never ended`);
    }
  };

  // Blackout from the page while a save is held.
  {
    const { child, from, before } = await chasingWithAHeldSave('blackout');
    const asked = Date.now();
    await probeRun('click', 'Quillmark', ...BLACKOUT);
    await waitForEnd(from, 'Blackout');
    const firstEnd = await endedOnce(from, asked, 'Blackout during a held save');
    console.log(
      `window_blackout: Blackout during a ${HOLD_MS} ms fsync: first terminated packet ${firstEnd.toFixed(0)} ms after the click`,
    );
    assert.ok(
      firstEnd < 1000,
      `Blackout ended the stream ${firstEnd.toFixed(0)} ms after the click`,
    );
    // The save lands; then the window closes, and still nothing more is sent.
    for (const until = Date.now() + 20000; fixtures().length === before; await sleep(20)) {
      assert.ok(Date.now() < until, 'the held save never landed');
    }
    await probeRun('close', 'Quillmark');
    assert.deepEqual(await child.exited, { code: 0, signal: null }, 'the program ended by itself');
    await endedOnce(from, asked, 'the run after Blackout');
    assert.equal(fixtures().length, before + 1, 'the added dimmer is in the rig file');
  }

  // The close while a save is held.
  {
    const { child, from, before } = await chasingWithAHeldSave('close');
    const asked = Date.now();
    await probeRun('close', 'Quillmark');
    await waitForEnd(from, 'the close');
    const firstEnd = await endedOnce(from, asked, 'the close during a held save');
    const ended = await child.exited;
    console.log(
      `window_blackout: the close during a ${HOLD_MS} ms fsync: first terminated packet after ${firstEnd.toFixed(0)} ms, exit after ${child.endedAt - asked} ms`,
    );
    assert.ok(firstEnd < 500, `the close ended the stream ${firstEnd.toFixed(0)} ms after it`);
    assert.deepEqual(ended, { code: 0, signal: null }, 'the program ended by itself');
    await endedOnce(from, asked, 'the run after the close');
    const saved = fixtures();
    assert.equal(saved.length, before + 1, 'the save under way landed whole');
    assert.equal(saved.at(-1).def_id, 'quillmark/dimmer');
  }
  // A rename committed in the page while a save is held, then the close: the page still held the
  // rename (it waits for the answer before it), and hands it over at the close.
  {
    const { child, from, before } = await chasingWithAHeldSave('rename');
    await probeRun('click', 'Quillmark', ...STRIP_1);
    await probeRun('click', 'Quillmark', ...nameField(before));
    await probeRun('type', 'Quillmark', 'omega');
    // The help's backdrop shows once the page took F1, so the keys before it too.
    await probeRun('key', 'Quillmark', 'F1');
    await probeRun('wait-pixel', 'Quillmark', '4', '4', '!161a21', '30000');
    const asked = Date.now();
    await probeRun('close', 'Quillmark');
    rmSync(join(slow, 'hold'));
    await waitForEnd(from, 'the close with a rename waiting');
    const firstEnd = await endedOnce(from, asked, 'the close with a rename waiting');
    const ended = await child.exited;
    console.log(
      `window_blackout: the close with a rename behind a ${HOLD_MS} ms fsync: first terminated packet after ${firstEnd.toFixed(0)} ms, exit after ${child.endedAt - asked} ms`,
    );
    assert.ok(firstEnd < 500, `the close ended the stream ${firstEnd.toFixed(0)} ms after it`);
    assert.deepEqual(ended, { code: 0, signal: null }, 'the program ended by itself');
    const saved = fixtures();
    assert.equal(saved.length, before + 1, 'the held save landed');
    // The probe types lower case after what the field held.
    assert.match(saved[0].name, /omega$/, 'the rename the page held is in the rig file');
  }

  // The close while the "Colour order" list is open: taken at once, though the list grabs.
  {
    const { child, from, before } = await chasingWithAHeldSave('list', { hold: false });
    await probeRun('click', 'Quillmark', ...STRIP_1);
    let open = false;
    for (let i = 0; i < 20 && !open; i++) {
      await probeRun('click', 'Quillmark', ...colourOrder(before));
      open = await probeRun('wait-popup', 'Quillmark', '2000').then(
        () => true,
        () => false,
      );
    }
    assert.ok(open, 'the "Colour order" list opened');
    const asked = Date.now();
    await probeRun('close', 'Quillmark');
    await waitForEnd(from, 'the close with the list open');
    const firstEnd = await endedOnce(from, asked, 'the close with the list open');
    const ended = await child.exited;
    console.log(
      `window_blackout: the close with the list open: first terminated packet after ${firstEnd.toFixed(0)} ms, exit after ${child.endedAt - asked} ms`,
    );
    assert.ok(firstEnd < 500, `the close ended the stream ${firstEnd.toFixed(0)} ms after it`);
    assert.deepEqual(ended, { code: 0, signal: null }, 'the program ended by itself');
  }
  // Six adds while every save is held, then the close: one save lands what the page held.
  {
    const { child, before } = await chasingWithAHeldSave('six adds');
    for (let i = 1; i < 6; i++) await probeRun('click', 'Quillmark', ...ADD_DIMMER);
    // The help's backdrop shows once the page took this click, so the clicks before it too (a
    // key would not do: the view may hand it on ahead of clicks still queued).
    await probeRun('click', 'Quillmark', ...HELP);
    await probeRun('wait-pixel', 'Quillmark', '4', '4', '!161a21', '30000');
    const asked = Date.now();
    await probeRun('close', 'Quillmark');
    const ended = await child.exited;
    console.log(
      `window_blackout: six adds behind ${HOLD_MS} ms saves, then the close: exit after ${child.endedAt - asked} ms`,
    );
    assert.deepEqual(ended, { code: 0, signal: null }, 'the program ended by itself');
    const saved = fixtures();
    assert.equal(saved.length, before + 6, 'all six dimmers are in the rig file');
    assert.ok(saved.slice(before).every((f) => f.def_id === 'quillmark/dimmer'));
  }
  console.log('window_blackout: ok');
} finally {
  captured?.stop();
  for (const child of children) child.kill('SIGKILL');
  rmSync(home, { recursive: true, force: true });
}
