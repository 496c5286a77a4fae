// The fixtures sidebar, the top bar, the output panel, the help and the update notices against
// the real program, checked on the page and in the saved rig file.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  answered,
  launchBrowser,
  openPage,
  screenshotPath,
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

const fixturesOf = (rig) => rig?.project?.fixtures ?? [];

// A program whose rig already holds one 10-pixel strip patched at 1/1.
async function startWithPatchedStrip() {
  const app = await startProgram();
  const added = await app.call('fixture_add', { dimmer: false, count: 10 });
  assert.equal(added.status, 200);
  const id = added.body.project.fixtures[0].id;
  const patched = await app.call('fixtures_patch', { ids: [id], universe: 1, address: 1 });
  assert.equal(patched.status, 200);
  return app;
}

describe('fixtures sidebar', () => {
  test('adds, lists, edits and deletes fixtures, and the rig file follows', async () => {
    const app = await startProgram();
    try {
      const { page, problems } = await openPage(browser.context, app);
      const rows = page.locator('.fixture-list .fixture-row');
      const props = page.locator('.fixture-props');
      await page
        .getByText('Add a dimmer or a strip, then drag it onto the channel it starts at.')
        .waitFor();
      assert.equal(await props.count(), 0);

      // A strip of the count typed first, selected once added.
      const newPixels = page.getByLabel('Pixels on the new strip');
      await newPixels.fill('12.6');
      await page.getByRole('button', { name: '+ Pixel strip' }).click();
      await rows.first().waitFor();
      assert.deepEqual(await rows.first().locator('span').allInnerTexts(), [
        'Strip 1',
        'not patched',
      ]);
      assert.match(await rows.first().getAttribute('class'), /\bselected\b/);
      assert.equal(await props.locator('input[type=number]').inputValue(), '13');
      assert.equal(await props.locator('select').inputValue(), 'rgbw');
      await props.getByText('52 channels', { exact: true }).waitFor();

      await page.getByRole('button', { name: '+ White dimmer' }).click();
      await rows.nth(1).getByText('Dimmer 1').waitFor();
      assert.match(await rows.nth(1).getAttribute('class'), /\bselected\b/);
      await props.getByText('One channel of white.').waitFor();
      assert.equal(await props.locator('input[type=number]').count(), 0);
      assert.equal(await props.locator('select').count(), 0);
      const rig = await waitFor(app.readRig, (r) => fixturesOf(r).length === 2, {
        what: 'two fixtures saved',
      });
      assert.deepEqual(
        fixturesOf(rig).map((f) => f.name),
        ['Strip 1', 'Dimmer 1'],
      );
      assert.equal(fixturesOf(rig)[0].body.shape.count, 13);

      // Clicking the selected row clears the selection; clicking another moves it.
      await rows.nth(1).click();
      await props.waitFor({ state: 'detached' });
      await rows.first().click();

      // Name (Enter commits), pixel count (blur commits, clamped), colour order; each edit
      // carries the fixture as the View has it, so each waits for the answer before the next.
      const name = props.locator('input[type=text]');
      await name.fill('Left <b>wall</b>');
      await answered(page, 'fixture_update', () => name.press('Enter'));
      await waitFor(app.readRig, (r) => fixturesOf(r)[0]?.name === 'Left <b>wall</b>', {
        what: 'the new name saved',
      });
      await rows.first().locator('.grow').getByText('Left <b>wall</b>', { exact: true }).waitFor();
      assert.equal(await rows.locator('b').count(), 0, 'names are shown as text');
      await props.getByRole('button', { name: 'Delete Left <b>wall</b>' }).waitFor();

      const pixels = props.locator('input[type=number]');
      await pixels.fill('250000');
      await answered(page, 'fixture_update', () => pixels.blur());
      await waitFor(app.readRig, (r) => fixturesOf(r)[0]?.body.shape.count === 100000, {
        what: 'the clamped count',
      });
      await pixels.fill('120');
      await answered(page, 'fixture_update', () => pixels.press('Enter'));
      await waitFor(app.readRig, (r) => fixturesOf(r)[0]?.body.shape.count === 120, {
        what: 'count 120',
      });

      const orders = await props.locator('select option').allInnerTexts();
      assert.deepEqual(orders, ['RGBW', 'GRBW', 'RGB', 'GRB', 'RBG', 'GBR', 'BRG', 'BGR']);
      await props.locator('select').selectOption('grb');
      const edited = await waitFor(
        app.readRig,
        (r) => fixturesOf(r)[0]?.body.color_order === 'grb',
        {
          what: 'colour order grb',
        },
      );
      await props.getByText('360 channels', { exact: true }).waitFor();
      assert.equal(edited.project.fixtures[0].patch, null);

      // Delete the dimmer: its row and properties go, and so does its entry in the file.
      await rows.nth(1).click();
      await props.getByRole('button', { name: 'Delete Dimmer 1' }).click();
      await props.waitFor({ state: 'detached' });
      await waitFor(app.readRig, (r) => fixturesOf(r).length === 1, { what: 'the dimmer removed' });
      await waitFor(
        () => rows.count(),
        (n) => n === 1,
        { what: 'one row left' },
      );
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });

  test("the core's refusal of an edit is shown and the fixture stays as it was", async () => {
    const app = await startProgram();
    try {
      const added = await app.call('fixture_add', { dimmer: false, count: null });
      const id = added.body.project.fixtures[0].id;
      assert.equal(
        (await app.call('fixtures_patch', { ids: [id], universe: 63999, address: 1 })).status,
        200,
      );
      const { page } = await openPage(browser.context, app);
      await page.locator('.fixture-row').getByText('63999/1').click();
      const pixels = page.locator('.fixture-props input[type=number]');
      await pixels.fill('1000');
      await pixels.press('Enter');
      await page
        .locator('.notice.error')
        .getByText('runs past universe 63999', { exact: true })
        .waitFor();
      assert.equal(fixturesOf(app.readRig())[0].body.shape.count, 60);
      await page.close();
    } finally {
      app.stop();
    }
  });
});

describe('top bar', () => {
  test('chases start and stop with the sending status; speed and blackout', async () => {
    const app = await startWithPatchedStrip();
    try {
      const { page, problems } = await openPage(browser.context, app);
      const bar = page.locator('header.topbar');
      const status = bar.locator('.output');
      const stop = bar.getByRole('button', { name: 'Stop', exact: true });
      await bar.waitFor();
      assert.equal(await status.innerText(), 'Not sending');
      assert.ok(await stop.isDisabled());

      for (const [label, id] of [
        ['White chase', 'white'],
        ['R G B W chase', 'rgbw'],
        ['Rainbow chase', 'rainbow'],
      ]) {
        await bar.getByRole('button', { name: label }).click();
        await bar.locator(`.chase-${id}.on`).waitFor();
        assert.equal(await bar.locator('.chase.on').count(), 1, label);
        await status.getByText('sACN: universe 1', { exact: true }).waitFor();
        assert.match(await status.getAttribute('class'), /\bgood\b/);
        assert.ok(await stop.isEnabled());
      }
      await stop.click();
      await status.getByText('Not sending', { exact: true }).waitFor();
      assert.equal(await bar.locator('.chase.on').count(), 0);
      assert.ok(await stop.isDisabled());

      // The speed: keys on the slider move it along the log scale; the key's release sends.
      const slider = bar.locator('.speed input[type=range]');
      const readout = bar.locator('.speed-value');
      assert.equal(await readout.innerText(), '1.0×');
      await slider.focus();
      await slider.press('End');
      await readout.getByText('10.0×').waitFor();
      await waitFor(app.readRig, (r) => r?.speed === 10, { what: 'speed 10 saved' });
      await slider.press('Home');
      await readout.getByText('0.10×').waitFor();
      await waitFor(app.readRig, (r) => Math.abs(r?.speed - 0.1) < 1e-6, {
        what: 'speed 0.1 saved',
      });
      await slider.dblclick();
      await readout.getByText('1.0×').waitFor();
      await waitFor(app.readRig, (r) => r?.speed === 1, { what: 'normal speed saved' });
      // One step of 0.01 on the log scale, sent with two decimals.
      await slider.press('ArrowRight');
      await waitFor(app.readRig, (r) => Math.abs(r?.speed - 1.02) < 1e-6, {
        what: 'one step up saved',
      });

      // Blackout stops the chase and releases what the keypad holds.
      await bar.getByRole('button', { name: 'White chase' }).click();
      await status.getByText('sACN: universe 1', { exact: true }).waitFor();
      await page.getByRole('button', { name: 'Test' }).click();
      await page.getByLabel('Command').fill('1/100 @ 50');
      await page.getByLabel('Command').press('Enter');
      await page.locator('.tab .count').getByText('1 held').waitFor();
      await bar.getByRole('button', { name: 'Blackout' }).click();
      await status.getByText('Not sending', { exact: true }).waitFor();
      await page.locator('.tab .count').waitFor({ state: 'detached' });
      assert.equal(await bar.locator('.chase.on').count(), 0);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});

describe('output panel', () => {
  test('sACN priority, Art-Net to a node and its numbering reach the rig; a bad address is dropped', async () => {
    const app = await startWithPatchedStrip();
    try {
      const outputSets = [];
      const { page, problems } = await openPage(browser.context, app);
      page.on('request', (req) => {
        if (req.url().endsWith('/ipc/output_set')) outputSets.push(req.postDataJSON());
      });
      const panel = page.locator('.output-panel');
      const output = () => app.readRig()?.output;

      const priority = panel.getByLabel('sACN priority');
      assert.equal(await priority.inputValue(), '100');
      await priority.fill('250');
      await answered(page, 'output_set', () => priority.press('Enter'));
      await waitFor(output, (o) => o?.priority === 200, { what: 'priority 200' });
      assert.equal(await priority.inputValue(), '200');
      await priority.fill('150');
      await answered(page, 'output_set', () => priority.press('Enter'));
      await waitFor(output, (o) => o?.priority === 150, { what: 'priority 150' });

      await answered(page, 'output_set', () => panel.getByText('Art-Net', { exact: true }).click());
      const sendTo = panel.getByLabel('Art-Net node address');
      await sendTo.waitFor();
      assert.equal(await sendTo.getAttribute('placeholder'), 'Broadcast (all nodes)');
      await waitFor(output, (o) => o?.artnet === true, { what: 'Art-Net on' });

      await sendTo.fill('  127.0.0.1 ');
      await answered(page, 'output_set', () => sendTo.press('Enter'));
      assert.equal(
        await sendTo.inputValue(),
        '127.0.0.1',
        'the stored address replaces the typed text',
      );
      await waitFor(output, (o) => o?.artnet_to === '127.0.0.1', { what: 'the node address' });
      assert.deepEqual(outputSets.at(-1), {
        output: {
          sacn: true,
          priority: 150,
          artnet: true,
          artnet_to: '127.0.0.1',
          artnet_from_one: false,
        },
      });

      // An address that fails the test sends nothing and changes nothing.
      const sent = outputSets.length;
      for (const bad of ['10.0.0', '010.0.0.1', '10.0.0.1:6454', '192.168.1.256']) {
        await sendTo.fill(bad);
        await sendTo.press('Enter');
        assert.equal(await sendTo.inputValue(), bad, 'the field keeps what was typed');
      }
      // The chase goes out to the node the rig names; the bad texts never reached the core.
      await page.getByRole('button', { name: 'White chase' }).click();
      await page
        .locator('.topbar .output')
        .getByText('sACN + Art-Net: universe 1', { exact: true })
        .waitFor();
      assert.equal(outputSets.length, sent);
      assert.equal(output().artnet_to, '127.0.0.1');

      await answered(page, 'output_set', () =>
        panel.locator('select').selectOption({ label: 'Universe 1 is Art-Net 1' }),
      );
      await waitFor(output, (o) => o?.artnet_from_one === true, { what: 'numbering from one' });

      await sendTo.fill('   ');
      await answered(page, 'output_set', () => sendTo.press('Enter'));
      await waitFor(output, (o) => o?.artnet_to === null, { what: 'broadcast again' });
      await waitFor(
        () => sendTo.inputValue(),
        (v) => v === '',
        { what: 'the field emptied by the answer' },
      );

      // Both off: the warning, and nothing sent.
      // One at a time: each change carries the other setting as the View had it.
      await answered(page, 'output_set', () =>
        panel.getByText('sACN (multicast)', { exact: true }).click(),
      );
      await answered(page, 'output_set', () => panel.getByText('Art-Net', { exact: true }).click());
      await panel.getByText('Nothing will be sent until sACN or Art-Net is on.').waitFor();
      assert.equal(await panel.getByLabel('sACN priority').count(), 0);
      await page.locator('.topbar .output').getByText('Not sending', { exact: true }).waitFor();
      await waitFor(output, (o) => o?.sacn === false && o?.artnet === false, { what: 'both off' });
      assert.equal(output().priority, 150, 'hidden settings are kept');
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});

describe('help and updates', () => {
  test('F1, "?" and Help open the help with the version; a failed check shows its text', async () => {
    const app = await startProgram();
    try {
      const { page, problems } = await openPage(browser.context, app);
      await page.locator('.app').waitFor();
      const help = page.getByRole('dialog', { name: 'Quillmark help' });

      await page.keyboard.press('F1');
      await help.waitFor();
      await help.locator('.help-version').getByText('Quillmark 0.1.1').waitFor();
      // The keyboard stays in the help: Tab and Shift+Tab go round its own elements.
      const focusInHelp = () => page.evaluate(() => !!document.activeElement?.closest('.help'));
      assert.ok(await focusInHelp(), 'the focus moved into the help');
      const reached = new Set();
      for (const key of [...Array(5).fill('Tab'), ...Array(5).fill('Shift+Tab')]) {
        await page.keyboard.press(key);
        assert.ok(await focusInHelp(), `${key} left the help`);
        reached.add(await page.evaluate(() => document.activeElement.outerHTML.slice(0, 40)));
      }
      assert.equal(reached.size, 3, [...reached].join(' | '));
      const titles = await help.locator('.help-body section h3').allInnerTexts();
      assert.deepEqual(titles, [
        'Getting started',
        'Output',
        'Chases',
        'Chase order and speed',
        'Channel check',
        'Keypad',
        'Keyboard shortcuts',
        'Your rig',
      ]);
      // A click inside the panel keeps it; Escape closes it.
      await help.locator('.help-body').click();
      assert.ok(await help.isVisible());
      // F steps nothing while the help is open.
      await page.keyboard.press('f');
      assert.match(await page.locator('nav.tabs .tab.active').innerText(), /^Fixtures/);
      await page.keyboard.press('Escape');
      await help.waitFor({ state: 'detached' });

      await page.keyboard.press('?');
      await help.waitFor();
      // No update is reachable from a namespace without a network: the check's failure text.
      await help.getByRole('button', { name: 'Check for updates' }).click();
      await help.getByText(/^Couldn't check for updates: .+/).waitFor();
      await page.locator('.help-backdrop').click({ position: { x: 5, y: 5 } });
      await help.waitFor({ state: 'detached' });

      // "?" typed in a field only types; F1 there opens the help.
      const field = page.getByLabel('Pixels on the new strip');
      await page.getByRole('button', { name: 'Help' }).click();
      await help.getByRole('button', { name: 'Close help' }).click();
      await help.waitFor({ state: 'detached' });
      // The focus is back where it was when the help opened.
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Help');
      await field.focus();
      await field.press('?');
      assert.equal(await help.count(), 0);
      await field.press('F1');
      await help.waitFor();
      assert.equal(
        await help.getByText(/Couldn't check/).count(),
        0,
        'a new opening starts afresh',
      );
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });

  test('an update offered at start is installed at once with its notice, and its failure', async () => {
    const app = await startProgram();
    try {
      const installs = [];
      const offer = (route) =>
        route.fulfill({
          status: 200,
          contentType: 'application/json',
          body: '{"version":"0.0.9","notes":null}',
        });
      // The first install hangs as a running one does; the second (from the help) fails.
      const install = (route) => {
        installs.push(route);
        if (installs.length > 1) {
          route.fulfill({
            status: 400,
            contentType: 'application/json',
            body: '"Download request failed with status: 404"',
          });
        }
      };
      const { page } = await openPage(browser.context, app, {
        routes: [
          ['**/ipc/update_check', offer],
          ['**/ipc/update_install', install],
        ],
      });
      const notice = page.locator('.notice').first();
      await notice
        .getByText("Installing Quillmark 0.0.9. The app restarts when it's done.", { exact: true })
        .waitFor();
      assert.equal(await notice.locator('button').count(), 0);
      assert.equal(installs.length, 1);
      await page.screenshot({ path: screenshotPath('update-notice-1280') });
      // The page stays in use while the install runs.
      await page.getByRole('button', { name: '+ White dimmer' }).click();
      await page.locator('.fixture-row').getByText('Dimmer 1').waitFor();

      await page.getByRole('button', { name: 'Help' }).click();
      await page.getByRole('button', { name: 'Check for updates' }).click();
      await page.getByRole('dialog').waitFor({ state: 'detached' });
      const failed = page.locator('.notice.error');
      await failed
        .getByText("Couldn't install Quillmark 0.0.9: Download request failed with status: 404", {
          exact: true,
        })
        .waitFor();
      await failed.getByRole('button', { name: '×' }).click();
      await failed.waitFor({ state: 'detached' });
      assert.equal(await page.locator('.notice').count(), 0);
      await page.close();
    } finally {
      app.stop();
    }
  });
});
