import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createClient, createRun } from '../src/lib/client.js';
import { dropped, isDropped, newestOnly, newPageId, oneAtATime } from '../src/lib/commandQueue.js';
import { checkEdit, createEdits, fixtureEdit } from '../src/lib/edits.js';

// An invoke function whose calls stay open until the test answers them.
function heldInvoke() {
  const calls = [];
  const invoke = (name, args, order) =>
    new Promise((resolve, reject) => calls.push({ name, args, order, resolve, reject }));
  return { calls, invoke };
}

const tick = () => new Promise((r) => setTimeout(r, 0));
// What each call carried, in the order the calls went out.
const sent = (calls) => calls.map((c) => c.args.speed ?? c.args.forward ?? c.args.text ?? c.name);

test('changing commands go out one at a time, in the order they were made', async () => {
  const { calls, invoke } = heldInvoke();
  const { commands } = createClient(invoke);
  const settled = [];
  const made = [
    commands.sourceSet({ type: 'chase', chase: 'white' }),
    commands.checkStep(true),
    commands.checkStep(false),
    commands.keypadRun('1/1'),
  ];
  made.forEach((p, i) => p.then((a) => settled.push([i, a])));
  await tick();
  assert.deepEqual(sent(calls), ['source_set']);
  for (let i = 0; i < made.length; i++) {
    calls[i].resolve(`answer ${i}`);
    await tick();
    assert.equal(calls.length, Math.min(i + 2, made.length), `after answer ${i}`);
  }
  assert.deepEqual(sent(calls), ['source_set', true, false, '1/1']);
  assert.deepEqual(
    settled,
    made.map((_, i) => [i, `answer ${i}`]),
  );
});

test('read-only polls, update tasks and shell commands do not wait behind the queue', async () => {
  const { calls, invoke } = heldInvoke();
  const { commands, callCommand } = createClient(invoke);
  commands.speedSet(2);
  commands.blackout();
  commands.outputStatus();
  commands.preview();
  commands.updateCheck();
  commands.updateInstall();
  callCommand('plugin:app|version');
  commands.state();
  await tick();
  const straight = [
    'output_status',
    'preview',
    'update_check',
    'update_install',
    'plugin:app|version',
  ];
  // Blackout goes at once too, as a safety action; `state` waits its turn.
  assert.deepEqual(sent(calls), [2, 'blackout', ...straight]);
  calls[0].resolve({});
  await tick();
  calls[1].resolve({});
  await tick();
  assert.deepEqual(sent(calls).slice(7), ['state']);
});

test('back-to-back values of a whole-value command shrink to the last one', async () => {
  const white = { type: 'chase', chase: 'white' };
  const rgbw = { type: 'chase', chase: 'rgbw' };
  const cases = [
    // [what the page makes while the first call is in flight, what reaches the core]
    [(c) => [c.speedSet(4.79), c.speedSet(4.79), c.speedSet(1)], [4.79, 1]],
    [
      (c) => [c.speedSet(1), c.speedSet(2), c.speedSet(3), c.speedSet(4), c.state()],
      [1, 4, 'state'],
    ],
    [
      (c) => [c.speedSet(1), c.speedSet(2), c.state(), c.speedSet(3), c.speedSet(5)],
      [1, 2, 'state', 5],
    ],
    [
      (c) => [c.outputSet({ sacn: false }), c.outputSet({ sacn: true }), c.outputSet({})],
      ['output_set', 'output_set'],
    ],
    [
      (c) => [c.checkSet({ level: 1 }), c.checkSet({ level: 2 }), c.checkSet({ level: 3 })],
      ['check_set', 'check_set'],
    ],
    // Steps, keypad lines and sources each count: none is dropped.
    [(c) => [c.checkStep(true), c.checkStep(true), c.checkStep(true)], [true, true, true]],
    [
      (c) => [c.keypadRun('1/1'), c.keypadRun('@ 50'), c.keypadRun('@ 50')],
      ['1/1', '@ 50', '@ 50'],
    ],
    [
      (c) => [c.sourceSet(white), c.sourceSet(rgbw), c.sourceSet(white)],
      ['source_set', 'source_set', 'source_set'],
    ],
  ];
  for (const [make, want] of cases) {
    const { calls, invoke } = heldInvoke();
    const { commands } = createClient(invoke);
    const made = make(commands);
    // Answer each call as it goes out, until no more come.
    for (let i = 0; ; i++) {
      await tick();
      if (i >= calls.length) break;
      calls[i].resolve({ n: i });
    }
    assert.deepEqual(sent(calls), want, String(make));
    const answers = await Promise.all(made);
    // Every caller gets an answer; a replaced one gets the answer of the call that replaced it.
    assert.deepEqual(answers.at(-1), { n: calls.length - 1 }, String(make));
  }
  // The last value is what was sent; the caller of a replaced value shares its answer.
  const { calls, invoke } = heldInvoke();
  const { commands } = createClient(invoke);
  const first = commands.outputSet({ sacn: false });
  const replaced = commands.outputSet({ sacn: true, priority: 5 });
  const last = commands.outputSet({ sacn: true, priority: 9 });
  await tick();
  calls[0].resolve('a');
  await tick();
  assert.deepEqual(calls[1].args, { output: { sacn: true, priority: 9 } });
  calls[1].reject('refused');
  assert.equal(await first, 'a');
  await assert.rejects(replaced, (e) => e === 'refused');
  await assert.rejects(last, (e) => e === 'refused');
});

