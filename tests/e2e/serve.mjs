// Runs `quillmark --serve` with a fresh data folder and drives its bridge the way the page
// does: the first line's address, the page and its assets with their policy, the version
// command, refused requests, a strip added, patched and chased with the rig saved and its
// universe on the wire, and SIGTERM ending the run with exit code 0 after the stream ends (three
// terminated packets). Runs inside a network
// namespace of its own holding only lo.
//
//   node serve.mjs <path to quillmark>
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import assert from 'node:assert/strict';
import { captureSacn, http, sacnPacket, terminationFlags } from './capture.mjs';

const program = process.argv[2];
if (process.env.QM_IN_NETNS !== '1') {
  console.error('serve.mjs runs a program that sends packets: run it inside tools/in-netns');
  process.exit(2);
}

const captured = await captureSacn();

const dataHome = mkdtempSync(join(tmpdir(), 'quillmark-e2e-'));
const child = spawn(program, ['--serve'], {
  env: { ...process.env, XDG_DATA_HOME: dataHome },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const exited = new Promise((resolve) =>
  child.on('exit', (code, signal) => resolve({ code, signal })),
);

try {
  const firstLine = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', resolve);
    child.once('exit', () => reject(new Error('the program ended before printing its address')));
  });
  const match = /^http:\/\/127\.0\.0\.1:(\d+)\/index\.html#token=([0-9a-f]{64})$/.exec(firstLine);
  assert.ok(match, 'the first line is the page address with a token');
  const port = Number(match[1]);
  const token = match[2];
  const origin = `http://127.0.0.1:${port}`;

  // The page and every asset it names, each with the policy allowing the served script.
  const page = await http('GET', '/index.html', { port });
  assert.equal(page.status, 200);
  assert.match(page.headers['content-type'], /^text\/html/);
  const html = page.body.toString('utf8');
  const assets = [...html.matchAll(/(?:src|href)="(\/assets\/[^"]+)"/g)].map((m) => m[1]);
  assert.ok(
    assets.some((a) => a.endsWith('.js')),
    'the page names its script',
  );
  assert.ok(
    assets.some((a) => a.endsWith('.css')),
    'the page names its stylesheet',
  );
  const policy = page.headers['content-security-policy'];
  assert.match(policy, /^default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' /);
  for (const asset of assets) {
    const res = await http('GET', asset, { port });
    assert.equal(res.status, 200, asset);
    assert.equal(res.headers['content-security-policy'], policy, asset);
    if (asset.endsWith('.js')) {
      assert.match(res.headers['content-type'], /^text\/javascript/);
      const hash = `'sha256-${createHash('sha256').update(res.body).digest('base64')}'`;
      assert.ok(
        policy.includes(`script-src 'self' ${hash}`),
        'the policy allows the served script',
      );
    } else {
      assert.match(res.headers['content-type'], /^text\/css/);
    }
  }

  // The shell's version command, as the page sends it.
  const command = (name, headers, args = {}) =>
    http('POST', '/ipc/' + encodeURIComponent(name), {
      port,
      headers: {
        'Content-Type': 'application/json',
        'X-Quillmark-Token': token,
        Origin: origin,
        ...headers,
      },
      body: JSON.stringify(args),
    });
  const version = await command('plugin:app|version');
  assert.equal(version.status, 200);
  assert.match(version.headers['content-type'], /^application\/json/);
  assert.equal(JSON.parse(version.body), '0.1.1');
  assert.equal(version.headers['access-control-allow-origin'], undefined);

  // Refused: wrong token, foreign Host, foreign Origin.
  for (const [what, headers] of [
    ['wrong token', { 'X-Quillmark-Token': '0'.repeat(64) }],
    ['foreign host', { Host: `localhost:${port}` }],
    ['foreign origin', { Origin: 'http://example.invalid' }],
  ]) {
    const res = await command('plugin:app|version', headers);
    assert.equal(res.status, 403, what);
    assert.equal(res.headers['access-control-allow-origin'], undefined, what);
  }

  // Nothing but the lock that keeps a second program from saving the same rig.
  assert.deepEqual(
    readdirSync(join(dataHome, 'com.quillmark.app')),
    ['rig.lock'],
    'nothing is written at start',
  );

  // A strip added, patched and chased: each answer is the View with the change in it.
  const view = async (name, args) => {
    const res = await command(name, {}, args);
    assert.equal(res.status, 200, `${name}: ${res.body}`);
    return JSON.parse(res.body);
  };
  const added = await view('fixture_add', { dimmer: false, count: 10 });
  assert.equal(added.project.fixtures.length, 1);
  const strip = added.project.fixtures[0];
  assert.equal(strip.def_id, 'quillmark/strip');
  assert.equal(strip.body.shape.count, 10);
  assert.equal(strip.patch, null);
  assert.deepEqual(added.universes.unpatched, [strip.id]);

  const universe = 3;
  const patched = await view('fixtures_patch', { ids: [strip.id], universe, address: 1 });
  assert.deepEqual(patched.project.fixtures[0].patch, { controller: null, universe, address: 1 });
  const channels = 10 * strip.body.color_order.length;
  assert.deepEqual(patched.universes.universes, [
    {
      target: { type: 'multicast' },
      universe,
      uses: [{ fixture: strip.id, start: 1, end: channels }],
      last_address: channels,
    },
  ]);
  assert.deepEqual(patched.universes.unpatched, []);

  const chase = { type: 'chase', chase: 'rainbow' };
  assert.deepEqual((await view('source_set', { source: chase })).source, chase);

  const saved = JSON.parse(readFileSync(join(dataHome, 'com.quillmark.app', 'rig.json'), 'utf8'));
  assert.deepEqual(
    saved.project.fixtures.map((f) => [f.id, f.patch]),
    [[strip.id, { controller: null, universe, address: 1 }]],
    'the rig file holds the patched strip',
  );

  // The chase on the wire, then SIGTERM.
  await captured.next((l) => sacnPacket(l)?.universe === universe);
  child.kill('SIGTERM');
  const { code, signal } = await exited;
  assert.equal(signal, null, 'the program ended by itself');
  assert.equal(code, 0);

  // Its stream ends: three packets with the stream-terminated option, nothing after them.
  const sent = await terminationFlags(captured, universe);
  const first = sent.indexOf(true);
  assert.ok(first > 0, 'the stream was ended');
  assert.deepEqual(sent.slice(first), [true, true, true], 'three terminated packets, then nothing');

  console.log('serve: ok');
} catch (error) {
  child.kill('SIGKILL');
  throw error;
} finally {
  captured.stop();
  rmSync(dataHome, { recursive: true, force: true });
}
