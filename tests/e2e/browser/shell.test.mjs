// The page shell against the real program: it loads under its policy, shows its tabs, keeps
// polling the output status, and shows command errors, the rig's problem and a failed start.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startProgram, waitFor } from './harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

describe('page shell', () => {
  test('loads without a policy violation, switches tabs and keeps polling the status', async () => {
    const app = await startProgram();
    try {
      const polls = [];
      const { page, problems } = await openPage(browser.context, app);
      page.on('request', (req) => {
        if (req.url().endsWith('/ipc/output_status')) polls.push(req);
      });
      await page.locator('.app').waitFor();
      assert.equal(await page.title(), 'Quillmark');
      // The token is taken out of the address bar once read.
      assert.ok(!page.url().includes('token'), page.url());

      const tabs = page.locator('nav.tabs button.tab');
      assert.deepEqual(await tabs.allInnerTexts(), ['Fixtures & patch', 'Test']);
      assert.match(await tabs.nth(0).getAttribute('class'), /\bactive\b/);
      await page.locator('.patch-tab .fixtures').waitFor();

      await tabs.nth(1).click();
      await page.locator('.test-tab .card.check').waitFor();
      assert.match(await tabs.nth(1).getAttribute('class'), /\bactive\b/);
      assert.equal(await page.locator('.patch-tab').count(), 0, 'only the open tab is on the page');
      await tabs.nth(0).click();
      await page.locator('.patch-tab').waitFor();

      // The poll goes on by itself, with no user action.
      const seen = polls.length;
      await waitFor(
        () => polls.length,
        (n) => n >= seen + 3,
        { what: 'three more status polls' },
      );
      assert.equal(await page.locator('.topbar .output').innerText(), 'Not sending');
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });

  test('a failed command shows its text with a close button until a later command succeeds', async () => {
    const app = await startProgram();
    try {
      const { page, problems } = await openPage(browser.context, app, {
        routes: [
          [
            '**/ipc/blackout',
            (route) =>
              route.fulfill({
                status: 400,
                contentType: 'application/json',
                body: '"the rig is busy"',
              }),
          ],
        ],
      });
      await page.locator('.app').waitFor();
      assert.equal(await page.locator('.notice').count(), 0);

      await page.getByRole('button', { name: 'Blackout' }).click();
      const notice = page.locator('.notice.error');
      await notice.getByText('the rig is busy', { exact: true }).waitFor();
      await notice.getByRole('button', { name: '×' }).click();
      await notice.waitFor({ state: 'detached' });

      // A later, unrelated success clears a shown command error.
      await page.getByRole('button', { name: 'Blackout' }).click();
      await notice.waitFor();
      await page.getByRole('button', { name: 'White chase' }).click();
      await notice.waitFor({ state: 'detached' });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });

  test("the rig's problem text is shown without a close button", async () => {
    const app = await startProgram({ rig: '{ this is not json' });
    try {
      const { page } = await openPage(browser.context, app);
      const notice = page.locator('.notice.error');
      await notice.waitFor();
      assert.match(await notice.locator('span').innerText(), /^Couldn't read the saved rig: /);
      assert.equal(await notice.locator('button').count(), 0);
      await page.close();
    } finally {
      app.stop();
    }
  });

  test('a failed first state stays on the loading line with its text', async () => {
    const app = await startProgram();
    try {
      const { page } = await openPage(browser.context, app, {
        routes: [
          [
            '**/ipc/state',
            (route) =>
              route.fulfill({
                status: 400,
                contentType: 'application/json',
                body: '"no rig here"',
              }),
          ],
        ],
      });
      await page.locator('.loading').getByText('no rig here', { exact: true }).waitFor();
      assert.equal(await page.locator('.app').count(), 0);
      // The key handler is already live: F sends check_step, whose View ends the loading.
      await page.keyboard.press('f');
      await page.locator('.test-tab .card.check').waitFor();
      assert.match(await page.locator('nav.tabs .tab.active').innerText(), /^Test/);
      await page.close();
    } finally {
      app.stop();
    }
  });
});