test('a failed or throwing command fails its caller and the queue goes on', async () => {
  let n = 0;
  const invoke = async (name) => {
    n++;
    if (name === 'keypad_run') throw 'levels are 0–100 %, full or out';
    if (name === 'speed_set') throw new Error('bridge gone');
    return { name };
  };
  const { commands } = createClient(invoke);
  const results = await Promise.allSettled([
    commands.keypadRun('1/1 @ 900'),
    commands.speedSet(2),
    commands.blackout(),
  ]);
  assert.equal(results[0].reason, 'levels are 0–100 %, full or out');
  assert.equal(results[1].reason.message, 'bridge gone');
  assert.deepEqual(results[2].value, { name: 'blackout' });
  assert.equal(n, 3);

  // An invoke that throws at once still gives rejections, never a throw at the call site.
  const { commands: broken } = createClient(() => {
    throw new TypeError('no bridge');
  });
  const a = broken.speedSet(2);
  const b = broken.state();
  await assert.rejects(a, TypeError);
  await assert.rejects(b, TypeError);
});

// A core that runs commands in the order they reach it, behind a bridge that lets overlapping
// calls overtake each other: every call's trip there and back takes its own time.
function racingCore(delays) {
  const core = { speed: 1 };
  let i = 0;
  const invoke = (name, args) => {
    const [there, back] = delays[i++ % delays.length];
    return new Promise((resolve) =>
      setTimeout(() => {
        if (name === 'speed_set') core.speed = args.speed;
        const view = { speed: core.speed };
        setTimeout(() => resolve(view), back);
      }, there),
    );
  };
  return { core, invoke };
}

test('the core holds, and the page shows, the last speed the user set', async () => {
  const cases = [
    [
      [
        [6, 1],
        [1, 6],
        [3, 3],
      ],
      [4.79, 4.79, 1],
    ],
    [
      [
        [9, 0],
        [0, 9],
        [5, 5],
        [0, 0],
      ],
      [0.5, 2, 3, 10, 0.1],
    ],
    [
      [
        [0, 8],
        [8, 0],
      ],
      [2, 1, 2, 1, 7],
    ],
  ];
  for (const [delays, speeds] of cases) {
    const { core, invoke } = racingCore(delays);
    const { commands } = createClient(invoke);
    let shown = null;
    const run = createRun(
      (view) => (shown = view.speed),
      () => {},
      String,
    );
    await Promise.all(speeds.map((s) => run(() => commands.speedSet(s))));
    assert.equal(core.speed, speeds.at(-1), `core after ${speeds}`);
    assert.equal(shown, speeds.at(-1), `page after ${speeds}`);
  }
});

