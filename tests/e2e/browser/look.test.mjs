// The look of the page: screenshots of every screen for people to compare (written to the
// artifacts folder, never kept in the repository) and the computed styles that matter most.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, screenshotPath, startProgram } from './harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Two strips and a dimmer, one strip crossing into universe 2 and overlapping the dimmer.
async function startWithRig() {
  const app = await startProgram();
  const add = async (dimmer, count) =>
    (await app.call('fixture_add', { dimmer, count })).body.project.fixtures.at(-1);
  const a = await add(false, 150);
  const b = await add(false, 30);
  const d = await add(true, null);
  await add(false, 8);
  await app.call('fixtures_patch', { ids: [a.id], universe: 1, address: 1 });
  await app.call('fixtures_patch', { ids: [b.id], universe: 2, address: 200 });
  await app.call('fixtures_patch', { ids: [d.id], universe: 2, address: 210 });
  return app;
}

const style = (locator, ...props) =>
  locator.evaluate((el, props) => {
    const cs = getComputedStyle(el);
    return Object.fromEntries(props.map((p) => [p, cs.getPropertyValue(p)]));
  }, props);

const columns = (locator) =>
  locator.evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);

describe('look and layout', () => {
  test('screens at 1280 × 820 and narrow, with the key styles', async () => {
    const app = await startWithRig();
    try {
      const { page, problems } = await openPage(browser.context, app, {
        viewport: { width: 1280, height: 820 },
      });
      await page.locator('.chan-block').first().waitFor();

      // Colours from the variables.
      assert.deepEqual(await style(page.locator('body'), 'background-color', 'margin-top'), {
        'background-color': 'rgb(15, 17, 21)',
        'margin-top': '0px',
      });
      assert.equal(
        (await style(page.locator('.topbar'), 'background-color'))['background-color'],
        'rgb(22, 26, 33)',
      );
      assert.equal(
        (await style(page.locator('aside.fixtures'), 'background-color'))['background-color'],
        'rgb(22, 26, 33)',
      );
      assert.deepEqual(
        await style(
          page.getByRole('button', { name: 'Help' }),
          'background-color',
          'border-top-color',
          'color',
        ),
        {
          'background-color': 'rgb(28, 33, 42)',
          'border-top-color': 'rgb(42, 48, 59)',
          color: 'rgb(231, 233, 238)',
        },
      );
      assert.equal(
        (await style(page.locator('.tab.active'), 'border-bottom-color'))['border-bottom-color'],
        'rgb(91, 140, 255)',
      );
      assert.equal(
        (await style(page.getByRole('button', { name: 'Blackout' }), 'color')).color,
        'rgb(255, 107, 107)',
      );
      assert.equal(
        (await style(page.locator('.topbar .output'), 'color')).color,
        'rgb(154, 161, 175)',
      );
      assert.equal(
        await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme),
        'dark',
      );

      // The grid: 704 × 320 inside a 1px border, cells of 22 × 20.
      const grid = page.locator('#universe-1 .chan-grid');
      assert.deepEqual(
        await style(grid, 'width', 'height', 'background-size', 'border-top-width', 'position'),
        {
          width: '704px',
          height: '320px',
          'background-size': '22px 20px, 22px 20px',
          'border-top-width': '1px',
          position: 'relative',
        },
      );
      const gridBox = await grid.boundingBox();
      assert.deepEqual([gridBox.width, gridBox.height], [706, 322]);
      assert.equal(
        (await style(page.locator('.chan-bad').first(), 'pointer-events'))['pointer-events'],
        'none',
      );

      // The body fills the window; the output panel sits at the foot of the fixtures column.
      const fixturesBox = await page.locator('aside.fixtures').boundingBox();
      assert.equal(Math.round(fixturesBox.y + fixturesBox.height), 820);
      const panelBox = await page.locator('.output-panel').boundingBox();
      assert.equal(Math.round(panelBox.y + panelBox.height), 820 - 12);
      assert.equal(fixturesBox.width, 240);
      await page.screenshot({ path: screenshotPath('patch-1280') });

      // A fixture selected, and a command error as a notice.
      await page.locator('.fixture-row').first().click();
      await page.route('**/ipc/blackout', (route) =>
        route.fulfill({
          status: 400,
          contentType: 'application/json',
          body: '"that fixture is no longer in the rig"',
        }),
      );
      await page.getByRole('button', { name: 'Blackout' }).click();
      const notice = page.locator('.notice.error').first();
      await notice.waitFor();
      assert.deepEqual(await style(notice, 'background-color', 'border-top-color'), {
        'background-color': 'rgb(42, 23, 23)',
        'border-top-color': 'rgb(107, 44, 44)',
      });
      const shiftedBox = await page.locator('aside.fixtures').boundingBox();
      assert.equal(
        Math.round(shiftedBox.y + shiftedBox.height),
        820,
        'the body still fills the window',
      );
      await page.screenshot({ path: screenshotPath('notice-1280') });
      await page.unroute('**/ipc/blackout');
      await notice.getByRole('button', { name: '×' }).click();

      // The Test tab with a chase running and held channels.
      await page.getByRole('button', { name: 'R G B W chase' }).click();
      await page.getByRole('button', { name: 'Test' }).click();
      await page.getByLabel('Command').fill('2/1 thru 2/20 @ 75');
      await page.getByLabel('Command').press('Enter');
      await page.locator('.tab .count').waitFor();
      await page.getByRole('button', { name: /Forward/ }).click();
      await page.locator('.check-address').waitFor();
      const testTab = page.locator('.test-tab');
      assert.equal(await columns(testTab), 3);
      assert.equal(
        (await style(page.locator('.card').first(), 'background-color'))['background-color'],
        'rgb(22, 26, 33)',
      );
      assert.equal(
        (await style(page.locator('.keys .word').first(), 'color')).color,
        'rgb(91, 140, 255)',
      );
      await page.screenshot({ path: screenshotPath('test-1280') });

      // The breakpoint: three columns at 1181 px, two at 1180 with the live output below.
      await page.setViewportSize({ width: 1181, height: 820 });
      assert.equal(await columns(testTab), 3);
      await page.setViewportSize({ width: 1180, height: 820 });
      assert.equal(await columns(testTab), 2);
      const checkBox = await page.locator('.card.check').boundingBox();
      const liveBox = await page.locator('.card.live').boundingBox();
      assert.ok(liveBox.y > checkBox.y + checkBox.height, 'the live output drops below the cards');
      await page.setViewportSize({ width: 900, height: 820 });
      await page.screenshot({ path: screenshotPath('test-900'), fullPage: true });
      await page.getByRole('button', { name: 'Fixtures & patch' }).click();
      await page.locator('.chan-block').first().waitFor();
      await page.screenshot({ path: screenshotPath('patch-900') });

      // The help over everything.
      await page.setViewportSize({ width: 1280, height: 820 });
      await page.keyboard.press('F1');
      const help = page.locator('.help');
      await help.locator('.help-version').getByText('Quillmark 0.1.1').waitFor();
      assert.equal((await style(page.locator('.help-backdrop'), 'z-index'))['z-index'], '100');
      assert.equal((await help.boundingBox()).width, 720);
      await page.screenshot({ path: screenshotPath('help-1280') });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });

  test('Blackout and Help keep their place and the first universe shows at every window width', async () => {
    const app = await startProgram();
    try {
      const output = {
        sacn: true,
        priority: 100,
        artnet: true,
        artnet_to: null,
        artnet_from_one: false,
      };
      assert.equal((await app.call('output_set', { output })).status, 200);
      const { page, problems } = await openPage(browser.context, app, {
        viewport: { width: 1280, height: 820 },
      });
      const bar = page.locator('header.topbar');
      const status = bar.locator('.output');
      await status.getByText('Not sending', { exact: true }).waitFor();
      // The bar's rows (by the middles of its parts), the two buttons' boxes, and how far the
      // status shows its text: up to where it is cut, in px from its left edge.
      const measure = () =>
        page.evaluate(() => {
          const header = document.querySelector('header.topbar');
          const box = (el) => {
            const r = el.getBoundingClientRect();
            return { x: r.x, y: r.y, width: r.width, height: r.height };
          };
          const middles = [
            header.querySelector('.brand'),
            header.querySelector('.chases'),
            header.querySelector('.speed'),
            ...header.querySelector('.topbar-end').children,
          ].map((el) => {
            const r = el.getBoundingClientRect();
            return r.y + r.height / 2;
          });
          const rows = [];
          for (const m of middles) if (!rows.some((r) => Math.abs(r - m) < 8)) rows.push(m);
          const [blackout, help] = [...header.querySelectorAll('.topbar-end button')];
          const output = header.querySelector('.output');
          const text = output.textContent;
          // Where the first universe number ends, and how much of the text the status shows.
          const number = /\d+/.exec(text);
          let numberEnd = null;
          if (number) {
            const range = document.createRange();
            range.setStart(output.firstChild, 0);
            range.setEnd(output.firstChild, number.index + number[0].length);
            numberEnd = range.getBoundingClientRect().right;
          }
          const cut = output.scrollWidth > output.clientWidth;
          const font = getComputedStyle(output).font;
          const ctx = document.createElement('canvas').getContext('2d');
          ctx.font = font;
          const shownEnd =
            output.getBoundingClientRect().right - (cut ? ctx.measureText('…').width : 0);
          return {
            rows: rows.length,
            bar: header.getBoundingClientRect().height,
            blackout: box(blackout),
            help: box(help),
            status: box(output),
            text,
            numberEnd,
            shownEnd,
          };
        });
      // The window allows 960 px and up; 900 px stands for a browser window narrower still.
      const widths = [900, 960, 1000, 1050, 1100, 1179, 1180, 1280];
      const rest = {};
      for (const width of widths) {
        await page.setViewportSize({ width, height: 820 });
        rest[width] = await measure();
      }

      // RGBW strips of 128 pixels a universe, each new one patched after the last.
      await app.call('source_set', { source: { type: 'chase', chase: 'white' } });
      let patched = 0;
      const seen = [];
      for (const count of [1, 8, 20, 40]) {
        const added = await app.call('fixture_add', {
          dimmer: false,
          count: 128 * (count - patched),
        });
        const id = added.body.project.fixtures.at(-1).id;
        assert.equal(
          (await app.call('fixtures_patch', { ids: [id], universe: patched + 1, address: 1 }))
            .status,
          200,
        );
        patched = count;
        const universes = Array.from({ length: count }, (_, i) => i + 1).join(', ');
        const text = `sACN + Art-Net: universe${count > 1 ? 's' : ''} ${universes}`;
        await page.setViewportSize({ width: 1280, height: 820 });
        await page.waitForFunction(
          (t) => document.querySelector('header.topbar .output').title.endsWith(t),
          text,
        );
        assert.equal(await status.getAttribute('title'), `Sent from this computer\n${text}`);
        for (const width of widths) {
          await page.setViewportSize({ width, height: 820 });
          // The text is picked once the bar has its new width.
          await page.evaluate(
            () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))),
          );
          const now = await measure();
          const at = `${count} universes at ${width} px`;
          seen.push(`${width}px ${count}u: ${now.rows} row(s), "${now.text}"`);
          assert.ok(now.rows <= 2, `${at}: ${now.rows} rows`);
          assert.equal(now.rows, rest[width].rows, `${at}: the rows do not change with the status`);
          assert.deepEqual(
            [now.blackout, now.help],
            [rest[width].blackout, rest[width].help],
            `${at}: Blackout and Help stay`,
          );
          assert.equal(
            Math.round(now.help.x + now.help.width),
            width - 12,
            `${at}: Help at the right end`,
          );
          assert.equal(
            Math.round(now.help.x - (now.blackout.x + now.blackout.width)),
            12,
            `${at}: Blackout beside Help`,
          );
          assert.ok(
            Math.abs(now.help.y - now.blackout.y) < 1,
            `${at}: one row for Blackout and Help`,
          );
          assert.ok(
            now.status.width > 0 && now.status.x + now.status.width <= now.blackout.x,
            `${at}: the status before Blackout`,
          );
          assert.ok(
            now.numberEnd !== null && now.numberEnd <= now.shownEnd + 0.5,
            `${at}: "${now.text}" shows its first universe`,
          );
          assert.ok(
            now.text.endsWith(universes) && now.text.includes(`universe${count > 1 ? 's' : ''} 1`),
            `${at}: "${now.text}"`,
          );
          if (count === 1 && width >= 1179) assert.equal(now.text, text, `${at}: the whole text`);
        }
      }
      console.log(seen.join('\n'));
      await page.setViewportSize({ width: 960, height: 600 });
      await page.screenshot({ path: screenshotPath('topbar-40-universes-960') });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});
