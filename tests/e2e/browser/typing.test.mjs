// What the user types is what runs, however late the answers come: keypad lines typed straight
// on after Enter, a refused one among them, a name typed while an add's answer is on its way,
// keys typed on in a field another page's change took away, a field typed and erased while
// another page changes its value, an edit back to the old value before the first edit's answer,
// and names far too long for their place.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  answered,
  bigRig,
  countAnswers,
  holdFirstAnswer,
  holdFirstCall,
  keypadLinesTypedOn,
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

// Two 10-pixel strips, the first patched at 1/1.
async function startWithStrips() {
  const app = await startProgram();
  const strip = (await app.call('fixture_add', { dimmer: false, count: 10 })).body.project
    .fixtures[0];
  await app.call('fixture_add', { dimmer: false, count: 10 });
  await app.call('fixtures_patch', { ids: [strip.id], universe: 1, address: 1 });
  return app;
}

const state = async (app) => (await app.call('state')).body;

// The names of the commands the page sends from now on.
function recordSent(page) {
  const sent = [];
  page.on('request', (r) => {
    const path = new URL(r.url()).pathname;
    if (path.startsWith('/ipc/')) sent.push(decodeURIComponent(path.slice(5)));
  });
  return sent;
}

describe('keypad lines typed straight on', () => {
  test('500 fixtures, the first answer held 800 ms', async () => {
    const app = await startProgram({ rig: await bigRig(20) });
    try {
      const { page, problems } = await openPage(browser.context, app);
      await page.getByRole('button', { name: 'Test' }).click();
      await page.locator('.test-tab').waitFor();
      await keypadLinesTypedOn(page, app, { holdMs: 800 });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});

// A fast typist's pace.
const KEY_MS = 80;

const drawn = (page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));

// A refused keypad line and the next one typed straight on, by real keys: the next line runs
// alone, and the refusal stays in view while the next line is typed. `holdMs` keeps the first
// answer of each case back that long.
async function refusedLineTypedOn(page, app, { holdMs } = {}) {
  const card = page.locator('.card.keypad');
  const line = card.getByLabel('Command');
  const answers = countAnswers(page, 'keypad_run');
  const runsAnswered = async (n) => {
    await waitFor(answers, (seen) => seen >= n, { what: `${n} keypad answers` });
    await drawn(page);
  };
  const fresh = async () => {
    await app.call('keypad_clear');
    if (holdMs !== undefined) await holdFirstAnswer(page, 'keypad_run', holdMs);
    return answers();
  };
  const done = () => (holdMs !== undefined ? page.unroute('**/ipc/keypad_run') : undefined);
  // Typed on after Enter, a beat later; on the held rig the answer comes among the keys.
  const typeOn = async (from, text) => {
    await page.waitForTimeout(150);
    const half = Math.ceil(text.length / 2);
    await page.keyboard.type(text.slice(0, half), { delay: KEY_MS });
    await runsAnswered(from + 1);
    await page.keyboard.type(text.slice(half), { delay: KEY_MS });
  };
  await line.click();

  const cases = [
    // [the refused line, the next one, what is held after both]
    ['1/1 +', '1/2 @ 60', [[1, 2, 153]]],
    ['1/1 thru', '1/5 @ 60', [[1, 5, 153]]],
  ];
  for (const [refused, next, held] of cases) {
    const from = await fresh();
    await page.keyboard.type(refused, { delay: KEY_MS });
    await page.keyboard.press('Enter');
    await typeOn(from, next);
    assert.equal(await line.inputValue(), next, `${refused}: the next line as typed`);
    await page.keyboard.press('Enter');
    await runsAnswered(from + 2);
    assert.deepEqual((await app.call('state')).body.held, held, `${refused} then ${next}`);
    assert.equal(await line.inputValue(), '');
    await done();
  }

  const from = await fresh();
  await page.keyboard.type('1/1 @ 150', { delay: KEY_MS });
  await page.keyboard.press('Enter');
  await typeOn(from, '1/2 @ 60');
  await drawn(page);
  assert.equal(await line.inputValue(), '1/2 @ 60');
  assert.equal(
    await card.locator('.small-text').innerText(),
    "1/1 @ 150 didn't run: levels are 0–100 %, full or out",
    'the refusal still shown',
  );
  assert.match(await line.getAttribute('class'), /\bbad-input\b/);
  assert.deepEqual((await app.call('state')).body.held, []);
  await done();
}

describe('a refused keypad line, the next one typed straight on', () => {
  for (const [what, holdMs] of [
    ['answers in tens of milliseconds', undefined],
    ['the first answer held 800 ms', 800],
  ]) {
    test(`${what}: the next line runs alone and the refusal stays shown`, async () => {
      const app = await startProgram({ rig: await bigRig(1) });
      try {
        const { page, problems } = await openPage(browser.context, app);
        await page.getByRole('button', { name: 'Test' }).click();
        await page.locator('.test-tab').waitFor();
        await refusedLineTypedOn(page, app, { holdMs });
        assert.deepEqual(problems, []);
        await page.close();
      } finally {
        app.stop();
      }
    });
  }
});

describe('a late answer', () => {
  test('"+ White dimmer" answered while another name is typed: the keys stay in that field', async () => {
    const app = await startWithStrips();
    try {
      const { page, problems } = await openPage(browser.context, app);
      const sent = recordSent(page);
      // Held until the name is half typed, however slow the machine.
      const add = await holdFirstAnswer(page, 'fixture_add');
      const added = page.waitForResponse((r) => new URL(r.url()).pathname === '/ipc/fixture_add');
      await page.getByRole('button', { name: '+ White dimmer' }).click();
      await page.locator('.fixture-row', { hasText: 'Strip 2' }).click();
      const name = page.locator('.fixture-props label', { hasText: 'Name' }).locator('input');
      await name.click();
      await page.keyboard.press('Control+A');
      // The answer comes between the two halves; "r" and "f" are the check's keys.
      await page.keyboard.type('Stage f', { delay: 30 });
      assert.ok(add.seen);
      add.letGo();
      await (await added).finished();
      await page.keyboard.type('ront right', { delay: 30 });
      assert.ok(await name.evaluate((el) => el === document.activeElement), 'the focus stays');
      assert.equal(await page.locator('.fixture-row.selected').innerText(), 'Strip 2\nnot patched');
      assert.equal(await name.inputValue(), 'Stage front right');
      await answered(page, 'fixture_update', () => name.press('Enter'));

      const names = (await state(app)).project.fixtures.map((f) => f.name);
      assert.deepEqual(names, ['Strip 1', 'Stage front right', 'Dimmer 1']);
      const moved = sent.filter((n) => /^(check_|source_|keypad_|blackout)/.test(n));
      assert.deepEqual(moved, [], 'no check or source command');
      assert.deepEqual(
        sent.filter((n) => n.startsWith('fixture')),
        ['fixture_add', 'fixture_update'],
      );
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});

// The first fixture (Strip 1 at first) selected, and its Name field.
async function selectStrip1(page) {
  const row = page.locator('.fixture-row').first();
  if (!/\bselected\b/.test(await row.getAttribute('class'))) await row.click();
  return page.locator('.fixture-props label', { hasText: 'Name' }).locator('input');
}

// Waits until `page` has sent `n` more status polls from now: anything a key queued has gone out
// by then.
// Clicks "White chase" and keeps its request back from the program until `letGo`; resolves once
// it is on its way. `answer` is its answer's response.
async function chaseHeldBack(page, what) {
  const held = await holdFirstCall(page, 'source_set');
  const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/ipc/source_set');
  await page.getByRole('button', { name: 'White chase' }).click();
  await waitFor(
    () => held.seen,
    (seen) => seen,
    { what },
  );
  return { letGo: held.letGo, answer };
}

async function polled(page, n) {
  const polls = countAnswers(page, 'output_status');
  await waitFor(polls, (seen) => seen >= n, { what: `${n} status polls` });
}

describe('another page takes the field away while the user types in it', () => {
  test('the keys typed on reach no shortcut until a click', async () => {
    const app = await startWithStrips();
    try {
      const one = await openPage(browser.context, app);
      const two = await openPage(browser.context, app);
      const name = await selectStrip1(one.page);
      // The chase's answer comes once the other page has removed Strip 1: it takes the field away.
      const chase = await chaseHeldBack(one.page, 'the chase on its way');
      await name.click();
      await one.page.keyboard.press('Control+A');
      await one.page.keyboard.type('Stage', { delay: KEY_MS });

      await selectStrip1(two.page);
      await answered(two.page, 'fixtures_remove', () =>
        two.page.locator('.fixture-props .danger').click(),
      );
      const sent = recordSent(one.page);
      chase.letGo();
      await (await chase.answer).finished();
      await name.waitFor({ state: 'detached' });
      // "f" and "r" are the check's keys, "?" the help's.
      await one.page.keyboard.type(' front?', { delay: KEY_MS });
      await polled(one.page, 2);

      const moved = sent.filter((n) => /^(check_|source_|keypad_|blackout|fixture)/.test(n));
      assert.deepEqual(moved, [], 'nothing sent by the keys');
      const core = await state(app);
      assert.deepEqual(core.source, { type: 'chase', chase: 'white' }, 'the source unchanged');
      assert.deepEqual(
        core.project.fixtures.map((f) => f.name),
        ['Strip 2'],
      );
      assert.ok(await one.page.locator('.patch-tab').isVisible(), 'still on the patch tab');
      assert.equal(await one.page.locator('.help').count(), 0, 'no help');

      // A click somewhere gives the keys back to the page.
      await one.page.locator('.patch-tab').click({ position: { x: 5, y: 5 } });
      await answered(one.page, 'check_step', () => one.page.keyboard.press('f'));
      assert.equal((await state(app)).source.type, 'check');
      assert.deepEqual(one.problems, []);
      assert.deepEqual(two.problems, []);
      await one.page.close();
      await two.page.close();
    } finally {
      app.stop();
    }
  });
});

// Fields typed in and erased on one page while the other page changes the same value: where to
// find the field, the tab it is on, the change made on the other page, and the core's value.
const erased = [
  {
    what: 'name',
    tab: 'Fixtures & patch',
    field: selectStrip1,
    change: 'Key light',
    command: 'fixture_update',
    core: (s) => s.project.fixtures[0].name,
  },
  {
    what: 'pixels',
    tab: 'Fixtures & patch',
    field: async (page) => {
      await selectStrip1(page);
      return page.locator('.fixture-props label', { hasText: 'Pixels' }).locator('input');
    },
    change: '12',
    command: 'fixture_update',
    core: (s) => String(s.project.fixtures[0].body.shape.count),
  },
  {
    what: 'check level',
    tab: 'Test',
    field: async (page) =>
      page.locator('.card.check .check-options label', { hasText: 'Level %' }).locator('input'),
    change: '40',
    command: 'check_set',
    core: (s) => String(s.check.level),
  },
];

describe('a field typed in and erased', () => {
  test("while another page changes its value: leaving it sends nothing, the other page's value stays", async () => {
    const app = await startWithStrips();
    try {
      const one = await openPage(browser.context, app);
      const two = await openPage(browser.context, app);
      for (const f of erased) {
        for (const { page } of [one, two]) {
          await page.getByRole('button', { name: f.tab, exact: true }).click();
        }
        const field = await f.field(one.page);
        // An answer that comes while the field has the focus brings the other page's value.
        const late = await chaseHeldBack(one.page, `${f.what}: the chase on its way`);
        await field.click();
        await one.page.keyboard.press('End');
        await one.page.keyboard.type('7', { delay: KEY_MS });
        await one.page.keyboard.press('Backspace');

        const other = await f.field(two.page);
        await other.fill(f.change);
        await answered(two.page, f.command, () => other.press('Enter'));
        late.letGo();
        await (await late.answer).finished();
        await drawn(one.page);

        const sent = recordSent(one.page);
        await one.page.keyboard.press('Enter');
        await polled(one.page, 2);
        assert.deepEqual(
          sent.filter((n) => n === f.command),
          [],
          `${f.what}: nothing sent`,
        );
        assert.equal(f.core(await state(app)), f.change, `${f.what}: the other page's value`);
        assert.equal(await field.inputValue(), f.change, `${f.what}: shown`);
        await one.page.unroute('**/ipc/source_set');
      }
      assert.deepEqual(one.problems, []);
      assert.deepEqual(two.problems, []);
      await one.page.close();
      await two.page.close();
    } finally {
      app.stop();
    }
  });
});

// Each field: its tab, how to find it, the command it sends, a new value, the old one, and how
// to read the core's value.
const output = (page) => page.locator('.output-panel');
const checkCard = (page) => page.locator('.card.check');
const fields = [
  {
    what: 'fixture name (text)',
    tab: 'Fixtures & patch',
    field: (page) => page.locator('.fixture-props label', { hasText: 'Name' }).locator('input'),
    command: 'fixture_update',
    edit: 'Alpha',
    old: 'Strip 1',
    core: (s) => s.project.fixtures[0].name,
  },
  {
    what: 'strip pixels (number)',
    tab: 'Fixtures & patch',
    field: (page) => page.locator('.fixture-props label', { hasText: 'Pixels' }).locator('input'),
    command: 'fixture_update',
    edit: '12',
    old: '10',
    core: (s) => s.project.fixtures[0].body.shape.count,
  },
  {
    what: 'sACN priority (number)',
    tab: 'Fixtures & patch',
    field: (page) => output(page).getByLabel('sACN priority'),
    command: 'output_set',
    edit: '150',
    old: '100',
    core: (s) => s.output.priority,
  },
  {
    what: 'Art-Net send-to (text)',
    tab: 'Fixtures & patch',
    field: (page) => output(page).getByLabel('Art-Net node address'),
    command: 'output_set',
    edit: '127.0.0.7',
    old: '',
    core: (s) => s.output.artnet_to ?? '',
  },
  {
    what: 'check level (number)',
    tab: 'Test',
    field: (page) =>
      checkCard(page).locator('.check-options label', { hasText: 'Level %' }).locator('input'),
    command: 'check_set',
    edit: '40',
    old: '100',
    core: (s) => s.check.level,
  },
  {
    what: 'check pixel (number)',
    tab: 'Test',
    field: (page) =>
      checkCard(page).locator('.check-options label', { hasText: 'Go to pixel' }).locator('input'),
    command: 'check_set',
    edit: '5',
    old: '1',
    core: (s) => s.check.pixel + 1,
  },
  {
    what: 'check universe (number)',
    tab: 'Test',
    setUp: (page) =>
      answered(page, 'check_set', () =>
        checkCard(page).getByRole('button', { name: 'By channel' }).click(),
      ),
    field: (page) => checkCard(page).getByLabel('Universe'),
    command: 'check_set',
    edit: '7',
    old: '1',
    core: (s) => s.check.universe,
  },
];

describe('an edit back to the old value', () => {
  test("made during the first edit's answer, in every kind of field: the core ends at it", async () => {
    const app = await startWithStrips();
    const settings = (await state(app)).output;
    await app.call('output_set', { output: { ...settings, artnet: true } });
    try {
      const { page, problems } = await openPage(browser.context, app);
      await page.locator('.fixture-row', { hasText: 'Strip 1' }).click();
      for (const f of fields) {
        await page.getByRole('button', { name: f.tab, exact: true }).click();
        if (f.setUp) await f.setUp(page);
        const field = f.field(page);
        assert.equal(String(f.core(await state(app))), f.old, `${f.what} at first`);
        const answers = countAnswers(page, f.command);
        const first = await holdFirstAnswer(page, f.command);
        await field.fill(f.edit);
        await field.press('Enter');
        await waitFor(
          () => first.seen,
          (seen) => seen,
          { what: `${f.what}: the first edit sent` },
        );
        await field.fill(f.old);
        await field.press('Enter');
        first.letGo();
        await waitFor(answers, (n) => n === 2, { what: `${f.what}: both edits answered` });
        assert.equal(String(f.core(await state(app))), f.old, f.what);
        await waitFor(
          () => field.inputValue(),
          (v) => v === f.old,
          { what: `${f.what} shown` },
        );
        await page.unroute(`**/ipc/${f.command}`);
      }
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});

// Elements that scroll sideways, and the places showing `name` whose text is not cut with an
// ellipsis (the nearest box that clips it, or the element itself, must cut with one).
function sidewaysAndUncut(page, name) {
  return page.evaluate((name) => {
    const scrolls = [...document.querySelectorAll('*')].filter((el) => {
      const { overflowX } = getComputedStyle(el);
      const scroller =
        el === document.documentElement || overflowX === 'auto' || overflowX === 'scroll';
      return scroller && el.scrollWidth > el.clientWidth + 1;
    });
    const shows = [...document.querySelectorAll('body *')].filter((el) =>
      [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.data.includes(name)),
    );
    const uncut = shows.filter((el) => {
      for (let at = el; at; at = at.parentElement) {
        const cs = getComputedStyle(at);
        if (cs.overflowX !== 'visible')
          return cs.textOverflow !== 'ellipsis' || at.getBoundingClientRect().width > innerWidth;
      }
      return true;
    });
    const label = (el) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}`;
    return { sideways: scrolls.map(label), uncut: uncut.map(label), shown: shows.length };
  }, name);
}

describe('a long name', () => {
  test('2,000 characters without a space are cut with an ellipsis and nothing scrolls sideways', async () => {
    // Three strips of that name: patched at 1/1, not patched, and patched past the last
    // universe, so that it shows in the patch problems too.
    const long = 'W'.repeat(2000);
    const maker = await startWithStrips();
    await maker.call('fixture_add', { dimmer: false, count: 10 });
    const rig = maker.readRig();
    await maker.stop();
    rig.project.fixtures.forEach((f) => (f.name = long));
    rig.project.fixtures[2].patch = { controller: null, universe: 63999, address: 500 };
    const app = await startProgram({ rig });
    await app.call('source_set', { source: { type: 'check' } });
    try {
      const { page, problems } = await openPage(browser.context, app);
      await page.locator('.fixture-row').first().click();
      await page.locator('.fixture-props .danger').waitFor();
      await page.locator('.chan-block').first().waitFor();
      await page.locator('.patch-side .notice li').waitFor();
      // The rows, the Delete button, the grid block, the chip of the one not patched and the
      // patch problem.
      const patchTab = await sidewaysAndUncut(page, long);
      assert.deepEqual(
        { ...patchTab, shown: patchTab.shown >= 7 },
        { sideways: [], uncut: [], shown: true },
      );

      await page.getByRole('button', { name: 'Test' }).click();
      await page.locator('.check-now .check-address').waitFor();
      // The check's label and the fixtures of the live output.
      const testTab = await sidewaysAndUncut(page, long);
      assert.deepEqual(
        { ...testTab, shown: testTab.shown >= 4 },
        { sideways: [], uncut: [], shown: true },
      );
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      app.stop();
    }
  });
});