test('a late status answer never replaces a newer one; failures pass through', async () => {
  const shown = [];
  const track = newestOnly((s) => shown.push(s));
  const open = [];
  const call = () => track(new Promise((resolve, reject) => open.push({ resolve, reject })));
  const first = call();
  const second = call();
  const third = call();
  open[1].resolve('second');
  await second;
  open[0].resolve('first');
  await first;
  open[2].reject('gone');
  await assert.rejects(third, (e) => e === 'gone');
  const fourth = call();
  open[3].resolve('fourth');
  await fourth;
  assert.deepEqual(shown, ['second', 'fourth']);
});

test('an edit builds on the edits still on their way, and on the View once none is', async () => {
  const edits = createEdits();
  const view = { sacn: true, artnet: false };
  assert.equal(edits.base(view), view);
  const open = [];
  const send = (key, value) => {
    const next = { ...edits.base(view), [key]: value };
    edits.sent(next, new Promise((r) => open.push(r)));
    return next;
  };
  send('sacn', false);
  assert.deepEqual(send('artnet', true), { sacn: false, artnet: true });
  open[0]();
  await tick();
  assert.deepEqual(edits.base(view), { sacn: false, artnet: true }, 'one edit is still on its way');
  open[1]();
  await tick();
  assert.equal(edits.base(view), view);
});

// A core holding a check and one strip, answering each command a little later with its View.
function rigCore() {
  const core = {
    check: { mode: 'pixel', color: 'all', level: 100, pixel: 0, universe: 1, address: 1 },
    fixtures: [
      {
        id: 'f1',
        name: 'Strip',
        body: { type: 'pixels', color_order: 'rgb', shape: { count: 60 } },
      },
    ],
  };
  const view = () => structuredClone({ check: core.check, project: { fixtures: core.fixtures } });
  const invoke = async (name, args) => {
    await tick();
    if (name === 'check_step')
      core.check = { ...core.check, pixel: core.check.pixel + (args.forward ? 1 : -1) };
    if (name === 'check_set') core.check = args.check;
    if (name === 'fixture_update') {
      if (!core.fixtures.some((f) => f.id === args.fixture.id)) throw 'no such fixture';
      core.fixtures = core.fixtures.map((f) => (f.id === args.fixture.id ? args.fixture : f));
    }
    if (name === 'fixtures_remove')
      core.fixtures = core.fixtures.filter((f) => !args.ids.includes(f.id));
    return view();
  };
  return { core, invoke, shown: view() };
}

test('a check or fixture edit made behind commands on their way keeps them', async () => {
  const strip = (s) => s.project.fixtures[0];
  const rename = (name) => (f) => ({ ...f, name });
  const count = (n) => (f) => ({ ...f, body: { ...f.body, shape: { ...f.body.shape, count: n } } });
  const cases = [
    // [commands made before any answer, from the View shown then; what the core holds after]
    [
      (c, s) => [c.checkStep(true), c.checkSet(checkEdit(s.check, 'color', 'red'))],
      { pixel: 1, color: 'red' },
    ],
    [
      (c, s) => [
        c.checkSet(checkEdit(s.check, 'pixel', 5)),
        c.checkStep(true),
        c.checkSet(checkEdit(s.check, 'level', 50)),
        c.checkSet(checkEdit(s.check, 'mode', 'channel')),
      ],
      { pixel: 6, level: 50, mode: 'channel' },
    ],
    [
      (c, s) => [
        c.fixtureUpdate(fixtureEdit(strip(s), rename('Left'))),
        c.fixtureUpdate(fixtureEdit(strip(s), count(120))),
      ],
      { fixture: { name: 'Left', count: 120 } },
    ],
  ];
  for (const [make, want] of cases) {
    const { core, invoke, shown } = rigCore();
    const { commands } = createClient(invoke);
    await Promise.all(make(commands, shown));
    const { fixture, ...check } = want;
    assert.deepEqual(core.check, { ...shown.check, ...check }, String(make));
    const f = core.fixtures[0];
    assert.deepEqual(
      { name: f.name, count: f.body.shape.count },
      fixture ?? { name: 'Strip', count: 60 },
    );
  }
  // An edit of a fixture removed meanwhile goes out as shown, for the core to refuse.
  const { invoke, shown } = rigCore();
  const { commands } = createClient(invoke);
  commands.fixturesRemove(['f1']);
  await assert.rejects(
    commands.fixtureUpdate(fixtureEdit(strip(shown), rename('Gone'))),
    (e) => e === 'no such fixture',
  );
});

