// Runs `quillmark --serve` with a fresh data folder and drives its bridge the way the page
// does: the first line's address, the page and its assets with their policy, the version
// command, refused requests, and SIGTERM ending the run with exit code 0.
//
//   node serve.mjs <path to quillmark>
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import assert from 'node:assert/strict';

const program = process.argv[2];
const dataHome = mkdtempSync(join(tmpdir(), 'quillmark-e2e-'));
const child = spawn(program, ['--serve'], {
  env: { ...process.env, XDG_DATA_HOME: dataHome },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));

function http(method, path, { port, headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, method, path, headers, setHost: !('Host' in headers) },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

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
  assert.ok(assets.some((a) => a.endsWith('.js')), 'the page names its script');
  assert.ok(assets.some((a) => a.endsWith('.css')), 'the page names its stylesheet');
  const policy = page.headers['content-security-policy'];
  assert.match(policy, /^default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' /);
  for (const asset of assets) {
    const res = await http('GET', asset, { port });
    assert.equal(res.status, 200, asset);
    assert.equal(res.headers['content-security-policy'], policy, asset);
    if (asset.endsWith('.js')) {
      assert.match(res.headers['content-type'], /^text\/javascript/);
      const hash = `'sha256-${createHash('sha256').update(res.body).digest('base64')}'`;
      assert.ok(policy.includes(`script-src 'self' ${hash}`), 'the policy allows the served script');
    } else {
      assert.match(res.headers['content-type'], /^text\/css/);
    }
  }

  // The shell's version command, as the page sends it.
  const command = (name, headers) => http('POST', '/ipc/' + encodeURIComponent(name), {
    port,
    headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': token, Origin: origin, ...headers },
    body: '{}',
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

  child.kill('SIGTERM');
  const { code, signal } = await exited;
  assert.equal(signal, null, 'the program ended by itself');
  assert.equal(code, 0);
  assert.deepEqual(readdirSync(dataHome), [], 'nothing is written at start');
  console.log('serve: ok');
} catch (error) {
  child.kill('SIGKILL');
  throw error;
} finally {
  rmSync(dataHome, { recursive: true, force: true });
}
