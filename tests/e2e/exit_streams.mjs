// Every way out ends the streams first, and so does Blackout. Runs `quillmark --serve` with a
// chase on universes 7 and 8, three times:
//  - SIGHUP (a closed terminal): three stream-terminated packets per universe, exit code 0;
//  - SIGTERM while a save's fsync is held for 3 s (a preloaded shim plays the slow disk): the
//    streams still end within half a second of the signal, and the save lands whole: the rig
//    file afterwards is the complete new rig, and the command that saved is answered;
//  - SIGTERM while such a save is held and three rig edits from other connections wait behind
//    it (the program has read them): the streams end within half a second of the signal, and
//    every edit lands in the rig file before the process ends;
//  - Blackout on a second connection while such a save is held: the streams end within half a
//    second of the request and nothing is sent after them; Blackout is answered after the edit,
//    and the edit is in the rig file whole.
// Prints the time from each signal to the first terminated packet and to the process end. Runs
// inside a network namespace of its own holding only lo.
//
//   node exit_streams.mjs <path to quillmark> <path to the slow fsync shim>
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { captureSacn, http, pageAddress, timedSacnPacket } from './capture.mjs';

const [program, shim] = process.argv.slice(2);
if (process.env.QM_IN_NETNS !== '1') {
  console.error('exit_streams.mjs runs a program that sends packets: run it inside tools/in-netns');
  process.exit(2);
}

const UNIVERSES = [7, 8];
const HOLD_MS = 3000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const captured = await captureSacn({ times: true });
// The packets captured since line `from`: each run looks at its own program's only.
const packets = (from) => captured.seen.slice(from).map(timedSacnPacket).filter(Boolean);
const folders = [];
const children = [];

function folder() {
  const made = mkdtempSync(join(tmpdir(), 'quillmark-e2e-'));
  folders.push(made);
  return made;
}

// The program with a chase on a strip in each universe; `call` sends one command.
async function startChasing(env = {}) {
  const dataHome = folder();
  await captured.catchUp();
  const from = captured.seen.length;
  const child = spawn(program, ['--serve'], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, ...env },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  children.push(child);
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal, at: Date.now() })),
  );
  const { port, headers } = await pageAddress(child);
  const call = async (name, args = {}, sent = undefined) => {
    const res = await http('POST', '/ipc/' + encodeURIComponent(name), {
      port,
      headers,
      body: JSON.stringify(args),
      sent,
    });
    const body = res.body.toString('utf8');
    assert.equal(res.status, 200, `${name}: ${body}`);
    return JSON.parse(body);
  };
  for (const universe of UNIVERSES) {
    const added = await call('fixture_add', { dimmer: false, count: 10 });
    const strip = added.project.fixtures.at(-1);
    await call('fixtures_patch', { ids: [strip.id], universe, address: 1 });
  }
  const view = await call('source_set', { source: { type: 'chase', chase: 'white' } });
  for (const until = Date.now() + 10000; ; await sleep(20)) {
    const live = new Set(
      packets(from)
        .filter((p) => !p.terminated)
        .map((p) => p.universe),
    );
    if (UNIVERSES.every((u) => live.has(u))) break;
    assert.ok(Date.now() < until, 'timed out waiting for the chase on every universe');
  }
  return {
    child,
    exited,
    call,
    port,
    view,
    from,
    rigPath: join(dataHome, 'com.quillmark.app', 'rig.json'),
  };
}

// Each universe's stream ended with exactly three terminated packets and nothing after them;
// the time from `asked` to the first of them.
async function endedOnce(run, asked, what) {
  await captured.catchUp();
  for (const universe of UNIVERSES) {
    const flags = packets(run.from)
      .filter((p) => p.universe === universe)
      .map((p) => p.terminated);
    const last = flags.lastIndexOf(false);
    assert.ok(last >= 0, `${what}: universe ${universe} was on the air`);
    assert.deepEqual(
      flags.slice(last + 1),
      [true, true, true],
      `${what}: universe ${universe}: three terminated packets, then nothing`,
    );
  }
  const first = packets(run.from).find((p) => p.terminated);
  assert.ok(first.at > asked - 5, `${what}: the streams ended before they were asked to`);
  return first.at - asked;
}