// What each call that went out was: its name, a source's type, a step's direction.
const what = (c) =>
  c.name === 'source_set'
    ? `source ${c.args.source.type}`
    : c.name === 'check_step'
      ? `step ${c.args.forward}`
      : c.name;

// Answers each call as it goes out with {n}, until no more come; the outcome of every caller.
async function answerAll(calls, made) {
  const settled = Promise.allSettled(made);
  for (let i = 0; ; i++) {
    await tick();
    if (i >= calls.length) break;
    calls[i].resolve({ n: i });
  }
  const outcomes = await settled;
  return outcomes.map((o) =>
    o.status === 'fulfilled' ? o.value.n : isDropped(o.reason) ? 'dropped' : o.reason,
  );
}

test('Blackout and Stop go right after the call in flight and drop what they undo', async () => {
  const chase = { type: 'chase', chase: 'white' };
  const off = { type: 'off' };
  const check = { mode: 'pixel', color: 'all', level: 100, pixel: 0, universe: 1, address: 1 };
  const cases = [
    // [the first call (in flight), then what waits behind it; what goes out; each caller's outcome:
    //  the index of the answer it got, or 'dropped']
    [
      (c) => [
        c.fixturesRemove(['a']),
        c.checkStep(true),
        c.fixtureUpdate({ id: 'b' }),
        c.keypadRun('1/1 @ 50'),
        c.speedSet(2),
        c.sourceSet(chase),
        c.checkSet(check),
        c.fixturesPatch(['b'], 1, 1),
        c.keypadClear(),
        c.outputSet({ sacn: true }),
        c.blackout(),
      ],
      [
        'fixtures_remove',
        'blackout',
        'fixture_update',
        'speed_set',
        'fixtures_patch',
        'output_set',
      ],
      [0, 'dropped', 2, 'dropped', 3, 'dropped', 'dropped', 4, 'dropped', 5, 1],
    ],
    // Stop releases no hold: keypad lines stay, in their order.
    [
      (c) => [
        c.speedSet(1),
        c.checkStep(true),
        c.keypadRun('1/1'),
        c.sourceSet(chase),
        c.checkSet(check),
        c.keypadClear(),
        c.speedSet(2),
        c.sourceSet(off),
      ],
      ['speed_set', 'source off', 'keypad_run', 'keypad_clear', 'speed_set'],
      [0, 'dropped', 2, 'dropped', 'dropped', 3, 4, 1],
    ],
    // A Stop already sent stays, and Blackout goes behind it; the same one twice goes out once;
    // what the user made after them goes after them.
    [
      (c) => [
        c.speedSet(1),
        c.sourceSet(off),
        c.keypadRun('1/1'),
        c.blackout(),
        c.sourceSet(off),
        c.blackout(),
        c.sourceSet(chase),
      ],
      ['speed_set', 'source off', 'blackout', 'source chase'],
      [0, 1, 'dropped', 2, 1, 2, 3],
    ],
    [
      (c) => [
        c.speedSet(1),
        c.keypadRun('1/1'),
        c.blackout(),
        c.sourceSet(off),
        c.keypadRun('2/1'),
      ],
      ['speed_set', 'blackout', 'source off', 'keypad_run'],
      [0, 'dropped', 1, 2, 3],
    ],
    // The first call of all is in flight at once and is never dropped.
    [(c) => [c.sourceSet(chase), c.blackout()], ['source chase', 'blackout'], [0, 1]],
  ];
  for (const [make, wantSent, wantOutcomes] of cases) {
    const { calls, invoke } = heldInvoke();
    const { commands } = createClient(invoke);
    const outcomes = await answerAll(calls, make(commands));
    assert.deepEqual(calls.map(what), wantSent, String(make));
    assert.deepEqual(outcomes, wantOutcomes, String(make));
  }
});

