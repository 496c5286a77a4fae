// Every way out ends the streams first, and so does Blackout. Runs `quillmark --serve` with a
// chase on universes 7 and 8, several times:
//  - SIGHUP (a closed terminal): three stream-terminated packets per universe, exit code 0;
//  - SIGTERM while a save's fsync is held for 3 s (a preloaded shim plays the slow disk): the
//    streams still end within half a second of the signal, and the save lands whole: the rig
//    file afterwards is the complete new rig, and the command that saved is answered;
//  - SIGTERM, then SIGINT, while a save is held 1 s (every save is) and 1 or 20 rig edits from
//    other connections wait behind it (the program has read them): the streams end within half
//    a second of the signal, every edit lands in the rig file in order in one save, each is
//    answered with the view after it, and 20 edits end the run no later than one does but for
//    a few seconds (a save each would be twenty);
//  - the disk full during the exit's saves: a line on stderr says the last changes are not
//    saved, the exit code is not 0, the rig file is the last good one and no temporary file is
//    left;
//  - SIGTERM and then SIGINT while a save is held: the process ends once that save is whole,
//    says the edits behind it are not saved, and the rig file is that save's;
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
const QUEUED_HOLD_MS = 1000;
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
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  children.push(child);
  let errors = '';
  child.stderr.on('data', (chunk) => {
    errors += chunk;
    process.stderr.write(chunk);
  });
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
    errors: () => errors,
    rigPath: join(dataHome, 'com.quillmark.app', 'rig.json'),
  };
}

