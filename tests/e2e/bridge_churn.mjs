// Runs `quillmark --serve` with two universes held, and floods its bridge from another account:
// ten processes each keeping 1,000 connects going, sending nothing. The page's keep-alive
// poll, connected before the flood, must be answered within a second throughout (5 s of flood
// at the least), and at least five of six page requests on fresh connections within 2 s each;
// SIGTERM with the flood still on must end every stream (three terminated packets) within half
// a second, and the run, with exit code 0, within a second of the end of a control run that had
// no flood. Twice: once as the program is, once with socket diagnostics taken away by a
// preloaded shim, so that the owner of each connection is read from /proc/net/tcp. Runs inside
// a network namespace of its own holding only lo, as root (the other account is nobody, 65534).
//
//   node bridge_churn.mjs <path to quillmark> <path to bridge_churn> <path to no_sock_diag.so>
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { Agent, request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { captureSacn, http, lines, pageAddress, timedSacnPacket } from './capture.mjs';

const [program, churnProgram, shim] = process.argv.slice(2);
if (process.env.QM_IN_NETNS !== '1') {
  console.error('bridge_churn.mjs runs a program that sends packets: run it inside tools/in-netns');
  process.exit(2);
}
if (process.getuid() !== 0) {
  console.log('bridge_churn: skipped (needs root to connect as another account)');
  process.exit(77);
}

const CHURNERS = 10;
const CONNECTS = 1000;
const FLOOD_MS = 5000;
const FRESH = 6;
const FRESH_APART_MS = 800;
const FRESH_LIMIT_MS = 2000;
const universes = [1, 2];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const worst = (list) => (list.length ? Math.max(...list).toFixed(0) : '-');
const median = (list) =>
  list.length ? [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)].toFixed(0) : '-';

// A page request on a fresh connection: its time to a whole 200 answer, or what went wrong.
// One not answered within `limit` ms is given up.
function freshRequest(port, limit) {
  return new Promise((resolve) => {
    const start = performance.now();
    const req = request(
      {
        host: '127.0.0.1',
        port,
        path: '/index.html',
        agent: false,
        signal: AbortSignal.timeout(limit),
      },
      (res) => {
        res.resume();
        res.on('end', () =>
          resolve(
            res.statusCode === 200
              ? { ms: performance.now() - start }
              : { failed: `status ${res.statusCode}` },
          ),
        );
        res.on('error', (error) => resolve({ failed: error.code ?? error.message }));
      },
    );
    req.on('error', (error) =>
      resolve({
        failed: error.name === 'AbortError' ? 'no answer in time' : (error.code ?? error.message),
      }),
    );
    req.end();
  });
}

const captured = await captureSacn({ times: true });
const packets = () => captured.seen.map(timedSacnPacket).filter(Boolean);