test('Blackout and Stop go out without waiting for the call in flight', async () => {
  const { calls, invoke } = heldInvoke();
  const { commands } = createClient(invoke);
  const settled = [];
  const made = [
    commands.fixturesRemove(['a']),
    commands.keypadRun('1/1 @ 50'),
    commands.blackout(),
    commands.speedSet(2),
    commands.sourceSet({ type: 'off' }),
    commands.blackout(),
    commands.sourceSet({ type: 'chase', chase: 'white' }),
  ];
  made.forEach((p, i) =>
    p.then(
      (a) => settled.push([i, a]),
      (r) => settled.push([i, isDropped(r) ? 'dropped' : r]),
    ),
  );
  await tick();
  // In flight, then the safety actions at once, in the order made; the rest waits its turn.
  assert.deepEqual(calls.map(what), ['fixtures_remove', 'blackout', 'source off']);
  calls[2].resolve('stop');
  calls[1].resolve('dark');
  await tick();
  assert.equal(calls.length, 3, 'nothing goes out before the call in flight is answered');
  calls[0].resolve('removed');
  await tick();
  assert.deepEqual(calls.map(what), ['fixtures_remove', 'blackout', 'source off', 'speed_set']);
  calls[3].resolve('speed');
  await tick();
  calls[4].resolve('chase');
  await tick();
  // Answers still reach their callers in the order the commands were made.
  assert.deepEqual(settled, [
    [1, 'dropped'],
    [0, 'removed'],
    [2, 'dark'],
    [5, 'dark'],
    [4, 'stop'],
    [3, 'speed'],
    [6, 'chase'],
  ]);
});

test('every ordered command goes out stamped with its page, its number and when it was made', async () => {
  const { calls, invoke } = heldInvoke();
  let clock = 1000;
  const { commands, callCommand } = createClient(invoke, { page: 'p1', now: () => clock });
  commands.speedSet(2);
  clock = 1010;
  commands.keypadRun('1/1').catch(() => {}); // dropped by the Blackout
  commands.outputStatus();
  commands.preview();
  commands.updateInstall();
  callCommand('plugin:app|version');
  clock = 1020;
  commands.blackout();
  clock = 1030;
  commands.sourceSet({ type: 'off' });
  clock = 1040;
  commands.state();
  await tick();
  // Numbered as they go out, the safety actions sent ahead too; the rest have no stamp.
  const stamps = () =>
    calls.map((c) => [c.name, c.order ? `${c.order.page} ${c.order.seq} ${c.order.made}` : '']);
  assert.deepEqual(stamps(), [
    ['speed_set', 'p1 1 1000'],
    ['output_status', ''],
    ['preview', ''],
    ['update_install', ''],
    ['plugin:app|version', ''],
    ['blackout', 'p1 2 1020'],
    ['source_set', 'p1 3 1030'],
  ]);
  clock = 2000;
  calls[0].resolve({});
  calls[5].resolve({});
  calls[6].resolve({});
  await tick();
  // It waited here, and still goes out with the moment the user made it.
  assert.deepEqual(stamps().at(-1), ['state', 'p1 4 1040']);

  // Each page load has its own id.
  const ids = new Set([newPageId(), newPageId(), newPageId()]);
  assert.equal(ids.size, 3);
  assert.match([...ids][0], /^[0-9a-f]{32}$/);
});

test('a value that replaces a waiting one, and a safety action made again, carry the later moment', async () => {
  const { calls, invoke } = heldInvoke();
  let clock = 1000;
  const { commands } = createClient(invoke, { page: 'p1', now: () => clock });
  commands.fixtureAdd(true, null);
  clock = 1010;
  commands.checkSet({ level: 10 });
  clock = 1020;
  commands.checkSet({ level: 20 });
  await tick();
  calls[0].resolve({});
  await tick();
  assert.equal(calls[1].name, 'check_set');
  assert.equal(calls[1].order.made, 1020);
});

