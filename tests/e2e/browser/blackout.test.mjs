// Blackout acts at once, whatever the page has queued: with 5,000 fixtures over 200 universes,
// after F has been held for two seconds, and when a chase start waits behind a slow edit.
// Packets are read with tshark on lo, whose capture times are on the same clock as the page's.
// On the same rig: the check stops on the keyup, a keypad line typed ahead stays whole, and
// keypad lines typed straight on after Enter run as typed.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { captureSacn, timedSacnPacket } from '../capture.mjs';
import {
  bigRig,
  clickAt as clickButton,
  keypadLinesTypedOn,
  keypadTypeAhead,
  launchBrowser,
  openPage,
  recordCommands,
  startProgram,
  waitFor,
  hasTshark,
} from './harness.mjs';

const UNIVERSES = 200;
const BOUND_MS = 100;
// The streams' end waits on the core and the output thread of a machine that may be busy with
// other tests: the goal is BOUND_MS and is printed; the test fails only past this.
const LOADED_BOUND_MS = 1000;

let browser;
let captured;
let app;
let page;
let problems;

const sentCommands = () => page.evaluate(() => window.sentCommands);
const clickAt = (label) => clickButton(page, label);

const packets = () => captured.seen.map(timedSacnPacket).filter(Boolean);
// Commands that go at once, beside the queue: none of them holds Blackout back.
const polls = new Set(['output_status', 'preview', 'update_check']);

describe('blackout under load', { skip: !hasTshark && 'needs tshark' }, () => {
  before(async () => {
    captured = await captureSacn({ times: true });
    browser = await launchBrowser();
    await browser.context.addInitScript(recordCommands);
    app = await startProgram({ rig: await bigRig(UNIVERSES) });
    ({ page, problems } = await openPage(browser.context, app));
    await page.locator('header.topbar').waitFor({ timeout: 60000 });
  });
  after(async () => {
    app?.stop();
    await browser?.close();
    captured?.stop();
  });

  test('after F is held for two seconds Blackout goes next and the streams end at once', async () => {
    await page.getByRole('button', { name: 'Test' }).click();
    await page.locator('.test-tab').waitFor();
    // Held down for two seconds of the page's time: the first press, then a repeat every 33 ms,
    // as the system sends them, however busy the page is. Resolves to the time of the keyup.
    const released = await page.evaluate(
      () =>
        new Promise((done) => {
          const end = performance.now() + 2000;
          let n = 0;
          const press = () => {
            window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', repeat: n++ > 0 }));
            if (performance.now() < end) setTimeout(press, 33);
            else {
              window.dispatchEvent(new KeyboardEvent('keyup', { key: 'f' }));
              done(performance.timeOrigin + performance.now());
            }
          };
          press();
        }),
    );
    const live = new Set(
      packets()
        .filter((p) => !p.terminated)
        .map((p) => p.universe),
    );
    assert.equal(live.size, UNIVERSES, 'the check was sending every universe');
    // The step in flight at the keyup is answered; the one its repeats left waiting never goes.
    // A step that went out when that answer came would be on the list before it ends.
    const stepsEnded = (s) => s.filter((c) => c.name === 'check_step').every((c) => c.end > 0);
    await waitFor(sentCommands, stepsEnded, { what: 'the step in flight answered' });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    const late = (await sentCommands()).filter(
      (c) => c.name === 'check_step' && c.start > released,
    );
    assert.deepEqual(late, [], 'no check_step after the keyup');

    const clicked = await clickAt('Blackout');
    const view = await waitFor(
      () => app.call('state'),
      (r) => r.body.source.type === 'off',
      { what: 'the source off' },
    );
    assert.deepEqual(view.body.held, []);
    const sent = await waitFor(
      sentCommands,
      (s) => s.some((c) => c.name === 'blackout' && c.end > c.start),
      {
        what: 'the blackout answer',
      },
    );
    const blackout = sent.find((c) => c.name === 'blackout');
    // The one command that may go first: the one in flight at the click.
    const inFlight = sent.filter((c) => !polls.has(c.name) && c.start < clicked && c.end > clicked);
    assert.ok(inFlight.length <= 1, `in flight at the click: ${JSON.stringify(inFlight)}`);
    const free = Math.max(clicked, ...inFlight.map((c) => c.end));
    const steps = sent.filter((c) => c.name === 'check_step');
    assert.deepEqual(
      steps.filter((c) => c.start >= blackout.start),
      [],
      'no check_step after Blackout',
    );

    await captured.catchUp();
    const ends = [];
    for (let u = 1; u <= UNIVERSES; u++) {
      const end = packets().find(
        (p) => p.universe === u && p.terminated && p.at >= blackout.start - 5,
      );
      assert.ok(end, `universe ${u} was ended`);
      ends.push(end.at);
    }
    const leftMs = blackout.start - free;
    const endedMs = Math.max(...ends) - blackout.start;
    console.log(
      `blackout: ${steps.length} check_steps sent while F was held; blackout left ${leftMs.toFixed(0)} ms after ` +
        `the click${inFlight.length ? ' and the answer in flight' : ''} (${(blackout.start - clicked).toFixed(0)} ms after ` +
        `the click); every stream ended ${endedMs.toFixed(0)} ms after it left`,
    );
    assert.ok(leftMs < BOUND_MS, `blackout left ${leftMs.toFixed(0)} ms after the click`);
    assert.ok(
      endedMs < LOADED_BOUND_MS,
      `the streams ended ${endedMs.toFixed(0)} ms after blackout left`,
    );
  });

  test('a chase start waiting behind a slow edit never starts after Blackout', async () => {
    // The edit's answer is held back: for the page it is still on its way.
    let letGo;
    const held = new Promise((r) => (letGo = r));
    let edits = 0;
    await page.route('**/ipc/speed_set', async (route) => {
      edits++;
      const response = await route.fetch();
      await held;
      await route.fulfill({ response });
    });
    const requested = [];
    page.on('request', (r) => requested.push(new URL(r.url()).pathname.slice(5)));
    const since = Date.now();
    const slider = page.locator('header.topbar .speed input[type=range]');
    await slider.focus();
    await page.keyboard.press('ArrowRight');
    await waitFor(
      () => edits,
      (n) => n === 1,
      { what: 'the edit on its way' },
    );
    await clickAt('White chase');
    await clickAt('Blackout');
    letGo();
    await waitFor(
      () => requested,
      (r) => r.includes('blackout'),
      { what: 'blackout sent' },
    );
    await waitFor(
      () => app.call('state'),
      (r) => r.body.speed > 1,
      { what: 'the speed edit' },
    );
    // Long enough for anything still queued to go out.
    await page.evaluate(() => new Promise((r) => setTimeout(r, 500)));
    assert.deepEqual(
      requested.filter((n) => n === 'source_set'),
      [],
      'the chase was never sent',
    );
    assert.deepEqual((await app.call('state')).body.source, { type: 'off' });
    await captured.catchUp();
    assert.deepEqual(
      packets().filter((p) => p.at > since && !p.terminated),
      [],
      'nothing lit',
    );
    assert.equal(await page.locator('.chase.on').count(), 0);
    assert.deepEqual(problems, []);
  });

  test('a keypad line typed while the one before is on its way stays whole', async () => {
    await page.getByRole('button', { name: 'Test' }).click();
    await page.locator('.test-tab').waitFor();
    await keypadTypeAhead(page, app);
    assert.deepEqual(problems, []);
  });

  test('keypad lines typed straight on after Enter run as typed', async () => {
    await keypadLinesTypedOn(page, app);
    assert.deepEqual(problems, []);
  });
});
