// Runs `quillmark --serve` with a 500-fixture rig over 20 universes and a chase on, while 64
// clients each keep a command on its way (edits, speed changes, Views, status polls), so the
// main loop always has a queue. Then SIGTERM: the streams end ahead of every queued command (the
// queued rig edits still run before the process ends), so the first stream-terminated packet
// must come within half a second, or within half the time a command waited for its answer just
// before (an exit behind the queue would wait as long: on a busy machine the queue drains
// slowly), every universe must end with three of them, and the run must end by itself with exit
// code 0 within 3 s (its teardown on a busy machine takes a good part of a second; a run that
// hangs never ends). Runs inside a network namespace of its own holding only lo.
//
//   node exit_load.mjs <path to quillmark>
import { spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { Agent } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { captureSacn, http, pageAddress, timedSacnPacket } from './capture.mjs';

const program = process.argv[2];
if (process.env.QM_IN_NETNS !== '1') {
  console.error('exit_load.mjs runs a program that sends packets: run it inside tools/in-netns');
  process.exit(2);
}

const CLIENTS = 64;
const END_BOUND_MS = 3000;
const UNIVERSES = 20;
const STRIPS_PER_UNIVERSE = 24; // 5 RGBW pixels each, then one dimmer: 25 fixtures a universe
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function start(dataHome) {
  const child = spawn(program, ['--serve'], {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal, at: Date.now() })),
  );
  const ready = pageAddress(child).then(({ port, headers }) => {
    // One command; {status, body} with the body as text.
    const call = async (name, args = {}, agent) => {
      const res = await http('POST', '/ipc/' + encodeURIComponent(name), {
        port,
        headers,
        agent,
        body: JSON.stringify(args),
      });
      return { status: res.status, body: res.body.toString('utf8') };
    };
    return { call };
  });
  return { child, exited, ready };
}

// The rig file of the program's own making, grown to 500 fixtures.
async function writeBigRig(dataHome) {
  const maker = start(dataHome);
  const { call } = await maker.ready;
  for (const args of [
    { dimmer: false, count: 5 },
    { dimmer: true, count: null },
  ]) {
    assert.equal((await call('fixture_add', args)).status, 200);
  }
  maker.child.kill('SIGTERM');
  assert.equal((await maker.exited).code, 0);
  const rigPath = join(dataHome, 'com.quillmark.app', 'rig.json');
  const rig = JSON.parse(readFileSync(rigPath, 'utf8'));
  const [strip, dimmer] = rig.project.fixtures;
  const fixtures = [];
  for (let u = 1; u <= UNIVERSES; u++) {
    for (let i = 0; i < STRIPS_PER_UNIVERSE; i++) {
      fixtures.push({
        ...strip,
        id: randomUUID(),
        name: `Strip ${u}.${i}`,
        patch: { controller: null, universe: u, address: 1 + 20 * i },
      });
    }
    fixtures.push({
      ...dimmer,
      id: randomUUID(),
      name: `Dimmer ${u}`,
      patch: { controller: null, universe: u, address: 481 },
    });
  }
  rig.project.fixtures = fixtures;
  mkdirSync(join(dataHome, 'com.quillmark.app'), { recursive: true });
  writeFileSync(rigPath, JSON.stringify(rig, null, 2));
}