test('a call in flight the core drops is dropped for its callers; its failures stay theirs', async () => {
  const chase = { type: 'chase', chase: 'white' };
  const cases = [
    // [the call in flight, the safety action, how the in-flight call ends, what its caller gets]
    [(c) => c.sourceSet(chase), (c) => c.blackout(), dropped, 'dropped'],
    [(c) => c.keypadRun('1/1'), (c) => c.blackout(), dropped, 'dropped'],
    [(c) => c.checkStep(true), (c) => c.sourceSet({ type: 'off' }), dropped, 'dropped'],
    // Dropped for another page's Blackout, which this page never saw.
    [(c) => c.sourceSet(chase), (c) => c.speedSet(2), dropped, 'dropped'],
    [
      (c) => c.keypadRun('1/1 @ 900'),
      (c) => c.blackout(),
      'levels are 0–100 %',
      'levels are 0–100 %',
    ],
    // An error's text is never taken for a drop.
    [
      (c) => c.speedSet(2),
      (c) => c.blackout(),
      'The command ended without an answer',
      'The command ended without an answer',
    ],
  ];
  for (const [first, after, ending, want] of cases) {
    const { calls, invoke } = heldInvoke();
    const { commands } = createClient(invoke);
    const inFlight = first(commands).catch((r) => (isDropped(r) ? 'dropped' : r));
    const next = after(commands);
    await tick();
    calls[0].reject(ending);
    await tick();
    calls[1].resolve({ n: 1 });
    assert.equal(await inFlight, want, `${first} then ${after}`);
    assert.deepEqual(await next, { n: 1 });
  }
});

test('a timed call goes out only when the last one has answered or failed', async () => {
  const { calls, invoke } = heldInvoke();
  const poll = oneAtATime(() => invoke('output_status'));
  const settle = [(c) => c.resolve({}), (c) => c.reject('Request failed: 500')];
  for (const end of settle) {
    const before = calls.length;
    poll();
    await tick();
    poll();
    poll();
    await tick();
    assert.equal(calls.length, before + 1, 'one on its way');
    end(calls.at(-1));
    await tick();
    poll();
    await tick();
    assert.equal(calls.length, before + 2, 'the next goes once it has ended');
    calls.at(-1).resolve({});
    await tick();
  }
});

test('a preview asked for while one is on its way goes out when that one has ended', async () => {
  const { calls, invoke } = heldInvoke();
  const { commands } = createClient(invoke);
  const ends = [(c) => c.resolve(new ArrayBuffer(3)), (c) => c.reject('Request failed: 500')];
  const first = commands.preview();
  const second = commands.preview();
  const third = commands.preview();
  for (const [n, end] of ends.entries()) {
    await tick();
    assert.equal(calls.length, n + 1, `one on its way after ${n} ended`);
    end(calls[n]);
  }
  await tick();
  calls[2].resolve(new ArrayBuffer(6));
  assert.equal((await first).byteLength, 3);
  await assert.rejects(second, (r) => r === 'Request failed: 500');
  assert.equal((await third).byteLength, 6);
});

test('an update check still running is asked again until its answer is known', async () => {
  const found = { version: '0.2.0', notes: null };
  const cases = [
    // [the core's answers in turn, what the page's call gives]
    [[found], found],
    [[{ pending: true }, { pending: true }, found], found],
    [[{ pending: true }, null], null],
    [[{ pending: true }, new Error('no manifest')], 'no manifest'],
  ];
  for (const [answers, want] of cases) {
    let asked = 0;
    const invoke = async (name) => {
      assert.equal(name, 'update_check');
      const answer = answers[asked++];
      if (answer instanceof Error) throw answer.message;
      return answer;
    };
    const { commands } = createClient(invoke, { askAgainMs: 0 });
    const got = await commands.updateCheck().catch((reason) => reason);
    assert.deepEqual(got, want);
    assert.equal(asked, answers.length);
  }
});

