// Runs `quillmark --serve` against slow readers: first 256 from another account, then 300 from
// our own, each connection pipelining 4,000 requests and reading 512 bytes every 0.25 s (and
// opened anew when dropped). During each, 20 page requests on fresh connections and the
// page's status poll at 4 Hz on one kept connection must all be answered within a second;
// memory must stay under 100 MB; and SIGTERM with the readers still there must end the run
// within a second of the end of a control run that had none. Runs inside a network namespace
// of its own holding only lo, as root (the other account is nobody, 65534).
//
//   node bridge_guard.mjs <path to quillmark> <path to bridge_pest>
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { Agent } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { http, lines, pageAddress } from './capture.mjs';

const [program, pestProgram] = process.argv.slice(2);
if (process.env.QM_IN_NETNS !== '1') {
  console.error('bridge_guard.mjs runs a program that sends packets: run it inside tools/in-netns');
  process.exit(2);
}
if (process.getuid() !== 0) {
  console.log('bridge_guard: skipped (needs root to run readers as another account)');
  process.exit(77);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const memoryOf = (pid, field) =>
  Number(
    /(\d+) kB/.exec(
      readFileSync(`/proc/${pid}/status`, 'utf8')
        .split('\n')
        .find((l) => l.startsWith(field)),
    )[1],
  ) / 1024;

function startProgram(dataHome) {
  const child = spawn(program, ['--serve'], {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal, at: performance.now() })),
  );
  return { child, exited };
}

// The control: how long SIGTERM takes to end a run that served one page and met no reader.
async function controlEnd() {
  const home = mkdtempSync(join(tmpdir(), 'quillmark-e2e-'));
  const { child, exited } = startProgram(home);
  try {
    const { port } = await pageAddress(child);
    assert.equal((await http('GET', '/index.html', { port, agent: false })).status, 200);
    const killed = performance.now();
    child.kill('SIGTERM');
    const { code, signal, at } = await exited;
    assert.equal(signal, null, 'the control ended by itself');
    assert.equal(code, 0);
    return at - killed;
  } catch (error) {
    child.kill('SIGKILL');
    throw error;
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

const controlMs = await controlEnd();
const dataHome = mkdtempSync(join(tmpdir(), 'quillmark-e2e-'));
const { child, exited } = startProgram(dataHome);
const pests = [];
function startPests(port, count, uid) {
  const args = [String(port), String(count)].concat(uid === undefined ? [] : [String(uid)]);
  const pest = spawn(pestProgram, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  pests.push(pest);
  const out = lines(pest.stdout);
  const err = lines(pest.stderr);
  const ended = new Promise((resolve) => pest.on('close', resolve));
  return {
    ready: out.next((l) => l === 'ready'),
    stop: async () => {
      pest.kill('SIGTERM');
      await ended;
      return err.seen.join(' ');
    },
  };
}

try {
  const { port, headers: commandHeaders } = await pageAddress(child);

  // Each request's time to its whole answer; a failure is recorded as what it was.
  const timed = async (what, send) => {
    const start = performance.now();
    try {
      const res = await send();
      const ms = performance.now() - start;
      return res.status === 200 ? { ms } : { ms, failed: `${what}: status ${res.status}` };
    } catch (error) {
      return { ms: performance.now() - start, failed: `${what}: ${error.code ?? error.message}` };
    }
  };

  async function underLoad(name) {
    const poller = new Agent({ keepAlive: true, maxSockets: 1 });
    const polls = [];
    let polling = true;
    const pollLoop = (async () => {
      while (polling) {
        polls.push(
          await timed('poll', () =>
            http('POST', '/ipc/output_status', {
              port,
              agent: poller,
              headers: commandHeaders,
              body: '{}',
            }),
          ),
        );
        await sleep(250);
      }
    })();
    const fresh = [];
    for (let i = 0; i < 20; ++i) {
      fresh.push(
        await timed(`request ${i}`, () =>
          i % 2 === 0
            ? http('GET', '/index.html', { port, agent: false })
            : http('POST', `/ipc/${i === 1 ? 'blackout' : 'state'}`, {
                port,
                agent: false,
                headers: commandHeaders,
                body: '{}',
              }),
        ),
      );
      await sleep(200);
    }
    polling = false;
    await pollLoop;
    poller.destroy();
    const rss = memoryOf(child.pid, 'VmRSS:');
    const worst = (list) => Math.max(...list.map((r) => r.ms)).toFixed(0);
    console.log(
      `${name}: ${fresh.length} fresh requests (slowest ${worst(fresh)} ms), ${polls.length} polls (slowest ${worst(polls)} ms), RSS ${rss.toFixed(0)} MB`,
    );
    for (const r of fresh.concat(polls)) {
      assert.equal(r.failed, undefined, `${name}: ${r.failed}`);
      assert.ok(r.ms < 1000, `${name}: an answer took ${r.ms.toFixed(0)} ms`);
    }
    assert.ok(polls.length >= 10, `${name}: only ${polls.length} polls`);
  }

  // Warm: the program's own memory before any reader comes.
  assert.equal((await http('GET', '/index.html', { port, agent: false })).status, 200);

  const foreign = startPests(port, 256, 65534);
  await foreign.ready;
  await underLoad('256 readers of another account');
  console.log(`  ${await foreign.stop()}`);

  const own = startPests(port, 300);
  await own.ready;
  await sleep(500); // the readers' answers pile up
  await underLoad('300 readers of our own account');

  const peak = memoryOf(child.pid, 'VmHWM:');
  assert.ok(peak < 100, `peak RSS ${peak.toFixed(0)} MB`);

  const killed = performance.now();
  child.kill('SIGTERM');
  const { code, signal, at } = await exited;
  assert.equal(signal, null, 'the program ended by itself');
  assert.equal(code, 0);
  assert.ok(
    at - killed < controlMs + 1000,
    `SIGTERM ended the run in ${(at - killed).toFixed(0)} ms, ${controlMs.toFixed(0)} ms without readers`,
  );
  console.log(`  ${await own.stop()}`);
  console.log(
    `bridge_guard: ok (peak RSS ${peak.toFixed(0)} MB, exit ${(at - killed).toFixed(0)} ms, ` +
      `${controlMs.toFixed(0)} ms without readers)`,
  );
} catch (error) {
  child.kill('SIGKILL');
  throw error;
} finally {
  for (const pest of pests) pest.kill('SIGKILL');
  rmSync(dataHome, { recursive: true, force: true });
}
