// How long the page takes from a real click to the next painted frame that shows its outcome,
// with big rigs: 500 fixtures over 20 universes and 5,000 over 200. Measured from the pointer
// event's own time stamp, which the browser takes before the page sees the event, so time spent
// in the browser before any page script runs counts too. Prints the medians; the goal is under
// 50 ms at 500 fixtures and under 100 ms at 5,000 on a quiet machine, but the test fails only
// past a far looser bound so that a loaded CI machine does not flake it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { bigRig, launchBrowser, openPage, startProgram, STRIPS_PER_UNIVERSE } from './harness.mjs';

const ROUNDS = 6;
const BOUND_MS = 2000;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Clicks `target` (a locator) with the mouse and resolves, once `shown` (run in the page) holds
// and the page has drawn once more, to {total, send, answer, show}: ms from the pointer-down
// event's time stamp, and of that until the command `name` went out, its round trip over the
// bridge, and from its answer to the drawn frame (NaN when no command was sent).
async function clickToShown(page, target, name, shown) {
  const box = await target.boundingBox();
  // Armed first, so the pointer-down cannot come before the listener.
  await page.evaluate(
    ([name, shown]) => {
      const holds = new Function(`return (${shown})();`);
      window.qmMeasure = new Promise((resolve) => {
        let down = null;
        const painted = () =>
          requestAnimationFrame(() =>
            setTimeout(() => {
              const trip = performance
                .getEntriesByType('resource')
                .findLast((e) => name && e.name.endsWith(`/ipc/${name}`) && e.startTime >= down);
              const now = performance.now();
              resolve({
                total: now - down,
                send: trip ? trip.startTime - down : NaN,
                answer: trip ? trip.responseEnd - trip.startTime : NaN,
                show: trip ? now - trip.responseEnd : NaN,
              });
            }, 0),
          );
        const observer = new MutationObserver(() => {
          if (down === null || !holds()) return;
          observer.disconnect();
          painted();
        });
        window.addEventListener(
          'pointerdown',
          (e) => {
            down = e.timeStamp;
            observer.observe(document.body, {
              subtree: true,
              childList: true,
              attributes: true,
              characterData: true,
            });
          },
          { capture: true, once: true },
        );
      });
    },
    [name, shown.toString()],
  );
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  return page.evaluate(() => window.qmMeasure);
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

async function measureRig(universes) {
  const fixtures = universes * (STRIPS_PER_UNIVERSE + 1);
  const app = await startProgram({ rig: await bigRig(universes) });
  try {
    const { page, problems } = await openPage(browser.context, app);
    await page.locator('.fixture-list .fixture-row').first().waitFor();
    const button = (label) => page.getByRole('button', { name: label, exact: true });
    const times = { 'chase on': [], stop: [], blackout: [], 'add dimmer': [], 'select row': [] };
    const measure = async (what, ...args) => times[what].push(await clickToShown(page, ...args));
    for (let round = 0; round < ROUNDS; round++) {
      await measure(
        'chase on',
        button('White chase'),
        'source_set',
        () => !!document.querySelector('.chase-white.on'),
      );
      await measure(
        'stop',
        button('Stop'),
        'source_set',
        () => !document.querySelector('.chase.on'),
      );
      await measure(
        'chase on',
        button('White chase'),
        'source_set',
        () => !!document.querySelector('.chase-white.on'),
      );
      await measure(
        'blackout',
        button('Blackout'),
        'blackout',
        () => !document.querySelector('.chase.on'),
      );
      // The new dimmer is selected: its properties replace those of the row selected before.
      const before = await page
        .locator('.fixture-props .danger')
        .textContent()
        .catch(() => null);
      await page.evaluate((t) => (window.qmBefore = t), before);
      await measure('add dimmer', button('+ White dimmer'), 'fixture_add', () => {
        const shown = document.querySelector('.fixture-props .danger')?.textContent;
        return !!shown && shown !== window.qmBefore && shown.startsWith('Delete Dimmer');
      });
      // A row not selected yet, so the click selects it.
      const row = page.locator('.fixture-list .fixture-row').nth(2 + round);
      await row.evaluate((el) => el.setAttribute('data-target', ''));
      await measure('select row', row, null, () =>
        document.querySelector('.fixture-row[data-target]')?.classList.contains('selected'),
      );
      await row.evaluate((el) => el.removeAttribute('data-target'));
    }
    const medians = Object.fromEntries(
      Object.entries(times).map(([what, samples]) => [
        what,
        Object.fromEntries(
          ['total', 'send', 'answer', 'show'].map((k) => [
            k,
            Math.round(median(samples.map((s) => s[k]))),
          ]),
        ),
      ]),
    );
    const elements = await page.evaluate(() => document.getElementsByTagName('*').length);
    console.log(
      `${fixtures} fixtures over ${universes} universes, ${elements} elements in the page; ` +
        `pointer-down to painted, median ms over ${ROUNDS}+ clicks: ${JSON.stringify(medians)}`,
    );
    for (const [what, m] of Object.entries(medians))
      assert.ok(m.total < BOUND_MS, `${what}: ${m.total} ms`);
    assert.deepEqual(problems, []);
    await page.close();
  } finally {
    app.stop();
  }
}

describe('page latency', () => {
  test('chase on, stop, blackout, adding a dimmer and selecting a row with 500 fixtures', () =>
    measureRig(20));
  test('the same with 5,000 fixtures over 200 universes', () => measureRig(200));
});