test('a dropped call shows no error; the page shows the View the Blackout answered', async () => {
  const { calls, invoke } = heldInvoke();
  const { commands } = createClient(invoke);
  const shown = [];
  const errors = [];
  const run = createRun(
    (view) => shown.push(view.n),
    (e) => errors.push(e),
    String,
  );
  const runs = [
    run(() => commands.speedSet(2)),
    run(() => commands.checkStep(true)),
    run(() => commands.sourceSet({ type: 'chase', chase: 'rgbw' })),
    run(() => commands.blackout()),
  ];
  await answerAll(calls, []);
  assert.deepEqual(await Promise.all(runs), [{ n: 0 }, null, null, { n: 1 }]);
  assert.deepEqual(calls.map(what), ['speed_set', 'blackout']);
  assert.deepEqual(shown, [0, 1]);
  assert.deepEqual(errors, [null, null]);
});

test('a held key builds no backlog of steps; buttons and keypad lines are kept', async () => {
  const { calls, invoke } = heldInvoke();
  const { commands } = createClient(invoke);
  const made = [commands.checkStep(true)];
  // Repeats while the first step is in flight: one waits, the rest go.
  for (let i = 0; i < 60; i++) made.push(commands.checkStep(true, true));
  // A button's step still queues behind the one waiting, and a repeat then still goes.
  made.push(commands.checkStep(false), commands.checkStep(true, true));
  const lines = ['1/1', '1/1', '@ 50'].map((t) => commands.keypadRun(t));
  const outcomes = await answerAll(calls, made);
  assert.deepEqual(calls.map(what), [
    'step true',
    'step true',
    'step false',
    'keypad_run',
    'keypad_run',
    'keypad_run',
  ]);
  assert.deepEqual(outcomes.slice(0, 2), [0, 1]);
  assert.ok(outcomes.slice(2, 61).every((o) => o === 'dropped'));
  assert.deepEqual(outcomes.slice(61), [2, 'dropped']);
  assert.deepEqual(
    (await Promise.all(lines)).map((a) => a.n),
    [3, 4, 5],
  );

  // Once nothing waits, a repeat goes out again: the check moves as fast as the core answers.
  const next = commands.checkStep(true, true);
  await tick();
  calls[6].resolve({ n: 6 });
  assert.deepEqual(await next, { n: 6 });
});

test('a key let go drops its repeat still waiting; the step in flight and clicks still go', async () => {
  const cases = [
    // [what the user does while the first call is in flight (each call's promise, or nothing for
    //  a key let go); what goes out; each caller's outcome]
    [
      (c) => [c.checkStep(true), c.checkStep(true, true), c.checkStepRelease(true)],
      ['step true'],
      [0, 'dropped'],
    ],
    // The first press and a button's step are no repeats: they go even after the key is let go.
    [
      (c) => [c.speedSet(2), c.checkStep(true), c.checkStepRelease(true), c.checkStep(false)],
      ['speed_set', 'step true', 'step false'],
      [0, 1, 2],
    ],
    // Letting go of R leaves the repeats of F, and what waits beside a repeat stays in its order.
    [
      (c) => [
        c.checkStep(true),
        c.checkStep(true, true),
        c.keypadRun('1/1'),
        c.checkStepRelease(false),
        c.checkStep(false, true),
        c.checkStepRelease(true),
      ],
      ['step true', 'keypad_run'],
      [0, 'dropped', 1, 'dropped'],
    ],
  ];
  for (const [make, wantSent, wantOutcomes] of cases) {
    const { calls, invoke } = heldInvoke();
    const { commands } = createClient(invoke);
    const made = make(commands).filter((p) => p !== undefined);
    const outcomes = await answerAll(calls, made);
    assert.deepEqual(calls.map(what), wantSent, String(make));
    assert.deepEqual(outcomes, wantOutcomes, String(make));
  }
});

test('an error stays until a command made after it was shown succeeds', async () => {
  let error = null;
  const run = createRun(
    () => {},
    (e) => (error = e),
    String,
  );
  const open = [];
  const action = () => new Promise((resolve, reject) => open.push({ resolve, reject }));
  // A failing edit, and a chase clicked at once: the chase's success must not wipe the error.
  const edit = run(action);
  const chase = run(action);
  // A command sent by its caller before the error, its answer handed over later.
  const made = run.mark();
  open[0].reject('strip count must be 1–100000');
  await edit;
  open[1].resolve({});
  await chase;
  assert.equal(error, 'strip count must be 1–100000');
  // Nor does the answer of that command sent before the error; a command made later does.
  const keypad = run(() => Promise.resolve({}), made);
  await keypad;
  assert.equal(error, 'strip count must be 1–100000');
  await run(() => Promise.reject(dropped));
  assert.equal(error, 'strip count must be 1–100000', 'a dropped call leaves it');
  await run(() => Promise.resolve({}));
  assert.equal(error, null);
});

