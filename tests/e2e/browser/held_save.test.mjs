// The page in a browser while a save is slow (a preloaded shim holds the rig file's fsync for
// 3 s): Blackout darkens every universe at once, from the page that made the save and from a
// second tab of the same browser; a command the page sent before a Blackout that reaches the
// program after it lights nothing, while a rig edit held back the same way still lands first;
// and the status polls of two tabs neither wait for the save nor pile up. The bounds are safety
// bounds far from the 3 s hold behind them, measured from the click. A chase waiting in one
// tab's queue never lights after another tab's Blackout; after a failed request a Stop acts at
// once, and a reloaded page still works. Packets are read with
// tshark on lo, whose capture times are on the same clock as the page's.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { captureSacn, timedSacnPacket } from '../capture.mjs';
import {
  bigRig,
  clickAt,
  launchBrowser,
  openPage,
  recordCommands,
  startProgram,
  waitFor,
  hasTshark,
} from './harness.mjs';

const UNIVERSES = 4;
const HOLD_MS = 3000;
// Blackout is clicked this long after the add that starts the held save.
const INTO_SAVE_MS = 400;
const BOUND_MS = 500;

const shim = process.env.QM_SLOW_FSYNC;

let browser;
let captured;
let app;
let slow;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const packets = (from) => captured.seen.slice(from).map(timedSacnPacket).filter(Boolean);
const sentCommands = (page) => page.evaluate(() => window.sentCommands);
const fixtures = () => app.readRig()?.project.fixtures.length ?? 0;

// The next save waits in its fsync; resolves once one does.
function holdSaves() {
  rmSync(join(slow, 'held'), { force: true });
  writeFileSync(join(slow, 'hold'), String(HOLD_MS));
}
const letSavesGo = () => rmSync(join(slow, 'hold'), { force: true });
const saveHeld = () =>
  waitFor(
    () => existsSync(join(slow, 'held')),
    (held) => held,
    { what: 'the save to reach its fsync' },
  );

// The white chase from `page`, on the wire on every universe; the capture position before it.
async function chasing(page) {
  await captured.catchUp();
  const from = captured.seen.length;
  await clickAt(page, 'White chase');
  await waitFor(
    () =>
      new Set(
        packets(from)
          .filter((p) => !p.terminated)
          .map((p) => p.universe),
      ).size,
    (n) => n === UNIVERSES,
    { what: 'the chase on every universe' },
  );
  return from;
}

// Resolves once every universe sent since `from` has a terminated packet.
const everyUniverseEnded = (from, how) =>
  waitFor(
    () =>
      packets(from)
        .filter((p) => p.terminated)
        .map((p) => p.universe),
    (ended) => new Set(ended).size === UNIVERSES,
    { what: `every universe ended ${how}`.trim() },
  );

// Each universe, sent since `from`, ended with three terminated packets and nothing after them;
// the time from `clicked` to the last universe's first terminated packet.
async function endedAfter(from, clicked, what) {
  await captured.catchUp();
  let latest = 0;
  for (let u = 1; u <= UNIVERSES; u++) {
    const seen = packets(from).filter((p) => p.universe === u);
    const flags = seen.map((p) => p.terminated);
    const last = flags.lastIndexOf(false);
    assert.ok(last >= 0, `${what}: universe ${u} was on the air`);
    assert.deepEqual(
      flags.slice(last + 1),
      [true, true, true],
      `${what}: universe ${u} ended with three terminated packets and nothing after them`,
    );
    latest = Math.max(latest, seen[last + 1].at - clicked);
  }
  return latest;
}

// The first request of `name` the page sends reaches the program only `ms` later, as when its
// connection is slow to open; `gone` resolves once it has gone on.
async function delayFirstRequest(page, name, ms) {
  let passed;
  const gone = new Promise((r) => (passed = r));
  let first = true;
  await page.route(`**/ipc/${name}`, async (route) => {
    if (!first) return route.continue();
    first = false;
    await sleep(ms);
    await route.continue();
    passed();
  });
  return { gone };
}