// Sends the signal and waits for the process to end by itself with exit code 0; then each
// universe's stream must end with exactly three terminated packets. Prints and returns the time
// from the signal to the first of them.
async function signalAndEnd(run, name, what) {
  const signalled = Date.now();
  run.child.kill(name);
  const { code, signal, at } = await run.exited;
  assert.equal(signal, null, `${what}: the program ended by itself`);
  assert.equal(code, 0, what);
  const firstEnd = await endedOnce(run, signalled, what);
  console.log(
    `exit_streams: ${what}: first terminated packet after ${firstEnd.toFixed(0)} ms, exit after ${at - signalled} ms`,
  );
  return firstEnd;
}

// Waits until the program has read everything sent to it: no connection to `port` holds
// unread bytes.
async function allRead(port) {
  for (const until = Date.now() + 10000; ; await sleep(5)) {
    const unread = readFileSync('/proc/net/tcp', 'utf8')
      .split('\n')
      .slice(1)
      .map((line) => line.trim().split(/\s+/))
      .filter((f) => f.length > 4 && parseInt(f[1].split(':')[1], 16) === port && f[3] === '01')
      .some((f) => parseInt(f[4].split(':')[1], 16) > 0);
    if (!unread) return;
    assert.ok(Date.now() < until, 'the program never read what was sent to it');
  }
}

// Starts the chase with the slow disk and a rename whose save is held in its fsync; returns
// once the save has reached it.
async function chasingWithAHeldSave() {
  const slow = folder();
  const run = await startChasing({ LD_PRELOAD: shim, QM_SLOW_FSYNC_DIR: slow });
  const renamed = { ...run.view.project.fixtures[0], name: 'Renamed while the disk is slow' };
  writeFileSync(join(slow, 'hold'), String(HOLD_MS));
  const answer = run.call('fixture_update', { fixture: renamed }).catch(() => null);
  for (const until = Date.now() + 10000; !existsSync(join(slow, 'held')); await sleep(5)) {
    assert.ok(Date.now() < until, 'the save never reached its fsync');
  }
  // The save that was under way is the rig on disk, whole, once it is answered.
  const savedWhole = () => {
    const saved = JSON.parse(readFileSync(run.rigPath, 'utf8'));
    const expected = run.view.project.fixtures.map((f) => (f.id === renamed.id ? renamed : f));
    assert.deepEqual(saved.project.fixtures, expected, 'the rig file is the complete new rig');
  };
  return { ...run, renamed, answer, savedWhole, slow };
}

