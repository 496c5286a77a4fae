// Repatches on a big rig never stall the output: `quillmark --serve` runs the rainbow chase over
// one 170-pixel RGB strip per universe (4,000 by default, 2,000 on a machine of fewer than four
// cores) while one-second turns alternate: in an edit turn one strip is repatched (its address
// moves between 1 and 2), in a quiet turn nothing changes; ten of each, so a change of load on
// the machine falls on both alike. Every sACN packet is captured on lo (dumpcap); a gap counts
// only between packets of consecutive sequence numbers, so a packet the capture lost makes no
// gap. Each gap is taken less the time the output thread waited for a core in its turn, which
// the machine, not the program, took: per universe, the longest in the edit turns may exceed
// the longest of the quiet turns by 25 ms at most and may not pass 60 ms, and no universe may
// miss more than two ticks in a row. Then a repatch followed at once by Blackout: every stream
// whose end the capture kept must end within 100 ms of Blackout's answer, less the time the
// thread waited for a core meanwhile. And, however busy the machine, a repatch costs the
// output thread nothing: its CPU time per tick over the edit turns may exceed that over the
// quiet turns by a fifth at most (ticks counted by sequence numbers, which the capture's losses
// leave whole). Runs inside a network namespace of its own holding only lo.
//
//   node output_repatch.mjs <path to quillmark> [universes]
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { capturePcap, sacnInPcap } from './capture.mjs';
import { outputThread, serve, threadTimes, writeStripRig } from './strip_rig.mjs';

const program = process.argv[2];
if (process.env.QM_IN_NETNS !== '1') {
  console.error(
    'output_repatch.mjs runs a program that sends packets: run it inside tools/in-netns',
  );
  process.exit(2);
}

const universes = Number(process.argv[3] ?? (cpus().length >= 4 ? 4000 : 2000));
const turns = 10; // of each kind, one second each
const tickMs = 25;
const overControlMs = 25;
const edgeMs = 60;
const missesInARow = 2;
const blackoutMs = 100;
const cpuPerTickRatio = 1.2;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The fixture with its address moved between 1 and 2.
function repatched(fixture) {
  return { ...fixture, patch: { ...fixture.patch, address: fixture.patch.address === 1 ? 2 : 1 } };
}