describe(
  'a held save',
  { skip: (!hasTshark && 'needs tshark') || (!shim && 'needs the fsync shim') },
  () => {
    before(async () => {
      slow = mkdtempSync(join(tmpdir(), 'quillmark-slow-fsync-'));
      captured = await captureSacn({ times: true });
      browser = await launchBrowser();
      await browser.context.addInitScript(recordCommands);
      app = await startProgram({
        rig: await bigRig(UNIVERSES),
        env: { LD_PRELOAD: shim, QM_SLOW_FSYNC_DIR: slow },
      });
    });
    after(async () => {
      letSavesGo();
      app?.stop();
      await browser?.close();
      captured?.stop();
      if (slow) rmSync(slow, { recursive: true, force: true });
    });

    for (const where of ['the same page', 'a second tab']) {
      test(`Blackout ${INTO_SAVE_MS} ms into an add's held save, on ${where}, ends every stream at once`, async () => {
        const { page, problems } = await openPage(browser.context, app);
        await page.locator('header.topbar').waitFor();
        const other = where === 'a second tab' ? await openPage(browser.context, app) : null;
        const clicking = other?.page ?? page;
        await clicking.locator('header.topbar').waitFor();
        try {
          const from = await chasing(page);
          const before = fixtures();
          holdSaves();
          const added = await clickAt(page, '+ White dimmer');
          await saveHeld();
          const wait = added + INTO_SAVE_MS - Date.now();
          if (wait > 0) await sleep(wait);
          const clicked = await clickAt(clicking, 'Blackout');
          await everyUniverseEnded(from, '');
          const endedMs = await endedAfter(from, clicked, where);
          console.log(
            `held save: Blackout on ${where} ${(clicked - added).toFixed(0)} ms into the save; ` +
              `every universe ended ${endedMs.toFixed(0)} ms after the click`,
          );
          assert.ok(
            endedMs < BOUND_MS,
            `the streams ended ${endedMs.toFixed(0)} ms after the click`,
          );
          // The save lands and both answers come; still nothing more is sent.
          await waitFor(fixtures, (n) => n === before + 1, {
            what: 'the added dimmer in the rig file',
          });
          await waitFor(
            () => sentCommands(clicking),
            (s) => s.some((c) => c.name === 'blackout' && c.end > 0),
            { what: "the Blackout's answer" },
          );
          assert.deepEqual((await app.call('state')).body.source, { type: 'off' });
          await sleep(200);
          await endedAfter(from, clicked, `${where}, after the save`);
          assert.deepEqual(problems, []);
          assert.deepEqual(other?.problems ?? [], []);
        } finally {
          letSavesGo();
          await other?.page.close();
          await page.close();
        }
      });
    }

    // Over HTTP a request sent later may reach the program first; the chase below reaches it
    // after the Blackout sent after it, within the program's wait for it and past that wait.
    for (const lateMs of [300, 1500]) {
      test(`a chase that reaches the program ${lateMs} ms after the Blackout sent after it never lights`, async () => {
        const { page, problems } = await openPage(browser.context, app);
        await page.locator('header.topbar').waitFor();
        try {
          await captured.catchUp();
          const from = captured.seen.length;
          const { gone } = await delayFirstRequest(page, 'source_set', lateMs);
          await clickAt(page, 'White chase');
          const clicked = await clickAt(page, 'Blackout');
          await gone;
          await waitFor(
            () => sentCommands(page),
            (s) =>
              ['source_set', 'blackout'].every((n) => s.some((c) => c.name === n && c.end > 0)),
            { what: 'both answered' },
          );
          await sleep(300);
          await captured.catchUp();
          assert.deepEqual(
            packets(from).filter((p) => !p.terminated && p.at > clicked - 5),
            [],
            'nothing lit',
          );
          assert.deepEqual((await app.call('state')).body.source, { type: 'off' });
          assert.equal(await page.locator('.chase.on').count(), 0);
          assert.equal(await page.locator('.notice.error').count(), 0, 'no error shown');
          assert.deepEqual(problems, []);
        } finally {
          await page.close();
        }
      });
    }

    // Each tab knows only its own queue: the chase below waits in the first tab's, behind the
    // held add, while the second tab's Blackout darkens the rig. The core drops it when it
    // comes, as it was made before that Blackout.
    test("a chase waiting in one tab's queue never lights after another tab's Blackout", async () => {
      const tabs = [await openPage(browser.context, app), await openPage(browser.context, app)];
      try {
        for (const { page } of tabs) await page.locator('header.topbar').waitFor();
        await captured.catchUp();
        const from = captured.seen.length;
        const before = fixtures();
        holdSaves();
        await clickAt(tabs[0].page, '+ White dimmer');
        await saveHeld();
        await clickAt(tabs[0].page, 'White chase');
        const clicked = await clickAt(tabs[1].page, 'Blackout');
        await waitFor(fixtures, (n) => n === before + 1, {
          what: 'the held save landed',
          timeout: 20000,
        });
        await waitFor(
          () => sentCommands(tabs[0].page),
          (s) => s.some((c) => c.name === 'source_set' && c.end > 0),
          { what: "the chase's answer" },
        );
        await sleep(2000);
        await captured.catchUp();
        assert.deepEqual(
          packets(from).filter((p) => !p.terminated && p.at > clicked + 50),
          [],
          'nothing lit after the Blackout',
        );
        assert.deepEqual((await app.call('state')).body.source, { type: 'off' });
        assert.equal(await tabs[0].page.locator('.notice.error').count(), 0, 'no error shown');
        for (const { problems } of tabs) assert.deepEqual(problems, []);
      } finally {
        letSavesGo();
        for (const { page } of tabs) await page.close();
      }
    });

    test('after a failed request a Stop ends the chase at once, and after a reload Blackout does', async () => {
      const { page, problems } = await openPage(browser.context, app);
      await page.locator('header.topbar').waitFor();
      try {
        let from = await chasing(page);
        // The add's request is lost on its way: nothing after it waits for it.
        await page.route('**/ipc/fixture_add', (route) => route.abort(), { times: 1 });
        await clickAt(page, '+ White dimmer');
        await waitFor(
          () => page.locator('.notice.error').count(),
          (n) => n === 1,
          { what: 'the failed add shown' },
        );
        let clicked = await clickAt(page, 'Stop');
        await everyUniverseEnded(from, 'by the Stop');
        const stopMs = await endedAfter(from, clicked, 'Stop');
        // The reloaded page finds its token again and its Blackout works.
        from = await chasing(page);
        await page.reload();
        await page.locator('header.topbar').waitFor();
        clicked = await clickAt(page, 'Blackout');
        await everyUniverseEnded(from, 'by the Blackout');
        const blackoutMs = await endedAfter(from, clicked, 'Blackout after the reload');
        console.log(
          `held save: after a failed request Stop ended every universe ${stopMs.toFixed(0)} ms ` +
            `after the click; after a reload Blackout ${blackoutMs.toFixed(0)} ms`,
        );
        assert.ok(stopMs < BOUND_MS, `the Stop ended the streams ${stopMs.toFixed(0)} ms after`);
        assert.ok(
          blackoutMs < BOUND_MS,
          `the Blackout ended the streams ${blackoutMs.toFixed(0)} ms after`,
        );
        assert.equal(await page.locator('.notice.error').count(), 0, 'no error after the reload');
        assert.deepEqual(
          problems.filter((p) => !p.includes('net::ERR_FAILED')),
          [],
        );
      } finally {
        await page.close();
      }
    });

    // Nothing waits for an earlier request: the Blackout acts as it comes, and the rig edit that
    // comes after it still lands, as a safety action never drops what the user built.
    test('a rig edit that reaches the program after the Blackout sent after it still lands', async () => {
      const { page, problems } = await openPage(browser.context, app);
      await page.locator('header.topbar').waitFor();
      try {
        const before = fixtures();
        const { gone } = await delayFirstRequest(page, 'fixture_add', 200);
        await clickAt(page, '+ White dimmer');
        await clickAt(page, 'Blackout');
        await gone;
        await waitFor(
          () => sentCommands(page),
          (s) =>
            ['fixture_add', 'blackout'].every((n) =>
              s.some((c) => c.name === n && c.end > 0 && c.status === 200),
            ),
          { what: 'both answered' },
        );
        await waitFor(fixtures, (n) => n === before + 1, { what: 'the dimmer in the rig file' });
        assert.equal(await page.locator('.notice.error').count(), 0, 'no error shown');
        assert.deepEqual(problems, []);
      } finally {
        await page.close();
      }
    });

    test('during a held save the polls of two tabs never wait and never pile up', async () => {
      const tabs = [await openPage(browser.context, app), await openPage(browser.context, app)];
      try {
        for (const { page } of tabs) await page.locator('header.topbar').waitFor();
        // The second tab shows the live output, whose preview polls too.
        await tabs[1].page.getByRole('button', { name: 'Test' }).click();
        await tabs[1].page.locator('.test-tab').waitFor();
        holdSaves();
        const started = await clickAt(tabs[0].page, '+ White dimmer');
        await saveHeld();
        const before = fixtures();
        await waitFor(fixtures, (n) => n === before + 1, {
          what: 'the held save landed',
          timeout: 20000,
        });
        const landed = Date.now();
        assert.ok(landed - started > HOLD_MS - 100, 'the save was held');
        for (const [i, { page, problems }] of tabs.entries()) {
          const sent = await sentCommands(page);
          for (const name of ['output_status', 'preview']) {
            const polls = sent.filter(
              (c) => c.name === name && c.start >= started && c.start < landed,
            );
            if (name === 'preview' && i === 0) continue; // the first tab shows no live output
            assert.ok(polls.length >= 4, `tab ${i + 1}: ${polls.length} ${name} during the save`);
            for (const [n, poll] of polls.entries()) {
              assert.ok(poll.end > 0, `tab ${i + 1}: ${name} ${n} answered`);
              const took = poll.end - poll.start;
              assert.ok(
                took < BOUND_MS,
                `tab ${i + 1}: ${name} ${n} answered in ${took.toFixed(0)} ms`,
              );
              if (n > 0) {
                assert.ok(
                  poll.start >= polls[n - 1].end,
                  `tab ${i + 1}: ${name} ${n} sent while one was on its way`,
                );
              }
            }
            const slowest = Math.max(...polls.map((p) => p.end - p.start));
            console.log(
              `held save: tab ${i + 1} sent ${polls.length} ${name} during the save, ` +
                `the slowest answered in ${slowest.toFixed(0)} ms`,
            );
          }
          assert.deepEqual(problems, []);
        }
      } finally {
        letSavesGo();
        for (const { page } of tabs) await page.close();
      }
    });
  },
);