try {
  // A closed terminal.
  await signalAndEnd(await startChasing(), 'SIGHUP', 'SIGHUP');

  // A save stuck in its fsync.
  {
    const run = await chasingWithAHeldSave();
    const firstEnd = await signalAndEnd(run, 'SIGTERM', `SIGTERM during a ${HOLD_MS} ms fsync`);
    assert.ok(
      firstEnd < 500,
      `the first terminated packet came ${firstEnd.toFixed(0)} ms after SIGTERM`,
    );
    run.savedWhole();
    const answered = await run.answer;
    assert.equal(
      answered?.project.fixtures[0].name,
      run.renamed.name,
      'the command that saved is answered',
    );
  }

  // Rig edits waiting behind a save stuck in its fsync when SIGTERM comes: dark at once, and
  // every edit the program took lands once the held save is done.
  {
    const run = await chasingWithAHeldSave();
    const second = run.view.project.fixtures[1];
    const sent = [];
    const send = (name, args) => run.call(name, args, () => sent.push(name)).catch(() => null);
    const queued = [
      send('fixture_add', { dimmer: true, count: null }),
      send('speed_set', { speed: 2.5 }),
      send('fixture_update', { fixture: { ...second, name: 'Queued behind the save' } }),
    ];
    for (const until = Date.now() + 10000; sent.length < 3; await sleep(5)) {
      assert.ok(Date.now() < until, 'the queued edits were never sent');
    }
    await allRead(run.port);
    const what = `SIGTERM with three edits behind a ${HOLD_MS} ms fsync`;
    const signalled = Date.now();
    run.child.kill('SIGTERM');
    // Only the save under way is slow; those that waited are not.
    rmSync(join(run.slow, 'hold'));
    const { code, signal, at } = await run.exited;
    assert.deepEqual({ code, signal }, { code: 0, signal: null }, `${what}: ended by itself`);
    const firstEnd = await endedOnce(run, signalled, what);
    console.log(
      `exit_streams: ${what}: first terminated packet after ${firstEnd.toFixed(0)} ms, exit after ${at - signalled} ms`,
    );
    assert.ok(firstEnd < 500, `${what}: the first terminated packet came after ${firstEnd} ms`);
    // Far from a fault: a second held save, or an exit that waits for nothing, would be seconds.
    assert.ok(
      at - signalled < HOLD_MS + 2500,
      `${what}: the process ended ${at - signalled} ms after`,
    );
    const saved = JSON.parse(readFileSync(run.rigPath, 'utf8'));
    const names = saved.project.fixtures.map((f) => f.name);
    assert.deepEqual(
      names.slice(0, 2),
      [run.renamed.name, 'Queued behind the save'],
      `${what}: the held rename and the queued one are in the rig file`,
    );
    assert.equal(saved.project.fixtures.length, 3, `${what}: the queued dimmer is in the rig file`);
    assert.equal(saved.project.fixtures[2].def_id, 'quillmark/dimmer');
    assert.equal(saved.speed, 2.5, `${what}: the queued speed is in the rig file`);
    const answered = (await Promise.all(queued)).filter(Boolean).length;
    console.log(`exit_streams: ${what}: ${answered} of 3 queued edits answered`);
  }

  // Blackout while a save is stuck in its fsync: dark when asked, not after the save.
  {
    const run = await chasingWithAHeldSave();
    const order = [];
    const noted = (name) => (view) => {
      order.push(name);
      return view;
    };
    const edit = run.answer.then(noted('edit'));
    const asked = Date.now();
    const blackout = run.call('blackout').then(noted('blackout'));
    for (const until = Date.now() + 10000; ; await sleep(20)) {
      const ended = new Set(
        packets(run.from)
          .filter((p) => p.terminated)
          .map((p) => p.universe),
      );
      if (UNIVERSES.every((u) => ended.has(u))) break;
      assert.ok(Date.now() < until, 'Blackout never ended the streams');
    }
    const [edited, dark] = await Promise.all([edit, blackout]);
    assert.deepEqual(order, ['edit', 'blackout'], 'Blackout runs after the edit queued before it');
    assert.equal(edited?.project.fixtures[0].name, run.renamed.name, 'the edit is answered');
    assert.deepEqual(dark.source, { type: 'off' }, 'Blackout answers its view');
    run.savedWhole();
    const firstEnd = await endedOnce(run, asked, 'Blackout during a held save');
    console.log(
      `exit_streams: Blackout during a ${HOLD_MS} ms fsync: first terminated packet after ${firstEnd.toFixed(0)} ms`,
    );
    assert.ok(
      firstEnd < 500,
      `the first terminated packet came ${firstEnd.toFixed(0)} ms after Blackout was asked for`,
    );
    // Nothing more goes out, to the end of the run.
    run.child.kill('SIGTERM');
    const { code, signal } = await run.exited;
    assert.deepEqual(
      { code, signal },
      { code: 0, signal: null },
      'the run after Blackout ends by itself',
    );
    await endedOnce(run, asked, 'the run after Blackout');
  }
  console.log('exit_streams: ok');
} catch (error) {
  for (const child of children) child.kill('SIGKILL');
  throw error;
} finally {
  captured.stop();
  for (const made of folders) rmSync(made, { recursive: true, force: true });
}