// Waits until every universe has sent a terminated packet; `failure` when none came in 10 s.
async function untilAllEnded(run, failure) {
  for (const until = Date.now() + 10000; ; await sleep(20)) {
    const ended = new Set(
      packets(run.from)
        .filter((p) => p.terminated)
        .map((p) => p.universe),
    );
    if (UNIVERSES.every((u) => ended.has(u))) return;
    assert.ok(Date.now() < until, failure);
  }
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
async function chasingWithAHeldSave(holdMs = HOLD_MS) {
  const slow = folder();
  const run = await startChasing({ LD_PRELOAD: shim, QM_SLOW_FSYNC_DIR: slow });
  const renamed = { ...run.view.project.fixtures[0], name: 'Renamed while the disk is slow' };
  writeFileSync(join(slow, 'hold'), String(holdMs));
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

// Sends `count` rig edits behind the held save, each on a connection of its own: strips of 1,
// 2, ... pixels. Returns their answers' promises (null for one that failed) once the program
// has read them all.
async function queueEdits(run, count) {
  const sent = [];
  const queued = [];
  for (let n = 1; n <= count; n++) {
    const edit = run.call('fixture_add', { dimmer: false, count: n }, () => sent.push(n));
    queued.push(edit.catch(() => null));
  }
  for (const until = Date.now() + 10000; sent.length < count; await sleep(5)) {
    assert.ok(Date.now() < until, 'the queued edits were never sent');
  }
  await allRead(run.port);
  return queued;
}

// `count` edits behind a save held in its fsync, every save held QUEUED_HOLD_MS, then the
// signal: the streams end at once, the edits land in order in one save and each is answered
// with the view after it. The time from the signal to the end of the process.
async function queuedBehindAHeldSave(name, count) {
  const run = await chasingWithAHeldSave(QUEUED_HOLD_MS);
  const queued = await queueEdits(run, count);
  const what = `${name} with ${count} edit(s) behind a ${QUEUED_HOLD_MS} ms fsync`;
  const signalled = Date.now();
  run.child.kill(name);
  const { code, signal, at } = await run.exited;
  assert.deepEqual({ code, signal }, { code: 0, signal: null }, `${what}: ended by itself`);
  const firstEnd = await endedOnce(run, signalled, what);
  console.log(
    `exit_streams: ${what}: first terminated packet after ${firstEnd.toFixed(0)} ms, exit after ${at - signalled} ms`,
  );
  assert.ok(firstEnd < 500, `${what}: the first terminated packet came after ${firstEnd} ms`);
  const fixtures = JSON.parse(readFileSync(run.rigPath, 'utf8')).project.fixtures;
  assert.equal(fixtures[0].name, run.renamed.name, `${what}: the held rename is in the rig file`);
  assert.deepEqual(
    fixtures.slice(UNIVERSES.length).map((f) => f.body.shape.count),
    Array.from({ length: count }, (_, i) => i + 1),
    `${what}: every queued edit is in the rig file, in order`,
  );
  assert.ok(!existsSync(run.rigPath + '.tmp'), `${what}: no temporary file is left`);
  for (const answer of await Promise.all(queued)) {
    assert.equal(
      answer?.project.fixtures.length,
      fixtures.length,
      `${what}: each edit is answered with the view after the one save`,
    );
  }
  return at - signalled;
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

  // Rig edits waiting behind a save held in its fsync when the signal comes, every save held:
  // dark at once, and every edit the program took lands in one save once the held one is done.
  const ends = {};
  for (const name of ['SIGTERM', 'SIGINT']) {
    for (const count of [1, 20])
      ends[`${name} ${count}`] = await queuedBehindAHeldSave(name, count);
    const extra = ends[`${name} 20`] - ends[`${name} 1`];
    assert.ok(
      extra < 5 * QUEUED_HOLD_MS,
      `${name}: 20 queued edits ended the run ${extra} ms later than one did`,
    );
  }

  // The disk full during the exit's saves: said, and nothing half written is left.
  {
    const run = await chasingWithAHeldSave(QUEUED_HOLD_MS);
    const before = readFileSync(run.rigPath, 'utf8');
    const queued = await queueEdits(run, 3);
    writeFileSync(join(run.slow, 'fail'), '28'); // ENOSPC, once the held fsync goes on
    run.child.kill('SIGTERM');
    const { code, signal } = await run.exited;
    const what = 'the disk full at the exit';
    assert.equal(signal, null, `${what}: the program ended by itself`);
    assert.notEqual(code, 0, `${what}: the exit code says it`);
    assert.match(
      run.errors(),
      /^Couldn't save the rig: No space left on device \(os error 28\); the last changes are not saved\n$/,
    );
    assert.equal(readFileSync(run.rigPath, 'utf8'), before, `${what}: the last good rig file`);
    assert.ok(!existsSync(run.rigPath + '.tmp'), `${what}: no temporary file is left`);
    const answers = await Promise.all(queued);
    assert.ok(
      answers.every((a) => a?.problem?.startsWith("Couldn't save the rig: No space left")),
      `${what}: each edit's answer says it`,
    );
    console.log(`exit_streams: ${what}: exit code ${code}`);
  }

  // A second signal while a save is held: the end comes once that save is whole.
  {
    const run = await chasingWithAHeldSave(HOLD_MS);
    await queueEdits(run, 3);
    const signalled = Date.now();
    run.child.kill('SIGTERM');
    // The second one comes once the first has ended the streams.
    await untilAllEnded(run, 'SIGTERM never ended the streams');
    run.child.kill('SIGINT');
    const { code, signal, at } = await run.exited;
    const what = `a second signal during a ${HOLD_MS} ms fsync`;
    assert.equal(signal, null, `${what}: the program ended by itself`);
    assert.notEqual(code, 0, `${what}: the exit code says it`);
    assert.match(
      run.errors(),
      /^Quillmark was ended before it saved the rig: the last changes are not saved\n$/,
    );
    await endedOnce(run, signalled, what);
    run.savedWhole();
    assert.ok(!existsSync(run.rigPath + '.tmp'), `${what}: no temporary file is left`);
    console.log(`exit_streams: ${what}: exit after ${at - signalled} ms, exit code ${code}`);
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
    await untilAllEnded(run, 'Blackout never ended the streams');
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
