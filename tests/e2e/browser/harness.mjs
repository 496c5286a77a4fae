// Shared pieces of the browser tests: the program with a fresh data folder, one headless
// Chromium per test file, and small helpers for reading what the page and the rig file say.
//
// Environment: QM_PROGRAM (path to quillmark), QM_ARTIFACTS (folder for screenshots).
// The program sends sACN and Art-Net: these tests run only inside a private network
// namespace holding only lo (ctest is run through tools/in-netns).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

// Whether tshark is on this machine: the tests that read the wire need it.
export const hasTshark = (() => {
  try {
    execFileSync('tshark', ['--version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
})();

export const program = process.env.QM_PROGRAM;
export const artifacts = process.env.QM_ARTIFACTS || join(tmpdir(), 'quillmark-artifacts');

const stopping = [];

// Waits for every program a test stopped; each must have ended by itself with exit code 0.
export async function settleStops() {
  const results = await Promise.all(stopping.splice(0));
  return results.filter((r) => r.code !== 0 || r.signal !== null);
}

const FIRST_LINE = /^http:\/\/127\.0\.0\.1:(\d+)\/index\.html#token=([0-9a-f]{64})$/;

// Starts `quillmark --serve` with its own XDG_DATA_HOME (and `env` beside it); `rig` (an
// object) is stored as the saved rig first. Resolves once the page's address is printed.
export async function startProgram({ rig, env = {} } = {}) {
  if (!program) throw new Error('QM_PROGRAM names the program to test');
  const dataHome = mkdtempSync(join(tmpdir(), 'quillmark-browser-'));
  const rigDir = join(dataHome, 'com.quillmark.app');
  const rigPath = join(rigDir, 'rig.json');
  if (rig !== undefined) {
    mkdirSync(rigDir, { recursive: true });
    writeFileSync(rigPath, typeof rig === 'string' ? rig : JSON.stringify(rig, null, 2));
  }
  const child = spawn(program, ['--serve'], {
    env: { ...process.env, ...env, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal })),
  );
  const url = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', resolve);
    child.once('exit', () => reject(new Error('the program ended before printing its address')));
  });
  const match = FIRST_LINE.exec(url);
  if (!match) {
    child.kill('SIGKILL');
    throw new Error(`unexpected first line: ${url}`);
  }
  const origin = `http://127.0.0.1:${match[1]}`;
  return {
    url,
    origin,
    // One command over the bridge, as the page sends it: {status, body}.
    async call(name, args = {}) {
      const res = await fetch(`${origin}/ipc/${encodeURIComponent(name)}`, {
        method: 'POST',
        headers: {
          'Content-Type': 'application/json',
          'X-Quillmark-Token': match[2],
          Origin: origin,
        },
        body: JSON.stringify(args),
      });
      return { status: res.status, body: await res.json() };
    },
    rigPath,
    readRig: () => (existsSync(rigPath) ? JSON.parse(readFileSync(rigPath, 'utf8')) : null),
    // Ends the run as Ctrl+C would. The exit waits for the browser's idle connections to
    // close, so a test need not wait for it: `settleStops` (in the file's `after`) does.
    stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 30000);
      const done = exited.then((result) => {
        clearTimeout(timer);
        rmSync(dataHome, { recursive: true, force: true });
        return result;
      });
      stopping.push(done);
      return done;
    },
  };
}

