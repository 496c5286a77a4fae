// Measures how many frames a second every universe gets from `quillmark --serve` running the
// rainbow chase over a large rig: one 170-pixel RGB strip per universe, the program pinned to
// one core, the page's polls imitated (the preview again 66 ms after each answer, the status
// every 250 ms), every sACN packet captured by dumpcap and counted per universe over 10 s.
// Long-running: not a ctest entry. Runs inside a network namespace of its own holding only lo.
//
//   node output_rate.mjs <path to quillmark> [--universes N] [--core C] [--runs R]
//
// Prints one line per run and ends with exit code 0 when every run held every universe at 39 Hz
// or more, 1 otherwise.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { capturePcap, sacnDataInPcap } from './capture.mjs';
import { writeStripRig } from './strip_rig.mjs';

if (process.env.QM_IN_NETNS !== '1') {
  console.error('output_rate.mjs runs a program that sends packets: run it inside tools/in-netns');
  process.exit(2);
}
const program = process.argv[2];
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const universes = option('--universes', 4000);
const core = option('--core', cpus().length - 1);
const runs = option('--runs', 3);
const warmUpSeconds = 3;
const windowSeconds = 10;
const goalHz = 39;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function http(port, path, headers, body) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, method: 'POST', path, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

// Starts the program and answers its bridge: command(name, args) gives the answer's bytes.
async function start(dataHome, prefix = []) {
  const argv = [...prefix, program, '--serve'];
  const child = spawn(argv[0], argv.slice(1), {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal })),
  );
  const first = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', () => reject(new Error('the program ended before printing its address')));
  });
  const match = /^http:\/\/127\.0\.0\.1:(\d+)\/index\.html#token=([0-9a-f]{64})$/.exec(first);
  if (!match) throw new Error(`unexpected first line: ${first}`);
  const port = Number(match[1]);
  const headers = {
    'Content-Type': 'application/json',
    'X-Quillmark-Token': match[2],
    Origin: `http://127.0.0.1:${port}`,
  };
  const command = async (name, args = {}) => {
    const res = await http(port, '/ipc/' + name, headers, JSON.stringify(args));
    if (res.status !== 200) throw new Error(`${name}: ${res.status} ${res.body}`);
    return res.body;
  };
  const stop = async () => {
    child.kill('SIGTERM');
    return exited;
  };
  return { command, stop, pid: child.pid };
}

// CPU time the process's threads ran and waited to run (waiting: others held its core), in
// seconds, from the scheduler's per-thread counters.
function schedule(pid) {
  let ran = 0;
  let waited = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      const [run, wait] = readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ');
      ran += Number(run) / 1e9;
      waited += Number(wait) / 1e9;
    } catch {
      // a thread that ended meanwhile
    }
  }
  return { ran, waited };
}

// Per universe, the sACN data packets (not stream ends, not discovery) whose capture time lies in
// [from, from + seconds) after the first data packet. The capture is classic pcap of lo
// (Ethernet framing), cut to the first 160 bytes of each packet.
function countPerUniverse(pcap, skipSeconds, seconds) {
  const counts = new Map();
  let first = null;
  for (const { time, universe } of sacnDataInPcap(pcap)) {
    if (first === null) first = time;
    const since = time - first;
    if (since < skipSeconds || since >= skipSeconds + seconds) continue;
    counts.set(universe, (counts.get(universe) ?? 0) + 1);
  }
  return counts;
}

async function measure(run) {
  const dataHome = mkdtempSync(join(tmpdir(), 'quillmark-rate-'));
  const pcapFile = join(dataHome, 'capture.pcap');
  let app = null;
  let capture = null;
  try {
    await writeStripRig(program, dataHome, universes);

    // The capture runs on every core but the program's.
    const others = cpus()
      .map((_, i) => i)
      .filter((i) => i !== core)
      .join(',');
    capture = await capturePcap(pcapFile, { bufferMiB: 512, cores: others });

    app = await start(dataHome, ['taskset', '-c', String(core)]);
    await app.command('source_set', { source: { type: 'chase', chase: 'rainbow' } });

    // The page while the live output is shown.
    let polling = true;
    let previews = 0;
    const previewing = (async () => {
      while (polling) {
        await app.command('preview');
        ++previews;
        await sleep(66);
      }
    })();
    const statusing = (async () => {
      while (polling) {
        await app.command('output_status');
        await sleep(250);
      }
    })();

    await sleep(warmUpSeconds * 1000);
    const before = schedule(app.pid);
    await sleep(windowSeconds * 1000);
    const after = schedule(app.pid);
    await sleep(1000);
    polling = false;
    await Promise.all([previewing, statusing]);
    await app.stop();
    app = null;
    await capture.stop();
    const dropped = capture.dropped();
    capture = null;

    const counts = countPerUniverse(readFileSync(pcapFile), warmUpSeconds, windowSeconds);
    const rates = [];
    for (let u = 1; u <= universes; ++u) rates.push((counts.get(u) ?? 0) / windowSeconds);
    const sorted = [...rates].sort((a, b) => a - b);
    const below = rates.filter((r) => r < goalHz).length;
    const load = loadavg()
      .map((l) => l.toFixed(2))
      .join(' ');
    const busy = ((100 * (after.ran - before.ran)) / windowSeconds).toFixed(1);
    const starved = ((100 * (after.waited - before.waited)) / windowSeconds).toFixed(1);
    console.log(
      `run ${run}: ${universes} universes on core ${core}: min ${sorted[0]} Hz, ` +
        `median ${sorted[Math.floor(sorted.length / 2)]} Hz, max ${sorted[sorted.length - 1]} Hz, ` +
        `${below} below ${goalHz} Hz; program ran ${busy} % of its core and waited ${starved} % ` +
        `for it; ${previews} previews answered; capture: ${dropped || 'no drop report'}; load ${load}`,
    );
    return below === 0;
  } finally {
    if (app) await app.stop();
    if (capture) capture.stop();
    rmSync(dataHome, { recursive: true, force: true });
  }
}

let held = 0;
for (let run = 1; run <= runs; ++run) {
  if (await measure(run)) ++held;
}
console.log(`${held} of ${runs} runs held every universe at ${goalHz} Hz or more`);
process.exit(held === runs ? 0 : 1);
