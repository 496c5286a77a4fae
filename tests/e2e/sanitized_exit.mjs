// The sanitizer build's program, run as `--serve` with a strip chased on the wire, then ended
// by SIGTERM: it must end by itself with exit code 0 and the sanitizers must have nothing to
// report, leaks included. Runs inside a network namespace of its own holding only lo.
//
//   node sanitized_exit.mjs <path to quillmark>
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { http, pageAddress } from './capture.mjs';

const program = process.argv[2];
if (process.env.QM_IN_NETNS !== '1') {
  console.error(
    'sanitized_exit.mjs runs a program that sends packets: run it inside tools/in-netns',
  );
  process.exit(2);
}

const dataHome = mkdtempSync(join(tmpdir(), 'quillmark-asan-'));
const asanOptions = [process.env.ASAN_OPTIONS, 'detect_leaks=1'].filter(Boolean).join(':');
const child = spawn(program, ['--serve'], {
  env: { ...process.env, XDG_DATA_HOME: dataHome, ASAN_OPTIONS: asanOptions },
  stdio: ['ignore', 'pipe', 'pipe'],
});
let stderr = '';
child.stderr.on('data', (chunk) => (stderr += chunk));
const exited = new Promise((resolve) =>
  child.on('close', (code, signal) => resolve({ code, signal })),
);

try {
  const { port, headers } = await pageAddress(child);
  const call = async (name, args = {}) => {
    const res = await http('POST', '/ipc/' + encodeURIComponent(name), {
      port,
      headers,
      body: JSON.stringify(args),
    });
    assert.equal(res.status, 200, `${name}: ${res.body}`);
    return JSON.parse(res.body);
  };
  const added = await call('fixture_add', { dimmer: false, count: 10 });
  await call('fixtures_patch', { ids: [added.project.fixtures[0].id], universe: 1, address: 1 });
  await call('source_set', { source: { type: 'chase', chase: 'rainbow' } });
  child.kill('SIGTERM');
  const { code, signal } = await exited;
  assert.doesNotMatch(stderr, /Sanitizer/, 'the sanitizers report nothing');
  assert.deepEqual(
    { code, signal },
    { code: 0, signal: null },
    'the program ended by itself with exit code 0',
  );
  console.log('sanitized_exit: ok');
} catch (error) {
  child.kill('SIGKILL');
  if (stderr) console.error(stderr);
  throw error;
} finally {
  rmSync(dataHome, { recursive: true, force: true });
}
