// The patch view against the real program: drag and drop with its preview, unpatching,
// "Patch all", overlaps and patch errors from a saved rig.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { bigRig, launchBrowser, openPage, startProgram, waitFor } from './harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const fixturesOf = (rig) => rig?.project?.fixtures ?? [];
const grid = (page, universe) => page.locator(`#universe-${universe} .chan-grid`);

// The middle of a channel's cell, in page coordinates.
async function cellPoint(page, universe, address) {
  const box = await grid(page, universe).boundingBox();
  const col = (address - 1) % 32;
  const row = Math.floor((address - 1) / 32);
  return { x: box.x + col * 22 + 11, y: box.y + row * 20 + 10 };
}

// A drag with the mouse, from the middle of `source` to `to`; `during` runs before the drop.
async function drag(page, source, to, during) {
  const from = await source.boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 6 });
  if (during) await during();
  await page.mouse.up();
}

async function boxOf(locator) {
  return locator.evaluate((el) => ({
    left: el.style.left,
    top: el.style.top,
    width: el.style.width,
    text: el.innerText,
  }));
}

describe('patch view', () => {
  test('a strip dragged onto a cell, to another universe and back to "Not patched"', async () => {
    const app = await startProgram();
    try {
      await app.call('fixture_add', { dimmer: false, count: 10 });
      const { page, problems } = await openPage(browser.context, app);
      const chip = page.locator('.unpatched .patch-chip');
      await chip.getByText('Strip 1').waitFor();
      assert.equal(await chip.locator('.muted').innerText(), '40 ch');

      // While dragging: the preview over channels 35–74 (two rows), before the drop.
      await drag(page, chip, await cellPoint(page, 1, 35), async () => {
        const previews = grid(page, 1).locator('.chan-preview');
        await previews.nth(1).waitFor();
        assert.deepEqual(await boxOf(previews.nth(0)), {
          left: '44px',
          top: '20px',
          width: '660px',
          text: '35',
        });
        assert.deepEqual(await boxOf(previews.nth(1)), {
          left: '0px',
          top: '40px',
          width: '220px',
          text: '',
        });
        assert.equal(
          await grid(page, 1).locator('.chan-block').count(),
          0,
          'nothing is patched before the drop',
        );
      });
      const blocks = grid(page, 1).locator('.chan-block');
      await blocks.first().waitFor();
      assert.equal(await grid(page, 1).locator('.chan-preview').count(), 0);
      assert.equal(await blocks.first().getAttribute('title'), 'Strip 1: 35–74');
      assert.equal(await blocks.first().innerText(), '35 Strip 1');
      assert.equal(
        await page.locator('#universe-1 .universe-head .muted').innerText(),
        '40 of 512 channels',
      );
      await page.locator('.fixture-row').getByText('1/35').waitFor();
      await page.getByText('Everything is patched. Drag a fixture here to unpatch it.').waitFor();
      let rig = await waitFor(app.readRig, (r) => fixturesOf(r)[0]?.patch?.address === 35, {
        what: 'patch 1/35',
      });
      assert.deepEqual(fixturesOf(rig)[0].patch, { controller: null, universe: 1, address: 35 });

      // Its second block dragged to universe 2, channel 1.
      await drag(page, blocks.nth(1), await cellPoint(page, 2, 1));
      await grid(page, 2).locator('.chan-block').first().waitFor();
      rig = await waitFor(app.readRig, (r) => fixturesOf(r)[0]?.patch?.universe === 2, {
        what: 'patch 2/1',
      });
      assert.deepEqual(fixturesOf(rig)[0].patch, { controller: null, universe: 2, address: 1 });
      assert.equal(await grid(page, 1).locator('.chan-block').count(), 0);
      // Universe 3 is the next one and is shown empty.
      await page.locator('#universe-3').waitFor();

      // Back to "Not patched": the area is marked while a drop there would unpatch.
      const area = page.locator('.unpatched');
      const areaBox = await area.boundingBox();
      await drag(
        page,
        grid(page, 2).locator('.chan-block').first(),
        {
          x: areaBox.x + areaBox.width / 2,
          y: areaBox.y + areaBox.height / 2,
        },
        async () => {
          await page.locator('.unpatched.drop-ok').waitFor();
        },
      );
      await chip.getByText('Strip 1').waitFor();
      await waitFor(app.readRig, (r) => fixturesOf(r)[0]?.patch === null, { what: 'unpatched' });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });

  test('the preview carries on into the next universe and "Patch all" places fixtures in turn', async () => {
    const app = await startProgram();
    try {
      await app.call('fixture_add', { dimmer: false, count: 60 });
      await app.call('fixture_add', { dimmer: false, count: 60 });
      await app.call('fixture_add', { dimmer: true, count: null });
      const { page, problems } = await openPage(browser.context, app);
      const chips = page.locator('.unpatched .patch-chip');
      await chips.nth(2).waitFor();

      // A 60-pixel RGBW strip over 1/400: 28 pixels to 511 (four rows), the rest from 2/1.
      await drag(page, chips.first(), await cellPoint(page, 1, 400), async () => {
        await page.getByText('Carries on into universe 2', { exact: true }).waitFor();
        const previews = grid(page, 1).locator('.chan-preview');
        assert.equal(await previews.first().innerText(), '400');
        // Only universe 1 has a box yet: the part carried into universe 2 is not drawn.
        assert.equal(await previews.count(), 4);
        assert.equal(await page.locator('.chan-preview').count(), 4);
      });
      await grid(page, 2).locator('.chan-block').first().waitFor();
      assert.equal(await page.locator('.patch-hint').count(), 0);
      await waitFor(app.readRig, (r) => fixturesOf(r)[0]?.patch?.address === 400, {
        what: 'strip 1 at 1/400',
      });

      // Patch all from 2/300: strip 2 fills 300–511 and carries 7 pixels on; the dimmer follows.
      const form = page.locator('.patch-rest');
      await form.getByRole('button', { name: 'Patch all 2 there' }).waitFor();
      const [universe, channel] = [form.locator('input').nth(0), form.locator('input').nth(1)];
      assert.equal(
        await universe.inputValue(),
        '3',
        'the default is the universe after the last used',
      );
      await universe.fill('2');
      await channel.fill('300');
      await form.getByRole('button', { name: 'Patch all 2 there' }).click();
      const rig = await waitFor(app.readRig, (r) => fixturesOf(r).every((f) => f.patch), {
        what: 'all patched',
      });
      assert.deepEqual(
        fixturesOf(rig).map((f) => [f.patch.universe, f.patch.address]),
        [
          [1, 400],
          [2, 300],
          [3, 29],
        ],
      );
      await grid(page, 3).locator('.chan-block[title="Dimmer 1: 29–29"]').waitFor();
      assert.equal(
        await page.locator('#universe-3 .universe-head .muted').innerText(),
        '29 of 512 channels',
      );
      assert.equal(await page.locator('.patch-rest').count(), 0);

      // A universe typed and added at once: shown, scrolled to, and hidden again with its ×.
      const toAdd = page.getByLabel('Universe number');
      await toAdd.fill('7');
      await page.getByRole('button', { name: 'Add universe' }).click();
      const added = page.locator('#universe-7');
      await added.waitFor();
      assert.equal(await toAdd.inputValue(), '');
      await waitFor(
        () =>
          added.evaluate((el) => {
            const box = el.getBoundingClientRect();
            return box.top >= 0 && box.bottom <= window.innerHeight;
          }),
        (inView) => inView,
        { what: 'universe 7 scrolled into view' },
      );
      await added.getByRole('button', { name: '×' }).click();
      await added.waitFor({ state: 'detached' });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });

  test('overlapping channels are hatched and a saved bad start is listed in the page wording', async () => {
    // A rig file written by the program itself, then given a start that cannot be placed.
    const maker = await startProgram();
    let saved;
    try {
      const strip = (await maker.call('fixture_add', { dimmer: false, count: 10 })).body.project
        .fixtures[0];
      const dimmer = (await maker.call('fixture_add', { dimmer: true, count: null })).body.project
        .fixtures[1];
      await maker.call('fixture_add', { dimmer: false, count: 5 });
      await maker.call('fixtures_patch', { ids: [strip.id], universe: 1, address: 1 });
      await maker.call('fixtures_patch', { ids: [dimmer.id], universe: 1, address: 20 });
      saved = maker.readRig();
    } finally {
      await maker.stop();
    }
    saved.project.fixtures[2].patch = { controller: null, universe: 1, address: 600 };

    const app = await startProgram({ rig: saved });
    try {
      const { page, problems } = await openPage(browser.context, app);
      const marks = grid(page, 1).locator('.chan-bad');
      await marks.first().waitFor();
      assert.equal(await marks.count(), 1);
      assert.deepEqual(await boxOf(marks.first()), {
        left: '418px',
        top: '0px',
        width: '22px',
        text: '',
      });
      assert.equal(
        await page.locator('#universe-1 .universe-head .muted').innerText(),
        '41 of 512 channels',
      );
      // The dimmer's block stays reachable under the hatching.
      assert.equal(
        await marks.first().evaluate((el) => getComputedStyle(el).pointerEvents),
        'none',
      );

      const errors = page.locator('.patch-side .notice.error li');
      assert.deepEqual(await errors.allInnerTexts(), ['Strip 2: 1/600 is not a valid start']);
      // Patched but placed nowhere: no chip and no block for it, its start in the sidebar.
      assert.equal(await page.locator('.unpatched .patch-chip').count(), 0);
      await page.locator('.fixture-row').getByText('1/600').waitFor();
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });

  test('a big rig: only what is in view is in the page, and scrolling, selecting, dragging and Tab work as with all of it', async () => {
    // 40 universes of 24 five-pixel strips (20 channels each) and a dimmer at channel 481. The
    // first one's name, in emoji and CJK, falls back on fonts whose lines are taller than the
    // Latin one's (the CJK font is one tools/setup installs).
    const rig = await bigRig(40);
    rig.project.fixtures[0].name = '🎉 舞台灯 1';
    const app = await startProgram({ rig });
    try {
      const { page, problems } = await openPage(browser.context, app);
      const rows = page.locator('.fixture-list .fixture-row');
      await rows.first().waitFor();
      const counts = () =>
        page.evaluate(() => ({
          rows: document.querySelectorAll('.fixture-row').length,
          grids: document.querySelectorAll('.patch-universe').length,
          elements: document.getElementsByTagName('*').length,
        }));
      const few = await counts();
      assert.ok(few.rows < 120 && few.grids < 12 && few.elements < 2500, JSON.stringify(few));

      // Every row and grid sits where it would with all of them there: the first one's height,
      // then n − 1 pitches of the others (measured on the second and third, whose text is Latin).
      const place = (list, scroller, item, index, name) =>
        page.evaluate(
          async ([list, scroller, item, index, name]) => {
            const l = document.querySelector(list);
            const s = document.querySelector(scroller);
            const drawn = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
            const items = () => [...l.querySelectorAll(`:scope > ${item}`)];
            // From the top, where the first three are drawn one after another.
            s.scrollTop = 0;
            await drawn();
            const top = (i) => items()[i].getBoundingClientRect().top;
            const pitch = top(2) - top(1);
            const full = top(1) - top(0) + (index - 1) * pitch;
            const top0 = top(0);
            s.scrollTop = full;
            await drawn();
            const el = items().find((e) => e.textContent.includes(name));
            return el ? el.getBoundingClientRect().top + s.scrollTop - top0 - full : 'not there';
          },
          [list, scroller, item, index, name],
        );
      const off = async (...args) => {
        const by = await place(...args);
        assert.ok(Math.abs(by) < 1.5, `${args[4]} is ${by} px off`);
      };
      await off('.fixture-list', 'aside.fixtures', '.fixture-row', 700, 'Strip 673');
      await off('.fixture-list', 'aside.fixtures', '.fixture-row', 999, 'Dimmer 40');
      await off('.patch-main', '.patch-main', '.patch-universe', 29, 'Universe 30');
      const far = await counts();
      assert.ok(far.rows < 120 && far.grids < 12, JSON.stringify(far));

      // The last row, scrolled to, is selected by a click.
      await page.locator('aside.fixtures').evaluate((el) => (el.scrollTop = el.scrollHeight));
      const last = rows.filter({ hasText: 'Dimmer 40' });
      await last.click();
      assert.match(await last.getAttribute('class'), /\bselected\b/);
      await page
        .locator('.fixture-props')
        .getByRole('button', { name: 'Delete Dimmer 40' })
        .waitFor();

      // A dimmer's block in universe 30 dropped on universe 31.
      await page.locator('#universe-31').scrollIntoViewIfNeeded();
      const block = page.locator('#universe-30 .chan-block', { hasText: 'Dimmer 30' });
      await drag(page, block, await cellPoint(page, 31, 505));
      const moved = await waitFor(
        () => fixturesOf(app.readRig()).find((f) => f.name === 'Dimmer 30')?.patch,
        (p) => p?.universe === 31,
        { what: 'the dimmer moved' },
      );
      assert.deepEqual(moved, { controller: null, universe: 31, address: 505 });

      // Tab walks the rows one by one past the ones drawn at first (the 61st row is Strip 59, after
      // two dimmers), and Shift+Tab walks back.
      await page.locator('aside.fixtures').evaluate((el) => (el.scrollTop = 0));
      await rows.first().focus();
      for (let k = 0; k < 60; k++) await page.keyboard.press('Tab');
      assert.equal(
        await page.evaluate(() => document.activeElement.querySelector('.grow')?.textContent),
        'Strip 59',
      );
      for (let k = 0; k < 5; k++) await page.keyboard.press('Shift+Tab');
      assert.equal(
        await page.evaluate(() => document.activeElement.querySelector('.grow')?.textContent),
        'Strip 54',
      );
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});
