import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)));

// The program embeds exactly these files, so the build must not split, inline or rename.
test('the page builds to one index.html, one script and one stylesheet', async () => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmark-page-'));
  try {
    await build({ root, logLevel: 'silent', build: { outDir: out, emptyOutDir: true } });
    const assets = fs.readdirSync(path.join(out, 'assets')).sort();
    assert.deepEqual(fs.readdirSync(out).sort(), ['assets', 'index.html']);
    assert.equal(assets.length, 2, assets.join(', '));
    // By extension: the names sort by their content hashes.
    const css = assets.find((name) => name.endsWith('.css'));
    const js = assets.find((name) => name.endsWith('.js'));
    assert.match(css ?? '', /^index-[\w-]+\.css$/);
    assert.match(js ?? '', /^index-[\w-]+\.js$/);

    const html = fs.readFileSync(path.join(out, 'index.html'), 'utf8');
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    assert.equal(scripts.length, 1);
    assert.match(scripts[0][1], new RegExp(`type="module"[^>]*src="/assets/${js}"`));
    assert.equal(scripts[0][2].trim(), '', 'no inline script');
    assert.ok(!/<style\b/.test(html) && !/\sstyle=/.test(html), 'no inline style');
    assert.equal([...html.matchAll(/<link\b[^>]*rel="stylesheet"/g)].length, 1);
    assert.ok(html.includes(`href="/assets/${css}"`));
    assert.ok(html.indexOf(js) < html.indexOf(css), 'script before stylesheet');
    assert.match(html, /<div id="root"><\/div>/);
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
});
