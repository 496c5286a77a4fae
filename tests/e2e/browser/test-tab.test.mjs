// The Test tab against the real program: the channel check by pixel and by channel, the
// keypad with its pad, history, errors and release, and the live output canvases.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  answered,
  bigRig,
  holdFirstAnswer,
  keypadTypeAhead,
  launchBrowser,
  openPage,
  startProgram,
  waitFor,
} from './harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A 10-pixel RGBW strip at 1/1 and a dimmer at 1/41.
async function startWithRig() {
  const app = await startProgram();
  const strip = (await app.call('fixture_add', { dimmer: false, count: 10 })).body.project
    .fixtures[0];
  const dimmer = (await app.call('fixture_add', { dimmer: true, count: null })).body.project
    .fixtures[1];
  await app.call('fixtures_patch', { ids: [strip.id, dimmer.id], universe: 1, address: 1 });
  return app;
}

async function openTestTab(app) {
  const opened = await openPage(browser.context, app);
  await opened.page.getByRole('button', { name: 'Test' }).click();
  await opened.page.locator('.test-tab').waitFor();
  return opened;
}

// The colour of each painted square of a fixture's canvas, as [r, g, b].
function squares(canvas) {
  return canvas.evaluate((el) => {
    const data = el.getContext('2d').getImageData(0, 0, el.width, el.height).data;
    const out = [];
    for (let y = 0; y < el.height; y += 12) {
      for (let x = 0; x < el.width; x += 12) {
        const i = (y * el.width + x + 4 * el.width + 4) * 4; // inside the square, away from its edge
        if (data[i + 3] !== 0) out.push([data[i], data[i + 1], data[i + 2]]);
      }
    }
    return out;
  });
}