const captured = await captureSacn({ times: true });
const dataHome = mkdtempSync(join(tmpdir(), 'quillmark-e2e-'));
const agents = [];
let run;
const clients = { stopped: false, answered: 0, unanswered: 0, waits: [] };
try {
  await writeBigRig(dataHome);
  run = start(dataHome);
  const { call } = await run.ready;
  const view = JSON.parse(
    (await call('source_set', { source: { type: 'chase', chase: 'white' } })).body,
  );
  assert.equal(view.project.fixtures.length, 500);
  const packets = () => captured.seen.map(timedSacnPacket).filter(Boolean);
  const universes = [...Array(UNIVERSES)].map((_, i) => i + 1);
  for (const until = Date.now() + 60000; ; await sleep(50)) {
    const live = new Set(
      packets()
        .filter((p) => !p.terminated)
        .map((p) => p.universe),
    );
    if (universes.every((u) => live.has(u))) break;
    assert.ok(Date.now() < until, 'timed out waiting for the chase on every universe');
  }

  // Each client keeps one command on its way, over a connection of its own.
  const mix = [
    (i, n) => [
      'fixture_update',
      { fixture: { ...view.project.fixtures[(i * 7 + n) % 500], name: `Renamed ${i}.${n}` } },
    ],
    (i, n) => ['speed_set', { speed: 0.5 + ((i + n) % 10) / 4 }],
    () => ['state', {}],
    () => ['output_status', {}],
  ];
  const client = async (i) => {
    const agent = new Agent({ keepAlive: true, maxSockets: 1 });
    agents.push(agent);
    for (let n = 0; !clients.stopped; n++) {
      const [name, args] = mix[(i + n) % mix.length](i, n);
      try {
        const sent = Date.now();
        const res = await call(name, args, agent);
        clients.waits.push({ at: Date.now(), ms: Date.now() - sent });
        if (res.status === 200) clients.answered++;
        else if (res.body.includes('The command ended without an answer')) clients.unanswered++;
      } catch {
        if (clients.stopped) return;
        await sleep(10); // the program is closing its connections
      }
    }
  };
  const running = [...Array(CLIENTS)].map((_, i) => client(i));
  // Under way: every client has had answers.
  for (const until = Date.now() + 60000; clients.answered < 4 * CLIENTS; await sleep(20)) {
    assert.ok(Date.now() < until, `the clients got only ${clients.answered} answers`);
  }

  const killed = Date.now();
  run.child.kill('SIGTERM');
  // How long a command waited for its answer over the last second (the last answers at least).
  const recent = clients.waits.filter(
    (w, i) => w.at >= killed - 1000 || i >= clients.waits.length - CLIENTS,
  );
  const queueMs = recent.map((w) => w.ms).sort((a, b) => a - b)[Math.floor(recent.length / 2)];
  const boundMs = Math.max(500, queueMs / 2);
  const { code, signal, at } = await run.exited;
  clients.stopped = true;
  await Promise.all(running);
  assert.equal(signal, null, 'the program ended by itself');
  assert.equal(code, 0);

  await captured.catchUp();
  const after = packets().filter((p) => p.at >= killed - 5);
  const firstEnd = after.find((p) => p.terminated);
  assert.ok(firstEnd, 'stream-terminated packets were sent');
  const firstEndMs = firstEnd.at - killed;
  for (const u of universes) {
    const flags = packets()
      .filter((p) => p.universe === u)
      .map((p) => p.terminated);
    const last = flags.lastIndexOf(false);
    assert.deepEqual(
      flags.slice(last + 1),
      [true, true, true],
      `universe ${u}: three terminated packets, then nothing`,
    );
  }
  console.log(
    `exit_load: first terminated packet ${firstEndMs.toFixed(0)} ms after SIGTERM, exit after ${at - killed} ms; ` +
      `${clients.answered} answers, ${clients.unanswered} commands ended without an answer; a command waited ` +
      `${queueMs} ms for its answer before SIGTERM (median): bound ${boundMs.toFixed(0)} ms`,
  );
  assert.ok(
    firstEndMs < boundMs,
    `the first terminated packet came ${firstEndMs.toFixed(0)} ms after SIGTERM`,
  );
  assert.ok(at - killed < END_BOUND_MS, `SIGTERM ended the run in ${at - killed} ms`);
} catch (error) {
  run?.child.kill('SIGKILL');
  throw error;
} finally {
  clients.stopped = true;
  for (const agent of agents) agent.destroy();
  captured.stop();
  rmSync(dataHome, { recursive: true, force: true });
}
