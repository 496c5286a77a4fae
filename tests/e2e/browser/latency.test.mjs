// How long the page takes from a click to showing the answer, with a big rig: 500 fixtures
// over 20 universes. Prints the medians; the goal is well under 50 ms each, but the test fails
// only past a far looser bound so that a loaded CI machine does not flake it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { launchBrowser, openPage, startProgram } from './harness.mjs';

const ROUNDS = 6;
const BOUND_MS = 2000;
const UNIVERSES = 20;
const STRIPS_PER_UNIVERSE = 24; // 5 RGBW pixels each, then one dimmer: 25 fixtures a universe

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A rig file of the program's own making, grown to the big rig.
async function bigRig() {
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
  for (let u = 1; u <= UNIVERSES; u++) {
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

// Clicks the button reading `label` and measures, inside the page, the time until `selector`
// matches `count` elements and the page has drawn once more: {total, answer}, where answer is
// the command's round trip over the bridge.
function clickToShown(page, label, name, selector, count) {
  return page.evaluate(
    ([label, name, selector, count]) =>
      new Promise((done) => {
        const button = [...document.querySelectorAll('button')].find((b) => b.textContent === label);
        const shown = () => document.querySelectorAll(selector).length === count;
        const start = performance.now();
        const observer = new MutationObserver(() => {
          if (!shown()) return;
          observer.disconnect();
          requestAnimationFrame(() =>
            setTimeout(() => {
              const total = performance.now() - start;
              const trip = performance
                .getEntriesByType('resource')
                .findLast((e) => e.name.endsWith(`/ipc/${name}`) && e.startTime >= start);
              done({ total, answer: trip ? trip.responseEnd - trip.startTime : NaN });
            }, 0),
          );
        });
        observer.observe(document.body, { subtree: true, childList: true, attributes: true });
        button.click();
      }),
    [label, name, selector, count],
  );
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

describe('page latency', () => {
  test('chase on, stop, blackout and adding a dimmer with 500 fixtures', async () => {
    const app = await startProgram({ rig: await bigRig() });
    try {
      const { page, problems } = await openPage(browser.context, app);
      const rows = page.locator('.fixture-list .fixture-row');
      await rows.nth(499).waitFor();
      const times = { 'chase on': [], stop: [], blackout: [], 'add dimmer': [] };
      const measure = async (what, ...args) => times[what].push(await clickToShown(page, ...args));
      for (let round = 0; round < ROUNDS; round++) {
        await measure('chase on', 'White chase', 'source_set', '.chase-white.on', 1);
        await measure('stop', 'Stop', 'source_set', '.chase.on', 0);
        await measure('chase on', 'White chase', 'source_set', '.chase-white.on', 1);
        await measure('blackout', 'Blackout', 'blackout', '.chase.on', 0);
        const added = 500 + round + 1;
        await measure('add dimmer', '+ White dimmer', 'fixture_add', '.fixture-list .fixture-row', added);
      }
      const medians = Object.fromEntries(
        Object.entries(times).map(([what, samples]) => [
          what,
          {
            total: Math.round(median(samples.map((s) => s.total))),
            answer: Math.round(median(samples.map((s) => s.answer))),
          },
        ]),
      );
      console.log(`click to shown, median ms over ${ROUNDS}+ clicks: ${JSON.stringify(medians)}`);
      for (const [what, m] of Object.entries(medians)) assert.ok(m.total < BOUND_MS, `${what}: ${m.total} ms`);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});