// One run of the program, with the flood or without it (the control): SIGTERM once the flood
// has had its time. The streams' end and the run's end after SIGTERM, and what the page's
// requests met meanwhile.
async function runOnce(fallback, flood) {
  const name = `${fallback ? 'fallback' : 'sock_diag'}${flood ? '' : ', control'}`;
  const dataHome = mkdtempSync(join(tmpdir(), 'quillmark-e2e-'));
  const child = spawn(program, ['--serve'], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, ...(fallback ? { LD_PRELOAD: shim } : {}) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const errors = lines(child.stderr);
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal, at: Date.now() })),
  );
  const churners = [];
  const poller = new Agent({ keepAlive: true, maxSockets: 1 });
  try {
    const { port, headers } = await pageAddress(child);
    const call = (path, agent) => http('POST', path, { port, agent, headers, body: '{}' });

    // Two universes on the wire.
    const text = universes.map((u) => `${u}/1`).join(' + ') + ' @ full';
    assert.equal(
      (await http('POST', '/ipc/keypad_run', { port, headers, body: JSON.stringify({ text }) }))
        .status,
      200,
    );
    const since = Date.now();
    for (const until = Date.now() + 10000; ; await sleep(50)) {
      const live = new Set(
        packets()
          .filter((p) => p.at >= since && !p.terminated)
          .map((p) => p.universe),
      );
      if (universes.every((u) => live.has(u))) break;
      assert.ok(Date.now() < until, 'timed out waiting for both universes on the wire');
    }
    // The poll's connection is there before the flood.
    assert.equal((await call('/ipc/output_status', poller)).status, 200);

    const polls = [];
    const fresh = [];
    if (flood) {
      for (let i = 0; i < CHURNERS; ++i) {
        const churn = spawn(churnProgram, [String(port), String(CONNECTS), '65534'], {
          stdio: ['ignore', 'pipe', 'pipe'],
        });
        churners.push({
          churn,
          out: lines(churn.stdout),
          err: lines(churn.stderr),
          ended: new Promise((resolve) => churn.on('close', resolve)),
        });
      }
      await Promise.all(churners.map((c) => c.out.next((l) => l === 'ready')));

      const floodStart = Date.now();
      // Fresh page requests wait behind the flood to be let in, one at a time.
      const freshLoop = (async () => {
        for (let i = 0; i < FRESH; ++i) {
          await sleep(floodStart + i * FRESH_APART_MS - Date.now());
          fresh.push(await freshRequest(port, FRESH_LIMIT_MS));
        }
      })();
      let freshDone = false;
      freshLoop.then(() => (freshDone = true));
      while (!freshDone || Date.now() < floodStart + FLOOD_MS) {
        const start = performance.now();
        const res = await call('/ipc/output_status', poller);
        polls.push({ ms: performance.now() - start, status: res.status });
        await sleep(250);
      }
      await freshLoop;
    }

    // SIGTERM, with the flood still on when there is one.
    const killed = Date.now();
    child.kill('SIGTERM');
    const { code, signal, at } = await exited;
    await captured.catchUp();
    const ends = universes.map((u) => {
      const own = packets().filter((p) => p.universe === u);
      const last = own.map((p) => p.terminated).lastIndexOf(false);
      const tail = own.slice(last + 1);
      assert.deepEqual(
        tail.map((p) => p.terminated),
        [true, true, true],
        `${name}: universe ${u}: three terminated packets, then nothing`,
      );
      return tail[2].at - killed;
    });
    const churned = [];
    for (const c of churners) {
      c.churn.kill('SIGTERM');
      await c.ended;
      churned.push(c.err.seen.join(' '));
    }
    assert.equal(
      errors.seen.some((l) => l.startsWith('no_sock_diag:')),
      fallback,
      `${name}: socket diagnostics ${fallback ? 'still used' : 'refused'}`,
    );
    assert.equal(signal, null, `${name}: the program ended by itself`);
    assert.equal(code, 0, `${name}: exit code`);
    return { name, polls, fresh, churned, streamsEnded: Math.max(...ends), exitMs: at - killed };
  } catch (error) {
    child.kill('SIGKILL');
    throw error;
  } finally {
    for (const c of churners) c.churn.kill('SIGKILL');
    poller.destroy();
    rmSync(dataHome, { recursive: true, force: true });
  }
}

async function underFlood(fallback) {
  const control = await runOnce(fallback, false);
  const run = await runOnce(fallback, true);
  const { name, polls, fresh } = run;
  const pollMs = polls.map((p) => p.ms);
  const answered = fresh.filter((f) => f.ms !== undefined && f.ms <= FRESH_LIMIT_MS);
  const failed = fresh.filter((f) => f.failed).map((f) => f.failed);
  console.log(
    `${name}: ${polls.length} polls (median ${median(pollMs)} ms, slowest ${worst(pollMs)} ms); ` +
      `${answered.length} of ${fresh.length} fresh page requests answered within ${FRESH_LIMIT_MS} ms ` +
      `(${fresh.map((f) => (f.ms === undefined ? f.failed : f.ms.toFixed(0))).join(', ')}); ` +
      `streams ended ${run.streamsEnded.toFixed(0)} ms and the run ${run.exitMs} ms after SIGTERM ` +
      `(without the flood ${control.streamsEnded.toFixed(0)} ms and ${control.exitMs} ms)`,
  );
  for (const line of run.churned) console.log(`  ${line}`);

  // At most a second each and 250 ms between them: four at the least in the flood's time.
  assert.ok(polls.length >= 4, `${name}: only ${polls.length} polls`);
  for (const p of polls) {
    assert.equal(p.status, 200, `${name}: a poll got ${p.status}`);
    assert.ok(p.ms < 1000, `${name}: a poll took ${p.ms.toFixed(0)} ms`);
  }
  assert.ok(
    answered.length >= FRESH - 1,
    `${name}: ${answered.length} of ${fresh.length} fresh requests answered in time` +
      (failed.length ? ` (${[...new Set(failed)].join(', ')})` : ''),
  );
  for (const r of [control, run]) {
    assert.ok(
      r.streamsEnded < 500,
      `${r.name}: the streams ended ${r.streamsEnded.toFixed(0)} ms after SIGTERM`,
    );
  }
  assert.ok(
    run.exitMs < control.exitMs + 1000,
    `${name}: SIGTERM ended the run in ${run.exitMs} ms, ${control.exitMs} ms without the flood`,
  );
}

try {
  await underFlood(false);
  await underFlood(true);
  console.log('bridge_churn: ok');
} finally {
  captured.stop();
}
