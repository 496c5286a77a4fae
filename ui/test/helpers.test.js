import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bodyFootprint, pixelCount, patchErrorText, errorText } from '../src/lib/helpers.js';
import { createClient, createRun } from '../src/lib/client.js';
import { dropped } from '../src/lib/commandQueue.js';

const strip = (count, color_order) => ({
  type: 'pixels',
  shape: { type: 'strip', count, pitch: 1 },
  color_order,
});
const dimmer = { type: 'dmx', mode: { name: 'Dimmer', channels: [{ name: 'Dimmer' }], heads: [] } };

test('footprint and pixel count of bodies', () => {
  const cases = [
    { body: strip(60, 'rgbw'), footprint: 240, pixels: 60 },
    { body: strip(10, 'rgb'), footprint: 30, pixels: 10 },
    { body: dimmer, footprint: 1, pixels: 1 },
    { body: { type: 'dmx', mode: { channels: [] } }, footprint: 0, pixels: 1 },
  ];
  for (const c of cases) {
    assert.equal(bodyFootprint(c.body), c.footprint);
    assert.equal(pixelCount({ body: c.body }), c.pixels);
  }
});

test('patch error texts', () => {
  const cases = [
    [{ type: 'invalid_start', universe: 0, address: 5 }, '0/5 is not a valid start'],
    [
      { type: 'does_not_fit', universe: 3, address: 500, footprint: 20 },
      '20 channels from address 500 run past the end of universe 3',
    ],
    [{ type: 'past_last_universe' }, 'runs past universe 63999'],
    [{ type: 'too_wide', footprint: 600 }, "600 channels won't fit in one universe"],
    [{ type: 'something_else' }, ''],
  ];
  for (const [error, text] of cases) assert.equal(patchErrorText(error), text);
});

test('error text of a rejection reason', () => {
  const cases = [
    ['that fixture is no longer in the rig', 'that fixture is no longer in the rig'],
    [new TypeError('bridge gone'), 'bridge gone'],
    [42, '42'],
    [null, 'null'],
    [undefined, 'undefined'],
  ];
  for (const [reason, text] of cases) assert.equal(errorText(reason), text);
});

test('commands send their names and argument objects', async () => {
  const sent = [];
  const { commands, callCommand } = createClient(async (name, args) => {
    sent.push([name, args]);
    return 'ok';
  });
  const fixture = { id: 'x' };
  const cases = [
    [() => commands.state(), 'state', {}],
    [() => commands.fixtureAdd(true, null), 'fixture_add', { dimmer: true, count: null }],
    [() => commands.fixtureUpdate(fixture), 'fixture_update', { fixture }],
    [() => commands.fixturesRemove(['a']), 'fixtures_remove', { ids: ['a'] }],
    [
      () => commands.fixturesPatch(['a', 'b'], 2, 7),
      'fixtures_patch',
      { ids: ['a', 'b'], universe: 2, address: 7 },
    ],
    [() => commands.fixturesUnpatch(['a']), 'fixtures_unpatch', { ids: ['a'] }],
    [() => commands.speedSet(3.16), 'speed_set', { speed: 3.16 }],
    [() => commands.outputSet({ sacn: true }), 'output_set', { output: { sacn: true } }],
    [() => commands.sourceSet({ type: 'off' }), 'source_set', { source: { type: 'off' } }],
    [() => commands.checkSet({ mode: 'pixel' }), 'check_set', { check: { mode: 'pixel' } }],
    [() => commands.checkStep(false), 'check_step', { forward: false }],
    [() => commands.keypadRun('1/1'), 'keypad_run', { text: '1/1' }],
    [() => commands.keypadClear(), 'keypad_clear', {}],
    [() => commands.blackout(), 'blackout', {}],
    [() => commands.outputStatus(), 'output_status', {}],
    [() => commands.preview(), 'preview', {}],
    [() => commands.updateCheck(), 'update_check', {}],
    [() => commands.updateInstall(), 'update_install', {}],
    [() => callCommand('plugin:app|version'), 'plugin:app|version', {}],
  ];
  for (const [call, name, args] of cases) {
    sent.length = 0;
    assert.equal(await call(), 'ok');
    assert.deepEqual(sent, [[name, args]]);
  }
});

test('a bridge that throws at once still gives a rejected promise', async () => {
  const { callCommand } = createClient(() => {
    throw 'no bridge';
  });
  const p = callCommand('state');
  assert.ok(p instanceof Promise);
  await assert.rejects(p, (e) => e === 'no bridge');
});

test('run applies answers, resolves to the View, keeps failures and never rejects', async () => {
  let view = 'old';
  let error = 'earlier failure';
  const run = createRun(
    (v) => (view = v),
    (e) => (error = e),
    errorText,
  );
  const cases = [
    { action: async () => 'v1', applied: 'v1', view: 'v1', error: null },
    { action: async () => Promise.reject('refused'), applied: null, view: 'v1', error: 'refused' },
    {
      action: () => {
        throw new Error('thrown');
      },
      applied: null,
      view: 'v1',
      error: 'thrown',
    },
    { action: async () => 'v2', applied: 'v2', view: 'v2', error: null },
  ];
  for (const c of cases) {
    assert.equal(await run(c.action), c.applied);
    assert.equal(view, c.view);
    assert.equal(error, c.error);
  }
});

test("run's outcome tells an edit field what became of its command", async () => {
  const shown = [];
  const errors = [];
  const run = createRun(
    (v) => shown.push(v),
    (e) => errors.push(e),
    errorText,
  );
  const cases = [
    [async () => 'v1', 'applied'],
    [async () => Promise.reject('refused'), 'failed'],
    [async () => Promise.reject(dropped), 'dropped'],
  ];
  for (const [action, want] of cases) assert.equal(await run.outcome(action), want);
  // As run itself: the answer applied, the failure in the notice, nothing for the dropped one.
  assert.deepEqual(shown, ['v1']);
  assert.deepEqual(errors, [null, 'refused']);
});
