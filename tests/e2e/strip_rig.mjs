// What the output scripts share: `quillmark --serve` driven over its bridge, the rig of one
// 170-pixel RGB strip per universe, and the scheduler's per-thread counters of the program.
import { spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { Agent } from 'node:http';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { http, pageAddress } from './capture.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts `program --serve` with its data under `dataHome`. Each client keeps its own
// connection, as a page does; a client's call answers the parsed view.
export async function serve(program, dataHome) {
  const child = spawn(program, ['--serve'], {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal })),
  );
  const { port, headers } = await pageAddress(child);
  const client = () => {
    const agent = new Agent({ keepAlive: true, maxSockets: 1 });
    const command = async (name, args = {}) => {
      const res = await http('POST', '/ipc/' + name, {
        port,
        agent,
        headers,
        body: JSON.stringify(args),
      });
      assert.equal(res.status, 200, `${name}: ${res.body}`);
      return JSON.parse(res.body);
    };
    command.close = () => agent.destroy();
    return command;
  };
  const stop = async () => {
    child.kill('SIGTERM');
    return exited;
  };
  return { client, stop, pid: child.pid, kill: () => child.kill('SIGKILL') };
}

// The rig file the program itself writes for one patched strip, grown to one RGB strip (510
// channels) per universe.
export async function writeStripRig(program, dataHome, universes) {
  const app = await serve(program, dataHome);
  const command = app.client();
  const added = await command('fixture_add', { dimmer: false, count: 170 });
  await command('fixtures_patch', { ids: [added.project.fixtures[0].id], universe: 1, address: 1 });
  command.close();
  await app.stop();
  const file = join(dataHome, 'com.quillmark.app', 'rig.json');
  const rig = JSON.parse(readFileSync(file, 'utf8'));
  const template = rig.project.fixtures[0];
  rig.project.fixtures = Array.from({ length: universes }, (_, i) => ({
    ...template,
    body: { ...template.body, color_order: 'rgb' },
    id: randomUUID(),
    name: `Strip ${i + 1}`,
    patch: { ...template.patch, universe: i + 1, address: 1 },
  }));
  mkdirSync(join(dataHome, 'com.quillmark.app'), { recursive: true });
  writeFileSync(file, JSON.stringify(rig, null, 2));
}

// Seconds one thread has run, and waited to run while others held the cores.
export function threadTimes(pid, tid) {
  const [ran, waited] = readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8')
    .split(' ')
    .map(Number);
  return { ran: ran / 1e9, waited: waited / 1e9 };
}

// Nanoseconds each of the process's threads has run, by thread id.
export function runTimes(pid) {
  const times = new Map();
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      times.set(
        task,
        Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]),
      );
    } catch {
      // a thread that ended meanwhile
    }
  }
  return times;
}

// The output thread: the one that runs while nothing but the chase is going on.
export async function outputThread(pid) {
  const before = runTimes(pid);
  await sleep(1000);
  const after = runTimes(pid);
  const used = [...after]
    .map(([task, ns]) => [task, ns - (before.get(task) ?? 0)])
    .sort((a, b) => b[1] - a[1]);
  assert.ok(used.length > 0 && used[0][1] > 0, 'a thread of the program runs the chase');
  return used[0][0];
}
