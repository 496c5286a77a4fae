// A 500-universe rainbow chase from `quillmark --serve` while 16 clients edit the rig over the
// bridge: in turns of one second, they set the speed or rename fixtures, ten seconds of each.
// Every sACN data packet is captured on lo (dumpcap) and counted per universe, by sequence
// number so that packets the capture lost still count: while the renames run, every universe
// must get 39 packets a second or more. The output thread's CPU
// time a tick (from the scheduler's per-thread counters, over the packets sent) over the rename
// turns must stay within 1.2 times that over the speed turns: a rename changes nothing the
// output reads, so it must cost the output nothing. The turns alternate so that a change of load on the machine falls on both
// alike; where the machine kept the thread from a core, the renames must hold the rate the
// speed changes held. Runs inside a network namespace of its own holding only lo.
//
//   node output_edit.mjs <path to quillmark>
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { capturePcap, sacnDataInPcap } from './capture.mjs';
import { outputThread, serve, threadTimes, writeStripRig } from './strip_rig.mjs';

const program = process.argv[2];
if (process.env.QM_IN_NETNS !== '1') {
  console.error('output_edit.mjs runs a program that sends packets: run it inside tools/in-netns');
  process.exit(2);
}

const universes = 500;
const clients = 16;
const turns = 10; // of each kind, one second each
const goalHz = 39;
const cpuRatio = 1.2;
// The share of the time the output thread may wait for a core before the machine, not the
// program, is taken to be what loses ticks.
const starvedAllowance = 0.01;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const dataHome = mkdtempSync(join(tmpdir(), 'quillmark-edit-'));
const pcapFile = join(dataHome, 'capture.pcap');
let app = null;
let capture = null;
try {
  await writeStripRig(program, dataHome, universes);
  capture = await capturePcap(pcapFile, { bufferMiB: 64 });

  app = await serve(program, dataHome);
  const commands = Array.from({ length: clients }, () => app.client());
  const view = await commands[0]('source_set', { source: { type: 'chase', chase: 'rainbow' } });
  assert.equal(view.project.fixtures.length, universes);
  await sleep(1000);
  const tid = await outputThread(app.pid);

  // The clients, each in a loop, doing what the current turn asks.
  let turn = 'speed';
  let running = true;
  const done = { speed: 0, rename: 0 };
  const work = commands.map(async (command, c) => {
    for (let n = 0; running; ++n) {
      const kind = turn;
      if (kind === 'speed') {
        await command('speed_set', { speed: n % 2 ? 1.5 : 1.0 });
      } else {
        const i = (c + clients * n) % universes;
        await command('fixture_update', {
          fixture: { ...view.project.fixtures[i], name: `Strip ${i + 1} (${c}.${n})` },
        });
      }
      ++done[kind];
    }
  });

  const windows = { speed: [], rename: [] };
  const cpu = { speed: 0, rename: 0 };
  const starved = { speed: 0, rename: 0 };
  for (let t = 0; t < 2 * turns; ++t) {
    turn = t % 2 ? 'rename' : 'speed';
    const from = Date.now() / 1000;
    const before = threadTimes(app.pid, tid);
    await sleep(1000);
    const after = threadTimes(app.pid, tid);
    cpu[turn] += after.ran - before.ran;
    starved[turn] += after.waited - before.waited;
    windows[turn].push([from, Date.now() / 1000]);
  }
  running = false;
  await Promise.all(work);
  for (const command of commands) command.close();
  await sleep(500);
  await app.stop();
  app = null;
  await capture.stop();
  const dropReport = capture.dropped();
  capture = null;

  // Packets sent, counted by sequence number: a packet the capture lost still counts, in the
  // window of the next one it kept.
  const counts = { speed: new Map(), rename: new Map() };
  const lastSequence = new Map();
  for (const { time, universe, sequence } of sacnDataInPcap(readFileSync(pcapFile))) {
    const before = lastSequence.get(universe);
    lastSequence.set(universe, sequence);
    const sent = before === undefined ? 1 : (sequence - before) & 0xff;
    for (const kind of ['speed', 'rename']) {
      if (windows[kind].some(([from, to]) => time >= from && time < to)) {
        counts[kind].set(universe, (counts[kind].get(universe) ?? 0) + sent);
      }
    }
  }
  const rates = {};
  for (const kind of ['speed', 'rename']) {
    const seconds = windows[kind].reduce((sum, [from, to]) => sum + (to - from), 0);
    const perUniverse = Array.from(
      { length: universes },
      (_, u) => (counts[kind].get(u + 1) ?? 0) / seconds,
    );
    rates[kind] = {
      min: Math.min(...perUniverse),
      mean: perUniverse.reduce((a, b) => a + b, 0) / universes,
    };
    // Every tick sends every universe: on a busy machine the thread gets fewer ticks, not
    // dearer ones.
    rates[kind].cpuPerTick = cpu[kind] / (rates[kind].mean * seconds);
  }
  const figure = (kind) =>
    `${kind}: ${done[kind]} commands, min ${rates[kind].min.toFixed(1)} Hz, ` +
    `mean ${rates[kind].mean.toFixed(1)} Hz, output thread ran ${((100 * cpu[kind]) / turns).toFixed(1)} % ` +
    `(${(1000 * rates[kind].cpuPerTick).toFixed(2)} ms a tick) and waited for a core ` +
    `${((100 * starved[kind]) / turns).toFixed(1)} % of the time`;
  console.log(
    `output_edit: ${figure('rename')}; ${figure('speed')}; ${cpus().length} cores, ` +
      `load ${loadavg()
        .map((l) => l.toFixed(2))
        .join(' ')}; capture: ${dropReport || 'no drop report'}`,
  );

  assert.ok(
    done.rename >= clients && done.speed >= clients,
    'every client got answers in both kinds of turn',
  );
  // On a machine that kept the thread waiting for a core, ticks are lost whatever the program
  // does: then the renames must hold what the speed changes held, less half a frame a second.
  const starvedShare = starved.rename / turns;
  const goal = starvedShare > starvedAllowance ? Math.min(goalHz, rates.speed.min - 0.5) : goalHz;
  if (goal < goalHz) {
    console.log(
      `output_edit: the output thread waited for a core ${(100 * starvedShare).toFixed(1)} % of the ` +
        `time: the renames must hold ${goal.toFixed(1)} Hz, the speed changes' rate less 0.5 Hz`,
    );
  }
  assert.ok(
    rates.rename.min >= goal,
    `every universe at ${goal.toFixed(1)} Hz or more while fixtures are renamed (min ${rates.rename.min.toFixed(1)})`,
  );
  assert.ok(
    rates.rename.cpuPerTick <= cpuRatio * rates.speed.cpuPerTick,
    `the output thread used ${(1000 * rates.rename.cpuPerTick).toFixed(2)} ms a tick over the renames, ` +
      `${(1000 * rates.speed.cpuPerTick).toFixed(2)} ms over the speed changes`,
  );
} finally {
  if (app) app.kill();
  if (capture) capture.stop();
  rmSync(dataHome, { recursive: true, force: true });
}