// One browser per test file: a persistent context on a fresh profile folder.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'quillmark-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    viewport: { width: 1280, height: 820 },
  });
  return {
    context,
    async close() {
      await context.close();
      const unclean = await settleStops();
      if (unclean.length)
        throw new Error(`a program did not end cleanly: ${JSON.stringify(unclean)}`);
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens the program's page in a new tab and records console errors, page errors and policy
// violations. `routes` are [pattern, handler] pairs installed before the page loads.
export async function openPage(context, app, { routes = [], viewport } = {}) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  const problems = [];
  page.on('console', (msg) => {
    if (msg.type() !== 'error') return;
    // Chromium logs every refused command and its own icon request; the page handles those.
    const from = new URL(msg.location().url || app.url).pathname;
    if (
      msg.text().startsWith('Failed to load resource') &&
      (from.startsWith('/ipc/') || from === '/favicon.ico')
    ) {
      return;
    }
    problems.push(`console: ${msg.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      console.error(`policy violation: ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  for (const [pattern, handler] of routes) await page.route(pattern, handler);
  await page.goto(app.url);
  return { page, problems };
}

// Waits until `read` (which may be async) gives a value for which `ok` holds, polling the rig
// file or anything else; the last value is in the failure message.
export async function waitFor(read, ok, { timeout = 15000, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await read();
    if (ok(last)) return last;
    if (Date.now() > end)
      throw new Error(`timed out waiting for ${what}; last value: ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// An init script: records, inside the page, every command it sends: when it left, and when
// the page had read its answer (a command is in flight for the page until then; 0 before), and
// its status, on
// the clock of Date.now(). Read them with `page.evaluate(() => window.sentCommands)`.
export function recordCommands() {
  const now = () => performance.timeOrigin + performance.now();
  const fetch = window.fetch.bind(window);
  window.sentCommands = [];
  window.fetch = async (url, options) => {
    const path = new URL(url, location.href).pathname;
    if (!path.startsWith('/ipc/')) return fetch(url, options);
    const sent = { name: decodeURIComponent(path.slice(5)), start: now(), end: 0 };
    window.sentCommands.push(sent);
    let response;
    try {
      response = await fetch(url, options);
    } catch (reason) {
      sent.end = now();
      throw reason;
    }
    sent.status = response.status;
    // A dropped command's answer is its status alone: the page reads no body.
    if (response.status === 409) sent.end = now();
    for (const read of ['json', 'text', 'arrayBuffer']) {
      const original = response[read].bind(response);
      response[read] = async () => {
        try {
          return await original();
        } finally {
          sent.end = now();
        }
      };
    }
    return response;
  };
}

// Clicks the button reading `label` inside the page; the time of the click, on the clock of
// Date.now().
export function clickAt(page, label) {
  return page.evaluate((label) => {
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent === label);
    const at = performance.timeOrigin + performance.now();
    button.click();
    return at;
  }, label);
}

export function screenshotPath(name) {
  mkdirSync(artifacts, { recursive: true });
  return join(artifacts, `${name}.png`);
}

// Runs `action` and waits until the page has the answer of the command `name` it sends: the
// response is in and the page has drawn after it.
export async function answered(page, name, action) {
  const response = page.waitForResponse((r) => new URL(r.url()).pathname === `/ipc/${name}`);
  await action();
  await (await response).finished();
  await page.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))),
  );
}

// A big rig's strips per universe: 5 RGBW pixels each, then one dimmer: 25 fixtures a universe.
export const STRIPS_PER_UNIVERSE = 24;

// A rig file of the program's own making, grown to 25 fixtures in each of `universes`.
export async function bigRig(universes) {
  const maker = await startProgram();
  let rig;
  try {
    await maker.call('fixture_add', { dimmer: false, count: 5 });
    await maker.call('fixture_add', { dimmer: true, count: null });
    rig = maker.readRig();
  } finally {
    await maker.stop();
  }
  const [strip, dimmer] = rig.project.fixtures;
  const fixtures = [];
  for (let u = 1; u <= universes; u++) {
    for (let i = 0; i < STRIPS_PER_UNIVERSE; i++) {
      const n = (u - 1) * STRIPS_PER_UNIVERSE + i + 1;
      const patch = { controller: null, universe: u, address: 1 + 20 * i };
      fixtures.push({ ...strip, id: randomUUID(), name: `Strip ${n}`, patch });
    }
    const patch = { controller: null, universe: u, address: 1 + 20 * STRIPS_PER_UNIVERSE };
    fixtures.push({ ...dimmer, id: randomUUID(), name: `Dimmer ${u}`, patch });
  }
  rig.project.fixtures = fixtures;
  return rig;
}

// Keeps the answer of the first call of `name` from the page for `ms` milliseconds (or until
// `letGo` is called when `ms` is not given); `seen` tells whether that call went out.
export async function holdFirstAnswer(page, name, ms) {
  let letGo;
  const held = new Promise((r) => (letGo = r));
  const first = { seen: false, letGo };
  await page.route(`**/ipc/${name}`, async (route) => {
    if (first.seen) return route.continue();
    first.seen = true;
    const response = await route.fetch();
    if (ms !== undefined) await new Promise((r) => setTimeout(r, ms));
    else await held;
    await route.fulfill({ response });
  });
  return first;
}

// Keeps the first call of `name` from the page back from the program until `letGo` is called, so
// that its answer tells of what other clients did meanwhile; `seen` tells whether it went out.
export async function holdFirstCall(page, name) {
  let letGo;
  const held = new Promise((r) => (letGo = r));
  const first = { seen: false, letGo };
  await page.route(`**/ipc/${name}`, async (route) => {
    if (first.seen) return route.continue();
    first.seen = true;
    await held;
    await route.continue();
  });
  return first;
}

// A keypad line run with Enter and, at once, the next one typed over it (Ctrl+A) while the first
// is on its way: when the first one's answer comes, the field holds the whole next line; Enter on
// it holds 1/2 at 60 % (and 1/1 stays at 50 %), and with nothing typed after that Enter the field
// empties. The page is on the Test tab; `holdMs` keeps the first answer back that long.
export async function keypadTypeAhead(page, app, { holdMs } = {}) {
  const line = page.locator('.card.keypad').getByLabel('Command');
  if (holdMs !== undefined) await holdFirstAnswer(page, 'keypad_run', holdMs);
  await line.fill('1/1 @ 50');
  const first = page.waitForResponse((r) => new URL(r.url()).pathname === '/ipc/keypad_run');
  const sent = Date.now();
  let answerMs;
  first.then(() => (answerMs = Date.now() - sent));
  await line.press('Enter');
  // As quickly as a fast typist: the first answer comes while the next line is being typed.
  await page.keyboard.press('Control+A');
  await page.keyboard.type('1/2 @ 60', { delay: 50 });
  const typedMs = Date.now() - sent;
  await (await first).finished();
  await page.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))),
  );
  console.log(
    `keypad type-ahead: the first line answered ${answerMs} ms after Enter, ` +
      `the next typed over it by ${typedMs} ms`,
  );
  assert.equal(await line.inputValue(), '1/2 @ 60', 'the line typed ahead');
  await answered(page, 'keypad_run', () => line.press('Enter'));
  assert.deepEqual((await app.call('state')).body.held, [
    [1, 1, 128],
    [1, 2, 153],
  ]);
  assert.equal(await line.inputValue(), '', 'the line that ran');
  if (holdMs !== undefined) await page.unroute('**/ipc/keypad_run');
}

// How many answers of `name` the page has had so far, counted from now.
export function countAnswers(page, name) {
  let n = 0;
  page.on('requestfinished', (r) => {
    if (new URL(r.url()).pathname === `/ipc/${name}`) n++;
  });
  return () => n;
}

// Keypad lines typed straight on after Enter, each while the one before is on its way: Enter
// empties the line at once, so the keys that follow make a line of their own, and a line that
// did not run never comes back: its error names it. The page is on the Test tab; `holdMs` keeps
// the first answer of each case back that long.
export async function keypadLinesTypedOn(page, app, { holdMs } = {}) {
  const card = page.locator('.card.keypad');
  const line = card.getByLabel('Command');
  const answers = countAnswers(page, 'keypad_run');
  const drawn = () =>
    page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));
  const answered = async (n) => {
    await waitFor(answers, (seen) => seen >= n, { what: `${n} keypad answers` });
    await drawn();
  };
  const fresh = async () => {
    await app.call('keypad_clear');
    if (holdMs !== undefined) await holdFirstAnswer(page, 'keypad_run', holdMs);
    return answers();
  };
  const done = () => (holdMs !== undefined ? page.unroute('**/ipc/keypad_run') : undefined);
  const held = async () => (await app.call('state')).body.held;
  const refused = 'levels are 0–100 %, full or out';

  let from = await fresh();
  await line.fill('1/1 thru 1/5');
  await line.press('Enter');
  if (holdMs !== undefined) assert.equal(await line.inputValue(), '', 'emptied at Enter');
  await page.keyboard.type('2 @ 60', { delay: 50 });
  await line.press('Enter');
  await answered(from + 2);
  assert.deepEqual(await held(), [
    [1, 1, 255],
    [1, 2, 153],
    [1, 3, 255],
    [1, 4, 255],
    [1, 5, 255],
  ]);
  assert.equal(await line.inputValue(), '');
  assert.deepEqual((await card.locator('.history button').allInnerTexts()).slice(0, 2), [
    '2 @ 60',
    '1/1 thru 1/5',
  ]);
  await done();

  from = await fresh();
  await line.fill('1/1 @ 50');
  await line.press('Enter');
  for (const key of ['1', '/', '2', '@', '6', '0']) {
    await card.locator('.keys').getByRole('button', { name: key, exact: true }).click();
  }
  await answered(from + 1);
  assert.equal(await line.inputValue(), '1/2 @ 60', 'the pad line, the first answer in');
  await card.getByRole('button', { name: 'Enter', exact: true }).click();
  await answered(from + 2);
  assert.deepEqual(await held(), [
    [1, 1, 128],
    [1, 2, 153],
  ]);
  await done();

  // Refused with nothing typed after it: the line stays empty, and the error names the line.
  from = await fresh();
  await line.fill('2/5 @ 500');
  await line.press('Enter');
  await answered(from + 1);
  assert.equal(await line.inputValue(), '');
  await card.getByText(refused, { exact: true }).waitFor();
  await card.locator('.refused-line').getByText('2/5 @ 500', { exact: true }).waitFor();
  assert.match(await line.getAttribute('class'), /\bbad-input\b/);
  await done();

  // Refused with the next line typed after it: what was typed stays, and the error shows. The
  // refusal is held until the keys are in, as a refusal is quick at any rig size.
  await app.call('keypad_clear');
  from = answers();
  const refusal = await holdFirstAnswer(page, 'keypad_run');
  await line.fill('2/6 @ 500');
  await line.press('Enter');
  await page.keyboard.type('3/1', { delay: 50 });
  refusal.letGo();
  await answered(from + 1);
  assert.equal(await line.inputValue(), '3/1');
  await card.getByText(refused, { exact: true }).waitFor();
  await page.unroute('**/ipc/keypad_run');
  await app.call('keypad_clear');
}
