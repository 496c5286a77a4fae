// Runs `quillmark --serve` with only 64 descriptors (`ulimit -n 64`) and a slow disk (a
// preloaded shim holds the first save's fsync for 3 s): 64 rig edits, each on a connection of
// its own kept alive afterwards, wait behind the held save, more than the program can hold at
// once. Every edit must be answered and saved (no save fails for want of descriptors), the
// rig file must hold the last one, and a fresh request on a new connection, sent once they are
// all answered, must be answered within 2 s while the 64 connections stay open. Prints the
// times. Runs inside a network namespace of its own holding only lo.
//
//   node bridge_descriptors.mjs <path to quillmark> <path to the slow fsync shim>
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { Agent } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { http, pageAddress } from './capture.mjs';

const [program, shim] = process.argv.slice(2);
if (process.env.QM_IN_NETNS !== '1') {
  console.error(
    'bridge_descriptors.mjs runs a program that sends packets: run it in tools/in-netns',
  );
  process.exit(2);
}

const DESCRIPTORS = 64;
const WAITING = 64;
const HOLD_MS = 3000;
const FRESH_LIMIT_MS = 2000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const dataHome = mkdtempSync(join(tmpdir(), 'quillmark-e2e-'));
const slow = mkdtempSync(join(tmpdir(), 'quillmark-e2e-'));
const child = spawn('/bin/sh', ['-c', `ulimit -n ${DESCRIPTORS} && exec "$0" --serve`, program], {
  env: { ...process.env, XDG_DATA_HOME: dataHome, LD_PRELOAD: shim, QM_SLOW_FSYNC_DIR: slow },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const exited = new Promise((resolve) =>
  child.on('exit', (code, signal) => resolve({ code, signal })),
);
// Every connection stays open once answered, as a browser's would.
const agent = new Agent({ keepAlive: true, maxSockets: Infinity });

try {
  const { port, headers } = await pageAddress(child);
  const call = async (name, args) => {
    const res = await http('POST', '/ipc/' + name, {
      port,
      headers,
      body: JSON.stringify(args),
      agent,
    });
    return { status: res.status, body: res.body.toString('utf8') };
  };
  const added = await call('fixture_add', { dimmer: false, count: 10 });
  assert.equal(added.status, 200, added.body);
  const fixture = JSON.parse(added.body).project.fixtures.at(-1);

  // The first rename's save is held in its fsync; the rest wait behind it.
  writeFileSync(join(slow, 'hold'), String(HOLD_MS));
  const rename = (n) => call('fixture_update', { fixture: { ...fixture, name: `Rename ${n}` } });
  const held = rename(0);
  for (const until = Date.now() + 10000; !existsSync(join(slow, 'held')); await sleep(5)) {
    assert.ok(Date.now() < until, 'the save never reached its fsync');
  }
  rmSync(join(slow, 'hold'));
  const releasedAt = Date.now();
  const answers = await Promise.all([
    held,
    ...Array.from({ length: WAITING }, (_, i) => rename(i + 1)),
  ]);
  const allAnsweredAt = Date.now();
  for (const [i, answer] of answers.entries()) {
    assert.equal(answer.status, 200, `rename ${i}: ${answer.body}`);
  }
  const open = Object.values(agent.freeSockets).reduce((sum, list) => sum + list.length, 0);

  const fresh = new Agent({ keepAlive: false });
  const freshSent = Date.now();
  const page = await http('GET', '/index.html', {
    port,
    headers: { Host: `127.0.0.1:${port}` },
    agent: fresh,
  });
  const freshMs = Date.now() - freshSent;
  assert.equal(page.status, 200);
  assert.ok(freshMs < FRESH_LIMIT_MS, `the fresh request took ${freshMs} ms`);

  const saved = JSON.parse(readFileSync(join(dataHome, 'com.quillmark.app', 'rig.json'), 'utf8'));
  const names = saved.project.fixtures.map((f) => f.name);
  assert.ok(names.includes(`Rename ${WAITING}`), `the rig file holds the last rename: ${names}`);
  console.log(
    `bridge_descriptors: ${WAITING + 1} edits answered ${allAnsweredAt - releasedAt} ms after ` +
      `the held save was let go (held ${HOLD_MS} ms), ${open} kept connections open; fresh request answered ` +
      `in ${freshMs} ms`,
  );

  agent.destroy();
  child.kill('SIGTERM');
  const { code, signal } = await exited;
  assert.equal(signal, null, 'the program ended by itself');
  assert.equal(code, 0);
} finally {
  agent.destroy();
  child.kill('SIGKILL');
  rmSync(dataHome, { recursive: true, force: true });
  rmSync(slow, { recursive: true, force: true });
}