describe('channel check card', () => {
  test('by pixel and by channel, forward and back, with the label and position shown', async () => {
    const app = await startWithRig();
    try {
      const { page, problems } = await openTestTab(app);
      const card = page.locator('.card.check');
      const now = card.locator('.check-now');
      await now.getByText('Not running. Press F or Forward to start.').waitFor();

      // Forward first only starts the check, at pixel 1.
      await card.getByRole('button', { name: /Forward/ }).click();
      await now.locator('.check-address').getByText('1/1', { exact: true }).waitFor();
      await now.getByText('Strip 1 pixel 1', { exact: true }).waitFor();
      await now.getByText('pixel 1 of 11', { exact: true }).waitFor();
      await card.getByRole('button', { name: 'Stop the check' }).waitFor();

      await page.keyboard.press('f');
      await now.getByText('Strip 1 pixel 2', { exact: true }).waitFor();
      assert.equal(await now.locator('.check-address').innerText(), '1/5');
      await card.getByRole('button', { name: /Back/ }).click();
      await now.getByText('pixel 1 of 11', { exact: true }).waitFor();
      // Back from the first wraps to the last patched pixel, the dimmer.
      await page.keyboard.press('r');
      await now.getByText('Dimmer 1', { exact: true }).waitFor();
      assert.equal(await now.locator('.check-address').innerText(), '1/41');
      await now.getByText('pixel 11 of 11', { exact: true }).waitFor();
      assert.equal(
        await card
          .locator('.check-options label', { hasText: 'Go to pixel' })
          .locator('input')
          .inputValue(),
        '11',
      );

      // By channel: the colour switch gives way to the address fields; out-of-range is held.
      await card.getByRole('button', { name: 'By channel' }).click();
      await card.getByLabel('Channel').waitFor();
      assert.equal(await card.locator('.colors').count(), 0);
      await card.getByLabel('Channel').fill('600');
      await card.getByLabel('Channel').press('Enter');
      await now.getByText('Nothing patched', { exact: true }).waitFor();
      assert.equal(await now.locator('.check-address').innerText(), '1/512');
      await card.getByRole('button', { name: /Forward/ }).click();
      await now.locator('.check-address').getByText('2/1', { exact: true }).waitFor();
      await waitFor(
        () => card.getByLabel('Universe').inputValue(),
        (v) => v === '2',
        { what: 'universe 2 shown' },
      );
      // Each change carries the whole check as the View has it: one answer before the next.
      await card.getByLabel('Universe').fill('1');
      await answered(page, 'check_set', () => card.getByLabel('Universe').press('Enter'));
      await card.getByLabel('Channel').fill('3');
      await answered(page, 'check_set', () => card.getByLabel('Channel').press('Enter'));
      await now.getByText('Strip 1 pixel 1 blue', { exact: true }).waitFor();
      assert.equal(await now.locator('.muted').count(), 0, 'no pixel count by channel');
      await page
        .locator('.topbar .output')
        .getByText('sACN: universe 1', { exact: true })
        .waitFor();

      await card.getByRole('button', { name: 'Stop the check' }).click();
      await now.getByText('Not running. Press F or Forward to start.').waitFor();
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});

describe('edits dropped by Blackout', () => {
  test('a Level % edit that Blackout drops shows the level the core holds', async () => {
    const app = await startWithRig();
    try {
      const { page, problems } = await openTestTab(app);
      const card = page.locator('.card.check');
      const level = card.locator('.check-options label', { hasText: 'Level %' }).locator('input');
      assert.equal(await level.inputValue(), '100');
      // A step's answer held back, so the edit waits behind it until Blackout drops it.
      const step = await holdFirstAnswer(page, 'check_step');
      await card.getByRole('button', { name: /Forward/ }).click();
      await waitFor(
        () => step.seen,
        (seen) => seen,
        { what: 'the step on its way' },
      );
      await level.fill('55');
      await level.press('Enter');
      await answered(page, 'blackout', async () => {
        await page.getByRole('button', { name: 'Blackout', exact: true }).click();
        step.letGo();
      });
      assert.equal((await app.call('state')).body.check.level, 100);
      assert.equal(await level.inputValue(), '100');
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});

describe('keypad card', () => {
  test('held counts, history, an error line and release', async () => {
    const app = await startWithRig();
    try {
      const { page, problems } = await openTestTab(app);
      const card = page.locator('.card.keypad');
      const line = card.getByLabel('Command');
      const release = card.locator('.card-head button');
      assert.equal(await release.innerText(), 'Release held');
      assert.ok(await release.isDisabled());
      await card.getByText('A bare channel is in universe 1.', { exact: false }).waitFor();

      // Built on the pad, then run with Enter.
      for (const key of ['1', '/', '1', 'Thru', '1', '/', '1', '0', '@']) {
        await card.locator('.keys').getByRole('button', { name: key, exact: true }).click();
      }
      assert.equal(await line.inputValue(), '1/1 thru 1/10 @ ');
      await line.press('End');
      await line.pressSequentially('full');
      await line.press('Enter');
      await page.locator('.tab .count').getByText('10 held', { exact: true }).waitFor();
      assert.equal(await release.innerText(), 'Release 10 held');
      assert.equal(await line.inputValue(), '');
      assert.deepEqual(await card.locator('.history button').allInnerTexts(), [
        '1/1 thru 1/10 @ full',
      ]);

      // A refused line empties the field as every run does, marks it and shows the core's words
      // with the line they refused; typing the next line leaves them in view.
      await line.fill('2/5 @ 500');
      await line.press('Enter');
      await card.getByText('levels are 0–100 %, full or out', { exact: true }).waitFor();
      assert.equal(
        await card.locator('.small-text').innerText(),
        "2/5 @ 500 didn't run: levels are 0–100 %, full or out",
      );
      assert.match(await line.getAttribute('class'), /\bbad-input\b/);
      assert.equal(await line.inputValue(), '');
      assert.equal(await page.locator('.notice').count(), 0, 'the page notice is not involved');
      await line.pressSequentially('2/5 @ 5');
      await card.getByText('levels are 0–100 %, full or out', { exact: true }).waitFor();

      // A level button rewrites the level; the keypad universe follows the last channel.
      await card.locator('.levels').getByRole('button', { name: '50', exact: true }).click();
      await page.locator('.tab .count').getByText('11 held', { exact: true }).waitFor();
      await card.getByText('A bare channel is in universe 2.', { exact: false }).waitFor();
      assert.deepEqual(await card.locator('.history button').allInnerTexts(), [
        '2/5 @ 50',
        '1/1 thru 1/10 @ full',
      ]);
      assert.equal(await line.getAttribute('class'), 'command');

      await release.click();
      await page.locator('.tab .count').waitFor({ state: 'detached' });
      assert.ok(await release.isDisabled());
      assert.equal((await app.call('state')).body.held.length, 0);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});

describe('keypad type-ahead', () => {
  test('500 fixtures, the first answer held 800 ms: the next line typed meanwhile stays whole', async () => {
    const app = await startProgram({ rig: await bigRig(20) });
    try {
      const { page, problems } = await openTestTab(app);
      await keypadTypeAhead(page, app, { holdMs: 800 });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});

describe('live output card', () => {
  test('paints the chase and the held dimmer, and stops asking when the tab closes', async () => {
    const app = await startWithRig();
    try {
      const previews = [];
      const polls = [];
      const { page, problems } = await openTestTab(app);
      page.on('request', (req) => {
        if (req.url().endsWith('/ipc/preview')) previews.push(req);
        if (req.url().endsWith('/ipc/output_status')) polls.push(req);
      });
      const live = page.locator('.card.live');
      const stripCanvas = live.locator('.live-fixture', { hasText: 'Strip 1' }).locator('canvas');
      const dimmerCanvas = live.locator('.live-fixture', { hasText: 'Dimmer 1' }).locator('canvas');
      assert.deepEqual(await stripCanvas.evaluate((c) => [c.width, c.height]), [120, 12]);
      assert.deepEqual(await dimmerCanvas.evaluate((c) => [c.width, c.height]), [12, 12]);

      // Nothing runs: every square unlit.
      const unlit = [27, 31, 39];
      await waitForSquares(stripCanvas, (s) => s.length === 10 && s.every((c) => same(c, unlit)));

      // The R G B W chase: red, green, blue and white on neighbouring pixels.
      await page.getByRole('button', { name: 'R G B W chase' }).click();
      const lit = await waitForSquares(stripCanvas, (s) =>
        [
          [255, 0, 0],
          [0, 255, 0],
          [0, 0, 255],
          [255, 255, 255],
        ].every((want) => s.some((c) => same(c, want))),
      );
      assert.equal(lit.length, 10);

      // The dimmer held at full on the keypad: one white square.
      const line = page.getByLabel('Command');
      await page.getByRole('button', { name: 'Stop', exact: true }).click();
      await line.fill('1/41 @ full');
      await line.press('Enter');
      await waitForSquares(dimmerCanvas, (s) => s.length === 1 && same(s[0], [255, 255, 255]));
      await waitForSquares(stripCanvas, (s) => s.every((c) => same(c, unlit)));

      // The loop keeps asking while the tab is open, and not once after it closes.
      await waitFor(
        () => previews.length,
        (n) => n >= 3,
        { what: 'preview requests' },
      );
      await page.getByRole('button', { name: 'Fixtures & patch' }).click();
      await live.waitFor({ state: 'detached' });
      const asked = previews.length;
      const polled = polls.length;
      await waitFor(
        () => polls.length,
        (n) => n >= polled + 3,
        { what: 'three status polls' },
      );
      // A request already on its way when the tab closed may still be counted.
      assert.ok(
        previews.length <= asked + 1,
        `${previews.length - asked} previews after the tab closed`,
      );
      const late = previews.length;
      await waitFor(
        () => polls.length,
        (n) => n >= polled + 6,
        { what: 'three more status polls' },
      );
      assert.equal(previews.length, late);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});

function same(a, b) {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

async function waitForSquares(canvas, ok, timeout = 15000) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await squares(canvas);
    if (ok(last)) return last;
    if (Date.now() > end)
      throw new Error(`canvas never matched; last squares: ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 30));
  }
}
