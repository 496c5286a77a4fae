// Commands reach the core in the order the user made them: quick drags, key presses and
// double-clicks on the speed slider, after which the core must hold the speed the slider was last
// set to and the page must show it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  answered,
  holdFirstAnswer,
  launchBrowser,
  openPage,
  startProgram,
  waitFor,
} from './harness.mjs';
import { sliderToSpeed, speedReadout } from '../../../ui/src/lib/speed.js';

const RUNS = 20;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A small fixed-seed generator, so a failing run can be replayed.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

// Counts the speed_set calls on their way, to know when the page has stopped sending.
function trackSpeedSets(page) {
  const seen = { started: 0, open: 0 };
  const isSpeedSet = (r) => new URL(r.url()).pathname === '/ipc/speed_set';
  page.on('request', (r) => {
    if (!isSpeedSet(r)) return;
    seen.started++;
    seen.open++;
  });
  const done = (r) => {
    if (isSpeedSet(r)) seen.open--;
  };
  page.on('requestfinished', done);
  page.on('requestfailed', done);
  return seen;
}

// One burst of user input on the slider: two to four quick drags, sometimes with arrow keys
// after them, mostly a double-click at the end (its releases and the double-click itself send
// three commands at once), with no pause for answers.
async function burst(page, { at, y }, next) {
  const x = () => at(next());
  const drags = 2 + Math.floor(next() * 3);
  for (let d = 0; d < drags; d++) {
    await page.mouse.move(x(), y);
    await page.mouse.down();
    for (let m = 0; m < 3; m++) await page.mouse.move(x(), y, { steps: 2 });
    await page.mouse.up();
    if (next() < 0.3) {
      for (let k = 0; k < 3; k++)
        await page.keyboard.press(next() < 0.5 ? 'ArrowLeft' : 'ArrowRight');
    }
  }
  if (next() < 0.8) await page.mouse.dblclick(x(), y);
}

// The top bar's speed slider, its readout, and where on the screen a fraction of its track is.
async function speedSlider(page) {
  const slider = page.locator('header.topbar .speed input[type=range]');
  const readout = page.locator('header.topbar .speed-value');
  await slider.waitFor();
  const box = await slider.boundingBox();
  return { slider, readout, y: box.y + box.height / 2, at: (f) => box.x + 4 + f * (box.width - 8) };
}

describe('command order', () => {
  test('after quick drags of the speed slider the core holds the last speed set', async () => {
    const app = await startProgram();
    try {
      const { page, problems } = await openPage(browser.context, app);
      const bar = await speedSlider(page);
      const { slider, readout } = bar;
      const seen = trackSpeedSets(page);
      // What the user set last: the slider's position at its latest move, or 1 by a double-click.
      await slider.evaluate((el) => {
        window.lastSet = null;
        el.addEventListener('input', () => (window.lastSet = { position: Number(el.value) }));
        el.addEventListener('dblclick', () => (window.lastSet = { speed: 1 }));
      });

      const next = random(20261216);
      const wrong = [];
      for (let run = 0; run < RUNS; run++) {
        await burst(page, bar, next);
        // Settled: nothing on its way and nothing new sent for a while.
        await waitFor(
          async () => {
            const before = seen.started;
            await new Promise((r) => setTimeout(r, 150));
            return seen.open === 0 && seen.started === before;
          },
          (quiet) => quiet,
          { what: 'the page to stop sending speed_set' },
        );
        const last = await page.evaluate(() => window.lastSet);
        const want = last.speed ?? sliderToSpeed(last.position);
        const core = (await app.call('state')).body.speed;
        // The page draws its last answer; give it a moment, then compare what it shows.
        const shown = await waitFor(
          () => readout.innerText(),
          (text) => text === speedReadout(core),
          { timeout: 2000, what: 'the readout to follow the core' },
        ).catch(() => readout.innerText());
        if (Math.abs(core - want) > 1e-6 || shown !== speedReadout(want)) {
          wrong.push({ run, want, core, shown });
        }
      }
      console.log(
        `speed order: ${RUNS - wrong.length} of ${RUNS} runs ended at the last speed set`,
      );
      assert.deepEqual(wrong, []);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });

  test('a drag begun before the previous answer is back still sends its own value', async () => {
    const app = await startProgram();
    try {
      const { page, problems } = await openPage(browser.context, app);
      const { slider, readout, y, at } = await speedSlider(page);
      // The first speed_set's answer waits until the second drag is under way.
      const first = await holdFirstAnswer(page, 'speed_set');

      await page.mouse.move(at(0.8), y);
      await page.mouse.down();
      await page.mouse.move(at(0.9), y, { steps: 2 });
      await page.mouse.up();
      await waitFor(
        () => first.seen,
        (seen) => seen,
        { what: 'the first speed_set' },
      );
      await page.mouse.down();
      await page.mouse.move(at(0.2), y, { steps: 2 });
      const want = sliderToSpeed(Number(await slider.inputValue()));
      await answered(page, 'speed_set', first.letGo);
      await page.mouse.up();
      await waitFor(
        async () => (await app.call('state')).body.speed,
        (s) => s === want,
        {
          timeout: 5000,
          what: `the core at ${want}`,
        },
      );
      await readout.getByText(speedReadout(want), { exact: true }).waitFor();
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });

  test('two output changes made before the first answer both reach the core', async () => {
    const app = await startProgram();
    try {
      const { page, problems } = await openPage(browser.context, app);
      const panel = page.locator('.output-panel');
      await panel.waitFor();
      const first = await holdFirstAnswer(page, 'output_set');
      await panel.getByText('sACN (multicast)', { exact: true }).click();
      await waitFor(
        () => first.seen,
        (seen) => seen,
        { what: 'the first output_set' },
      );
      await panel.getByText('Art-Net', { exact: true }).click();
      first.letGo();
      const output = async () => (await app.call('state')).body.output;
      await waitFor(output, (o) => o.sacn === false && o.artnet === true, {
        what: 'sACN off and Art-Net on',
      });
      await panel.getByLabel('Art-Net node address').waitFor();
      assert.equal(await panel.getByLabel('sACN priority').count(), 0);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});