test('a card showing its own error gets it, not the notice, and the View on success', async () => {
  const shown = [];
  const notices = [];
  const run = createRun(
    (view) => shown.push(view),
    (e) => notices.push(e),
    String,
  );
  const own = [];
  const showOwn = (e) => own.push(e);
  assert.equal(
    await run.showingError(() => Promise.reject('levels are 0–100 %, full or out'), showOwn),
    null,
  );
  assert.equal(await run.showingError(() => Promise.reject(dropped), showOwn), null);
  assert.deepEqual([own, notices, shown], [['levels are 0–100 %, full or out'], [], []]);

  // Its line made before a notice error was shown: its success leaves the notice.
  const open = [];
  const line = run.showingError(() => new Promise((resolve) => open.push(resolve)), showOwn);
  await run(() => Promise.reject('strip count must be 1–100000'));
  open[0]({ n: 1 });
  assert.deepEqual(await line, { n: 1 });
  assert.deepEqual(notices, ['strip count must be 1–100000']);
  // Made after it, the notice goes.
  assert.deepEqual(await run.showingError(() => Promise.resolve({ n: 2 }), showOwn), { n: 2 });
  assert.deepEqual(notices, ['strip count must be 1–100000', null]);
  assert.deepEqual(shown, [{ n: 1 }, { n: 2 }]);
  assert.equal(own.length, 1);
});

test('at the close the waiting rig edits go out at once, in order, and the rest drop', async () => {
  const chase = { type: 'chase', chase: 'white' };
  const { calls, invoke } = heldInvoke();
  const { commands, handOver } = createClient(invoke);
  const fixture = (name, extra = {}) => ({ id: 'a', name, ...extra });
  await tick();
  // The last answer the page has: fixture a as the core held it.
  const first = commands.state();
  await tick();
  calls[0].resolve({ n: 0, project: { fixtures: [fixture('Alpha'), { id: 'b', name: 'Beta' }] } });
  await first;
  const renamed = fixture('Omega');
  const made = [
    commands.fixtureUpdate(renamed),
    commands.fixtureAdd(true, null),
    commands.sourceSet(chase),
    // Built as it goes out: on the rename sent ahead of it, which is not answered yet.
    commands.fixtureUpdate((view) => ({ ...view.project.fixtures[0], order: 'grb' })),
    commands.keypadRun('1/1'),
    commands.checkStep(true),
    commands.speedSet(2),
    commands.state(),
  ];
  const outcomes = Promise.allSettled(made);
  await tick();
  assert.equal(calls.length, 2, 'the rename is in flight');
  await handOver();
  assert.deepEqual(calls.map(what), [
    'state',
    'fixture_update',
    'fixture_add',
    'fixture_update',
    'speed_set',
  ]);
  assert.deepEqual(calls[3].args.fixture, fixture('Omega', { order: 'grb' }));
  const seqs = calls.map((c) => c.order.seq);
  assert.deepEqual(
    seqs,
    [...seqs].sort((a, b) => a - b),
    'in the order they were made',
  );
  // Their answers come in any time after; one that fails fails its caller alone.
  calls[4].resolve({ n: 4 });
  calls[3].reject('Couldn\u2019t save');
  calls[2].resolve({ n: 2 });
  calls[1].resolve({ n: 1 });
  assert.deepEqual(
    (await outcomes).map((o) =>
      o.status === 'fulfilled' ? o.value.n : isDropped(o.reason) ? 'dropped' : o.reason,
    ),
    [1, 2, 'dropped', 'Couldn\u2019t save', 'dropped', 'dropped', 4, 'dropped'],
  );
  // Nothing waits any more: done at once.
  await handOver();
  assert.equal(calls.length, 5);
});