const dataHome = mkdtempSync(join(tmpdir(), 'quillmark-repatch-'));
const pcapFile = join(dataHome, 'capture.pcap');
let app = null;
let capture = null;
try {
  await writeStripRig(program, dataHome, universes);
  capture = await capturePcap(pcapFile, { bufferMiB: 256 });

  app = await serve(program, dataHome);
  const command = app.client();
  let view = await command('source_set', { source: { type: 'chase', chase: 'rainbow' } });
  assert.equal(view.project.fixtures.length, universes);
  const tid = await outputThread(app.pid);

  const windows = []; // [from, to, kind] in seconds since the epoch, in order
  const waited = []; // milliseconds the output thread waited for a core, per turn
  const ran = []; // milliseconds the output thread ran, per turn
  const answers = []; // milliseconds from a repatch's request to its answer
  for (let t = 0; t < 2 * turns; ++t) {
    const kind = t % 2 ? 'quiet' : 'edit';
    const from = Date.now();
    const before = threadTimes(app.pid, tid);
    if (kind === 'edit') {
      // Well inside the turn, so that what the edit causes falls in it.
      await sleep(200);
      const fixture = view.project.fixtures[(t * 797) % universes];
      const sent = performance.now();
      view = await command('fixture_update', { fixture: repatched(fixture) });
      answers.push(performance.now() - sent);
    }
    await sleep(from + 1000 - Date.now());
    const after = threadTimes(app.pid, tid);
    waited.push((after.waited - before.waited) * 1000);
    ran.push((after.ran - before.ran) * 1000);
    windows.push([from / 1000, Date.now() / 1000, kind]);
  }

  // A repatch, and Blackout right behind it on a connection of its own, as the page sends it.
  const other = app.client();
  const repatch = other('fixture_update', { fixture: repatched(view.project.fixtures[0]) });
  await sleep(5);
  const blackoutSent = Date.now();
  const waitedBefore = threadTimes(app.pid, tid).waited;
  await command('blackout');
  const blackoutAnswered = Date.now();
  await repatch;
  await sleep(1000);
  const blackoutWaited = (threadTimes(app.pid, tid).waited - waitedBefore) * 1000;
  command.close();
  other.close();
  await app.stop();
  app = null;
  await capture.stop();
  const dropReport = capture.dropped();
  capture = null;

  // Per turn and universe: the longest gap between data packets of consecutive sequence numbers
  // (a gap counts in the turn where it ends), less the output thread's wait for a core in that
  // turn and, for a gap begun in the turn before, in that one too; per universe, the first
  // stream end after Blackout was sent, where the capture kept the packet before it.
  const last = new Float64Array(universes + 1);
  const lastSequence = new Int16Array(universes + 1).fill(-1);
  const longest = windows.map(() => new Float64Array(universes + 1));
  const ended = new Float64Array(universes + 1);
  const sentIn = windows.map(() => 0); // data packets sent per turn, from the sequence numbers
  let gapsKept = 0;
  for (const { time, universe, sequence, terminated } of sacnInPcap(readFileSync(pcapFile))) {
    if (universe < 1 || universe > universes) continue;
    const follows =
      lastSequence[universe] >= 0 && sequence === ((lastSequence[universe] + 1) & 0xff);
    if (!terminated && lastSequence[universe] >= 0) {
      const t = windows.findIndex(([from, to]) => time >= from && time < to);
      if (t >= 0) sentIn[t] += (sequence - lastSequence[universe]) & 0xff;
    }
    lastSequence[universe] = sequence;
    if (terminated) {
      if (time * 1000 >= blackoutSent && ended[universe] === 0)
        ended[universe] = follows ? time : -1;
      continue;
    }
    const t = follows ? windows.findIndex(([from, to]) => time >= from && time < to) : -1;
    if (t >= 0) {
      const machine = waited[t] + (t > 0 && last[universe] < windows[t][0] ? waited[t - 1] : 0);
      const gap = Math.max(0, (time - last[universe]) * 1000 - machine);
      if (gap > longest[t][universe]) longest[t][universe] = gap;
      ++gapsKept;
    }
    last[universe] = time;
  }

  const all = Array.from({ length: universes }, (_, i) => i + 1);
  const turnsOf = (kind) => windows.map((w, t) => t).filter((t) => windows[t][2] === kind);
  const longestIn = (kind, u) => Math.max(...turnsOf(kind).map((t) => longest[t][u]));
  const turnWorst = (t) => Math.max(...all.map((u) => longest[t][u]));
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const worst = {
    edit: Math.max(...turnsOf('edit').map(turnWorst)),
    quiet: Math.max(...turnsOf('quiet').map(turnWorst)),
  };
  const medianWorst = {
    edit: median(turnsOf('edit').map(turnWorst)),
    quiet: median(turnsOf('quiet').map(turnWorst)),
  };
  const misses = (gap) => Math.max(0, Math.round(gap / tickMs) - 1);
  const endsKept = all.filter((u) => ended[u] > 0);
  const lastEnd = Math.max(...endsKept.map((u) => ended[u] * 1000 - blackoutAnswered));
  const cpuPerTick = (kind) =>
    turnsOf(kind).reduce((sum, t) => sum + ran[t], 0) /
    (turnsOf(kind).reduce((sum, t) => sum + sentIn[t], 0) / universes);
  const share = (kind) =>
    turnsOf(kind).reduce((sum, t) => sum + waited[t], 0) /
    turnsOf(kind).reduce((sum, t) => sum + (windows[t][1] - windows[t][0]) * 1000, 0);
  console.log(
    `output_repatch: ${universes} universes; longest gap less the wait for a core ${worst.edit.toFixed(1)} ms in the edit ` +
      `turns, ${worst.quiet.toFixed(1)} ms in the quiet ones; a turn's longest gap ${medianWorst.edit.toFixed(1)} ms ` +
      `in the edit turns, ${medianWorst.quiet.toFixed(1)} ms in the quiet ones (medians); repatch answered in ` +
      `${median(answers).toFixed(0)} ms (median), ${Math.max(...answers).toFixed(0)} ms at most; ` +
      `Blackout answered ${blackoutAnswered - blackoutSent} ms after it was sent, the ${endsKept.length} stream ends ` +
      `kept came ${lastEnd.toFixed(1)} ms after its answer at most (${(lastEnd + blackoutAnswered - blackoutSent).toFixed(1)} ms after ` +
      `it was sent, with the output thread waiting ${blackoutWaited.toFixed(1)} ms for a core); ${gapsKept} gaps kept; ` +
      `the output thread ran ${cpuPerTick('edit').toFixed(2)} ms / ${cpuPerTick('quiet').toFixed(2)} ms a tick in the ` +
      `edit / quiet turns; ` +
      `the output thread waited for a core ` +
      `${(100 * share('edit')).toFixed(1)} % / ${(100 * share('quiet')).toFixed(1)} % of the edit / quiet turns; ` +
      `${cpus().length} cores, load ${loadavg()
        .map((l) => l.toFixed(2))
        .join(' ')}; capture: ` +
      `${dropReport || 'no drop report'}`,
  );

  assert.ok(gapsKept > 0, 'the capture holds the chase');
  assert.ok(
    cpuPerTick('edit') <= cpuPerTickRatio * cpuPerTick('quiet'),
    `the output thread ran ${cpuPerTick('edit').toFixed(2)} ms a tick in the edit turns, ` +
      `${cpuPerTick('quiet').toFixed(2)} ms in the quiet ones`,
  );
  for (const u of all) {
    const gap = longestIn('edit', u);
    assert.ok(
      gap <= worst.quiet + overControlMs && gap <= edgeMs,
      `universe ${u}: a gap of ${gap.toFixed(1)} ms in the edit turns, ${worst.quiet.toFixed(1)} ms at most in the quiet ones`,
    );
    assert.ok(
      misses(gap) <= missesInARow,
      `universe ${u} missed ${misses(gap)} ticks in a row in the edit turns`,
    );
  }
  assert.ok(endsKept.length > 0, 'the capture kept a stream end after Blackout');
  assert.ok(
    lastEnd - blackoutWaited <= blackoutMs,
    `every stream ended within ${blackoutMs} ms of Blackout's answer (${lastEnd.toFixed(1)} ms, ` +
      `${blackoutWaited.toFixed(1)} ms of it waiting for a core)`,
  );
} finally {
  if (app) app.kill();
  if (capture) capture.stop();
  rmSync(dataHome, { recursive: true, force: true });
}
