import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  HISTORY_LENGTH,
  padKey,
  levelLine,
  pushHistory,
  isDigitKey,
  padRows,
  keypadStart,
  keypadStep,
} from '../src/lib/keypad.js';

test('pad keys build the line', () => {
  let line = '';
  for (const k of ['1', '/', '1', 'thru', '1', '/', '1', '0', '@', '5', '0'])
    line = padKey(line, k);
  assert.equal(line, '1/1 thru 1/10 @ 50');
  assert.equal(padKey('', 'thru'), ' thru ');
  assert.equal(padKey('1/1   ', '+'), '1/1 + ');
});

test('backspace on the pad', () => {
  const cases = [
    ['1/1 thru ', '1/1'],
    ['1/1 @ full', '1/1 @'],
    ['1/1 @', '1/1'],
    ['12', '1'],
    ['1/1 THRU', '1/1'],
    ['2/5 @ Out  ', '2/5 @'],
    ['', ''],
    ['   ', ''],
  ];
  for (const [line, want] of cases) assert.equal(padKey(line, '⌫'), want, JSON.stringify(line));
});

test('level buttons rewrite the selection', () => {
  const cases = [
    ['1/1 thru 1/10 @ 75', '50', '1/1 thru 1/10 @ 50'],
    ['1/1 thru 1/10', 'full', '1/1 thru 1/10 @ full'],
    ['2/5 @ 1/7', 'out', '2/5 @ out'],
    ['1/1 at 50', 'full', '1/1 at 50 @ full'],
    ['', 'full', ' @ full'],
  ];
  for (const [line, word, want] of cases) assert.equal(levelLine(line, word), want);
  assert.equal(levelLine('', 'full').trim(), '@ full');
});

test(`history: newest first, no repeats, at most ${HISTORY_LENGTH}`, () => {
  let h = [];
  for (const t of ['1/1 @ 50', '2/1', '1/1 @ 50']) h = pushHistory(h, t);
  assert.deepEqual(h, ['1/1 @ 50', '2/1']);
  for (const t of ['a', 'b', 'c', 'd', 'e']) h = pushHistory(h, t);
  assert.deepEqual(h, ['e', 'd', 'c', 'b', 'a', '1/1 @ 50']);
  assert.deepEqual(pushHistory(h, 'E'), ['E', 'e', 'd', 'c', 'b', 'a']);
});

test('pad key classes', () => {
  const digits = padRows
    .flat()
    .filter((k) => isDigitKey(k.value))
    .map((k) => k.value);
  assert.deepEqual(digits.sort(), ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9']);
});

// Every order in which the answers of `runs` can come among the user's `steps`: each after its
// own run and after the one before it.
function answerOrders(steps, answers) {
  const orders = [];
  const place = (at, made, next, order) => {
    if (next < answers.length && next < made)
      place(at, made, next + 1, [...order, { answer: next }]);
    if (at < steps.length) {
      const ran = steps[at].type === 'run' ? 1 : 0;
      place(at + 1, made + ran, next, [...order, steps[at]]);
    }
    if (at === steps.length && next === answers.length) orders.push(order);
  };
  place(0, 0, 0, []);
  return orders;
}

// Plays one order through the card's rule: the line after each of the user's steps, and what the
// card shows at the end.
function play(order, answers) {
  let state = keypadStart();
  const texts = [];
  const lines = [];
  for (const step of order) {
    if (step.answer === undefined) {
      if (step.type === 'run') {
        texts.push(step.text);
        state = keypadStep(state, { type: 'run' });
      } else {
        state = keypadStep(state, step);
      }
      lines.push(state.line);
      continue;
    }
    const id = step.answer + 1;
    const text = texts[step.answer];
    const a = answers[step.answer];
    if (a === 'ran') state = keypadStep(state, { type: 'ran', id, text });
    else if (a !== 'dropped') state = keypadStep(state, { type: 'refused', id, text, error: a });
  }
  return { lines, line: state.line, error: state.error, history: state.history };
}

test('the same keys give the same line and error, whenever the answers come', () => {
  const edit = (line) => ({ type: 'edit', line });
  const run = (text) => ({ type: 'run', text });
  const levels = 'levels are 0–100 %, full or out';
  const cases = [
    // [what, the user's steps, each run's answer ('ran', 'dropped' or the refusal), the card at
    //  the end: its line, error and history]
    [
      'a refused line, the next typed on and run',
      [edit('1/1 +'), run('1/1 +'), edit('1'), edit('1/2'), edit('1/2 @ 60'), run('1/2 @ 60')],
      ['that is not a channel', 'ran'],
      { line: '', error: null, history: ['1/2 @ 60'] },
    ],
    [
      'a refused line and the next typed on: the refusal stays in view',
      [edit('1/1 @ 150'), run('1/1 @ 150'), edit('1/2'), edit('1/2 @ 60')],
      [levels],
      { line: '1/2 @ 60', error: { text: levels, refused: '1/1 @ 150' }, history: [] },
    ],
    [
      'typed and erased after a refused line: the line stays empty',
      [edit('1/1 thru'), run('1/1 thru'), edit('1'), edit('')],
      ['thru needs an end'],
      { line: '', error: { text: 'thru needs an end', refused: '1/1 thru' }, history: [] },
    ],
    [
      'two refusals: the newer one shows',
      [run('1/1 @ 150'), edit('2/1 @ 300'), run('2/1 @ 300'), edit('3')],
      [levels, 'too high'],
      { line: '3', error: { text: 'too high', refused: '2/1 @ 300' }, history: [] },
    ],
    [
      'a line that ran, then a refused one',
      [run('1/1'), run('1/1 @ 150')],
      ['ran', levels],
      { line: '', error: { text: levels, refused: '1/1 @ 150' }, history: ['1/1'] },
    ],
    [
      'a line dropped by a Blackout leaves the refusal before it',
      [run('1/1 @ 150'), edit('2'), run('2'), edit('4')],
      [levels, 'dropped'],
      { line: '4', error: { text: levels, refused: '1/1 @ 150' }, history: [] },
    ],
  ];
  for (const [what, steps, answers, want] of cases) {
    const orders = answerOrders(steps, answers);
    const userLines = steps.map((s) => (s.type === 'run' ? '' : s.line));
    for (const order of orders) {
      const got = play(order, answers);
      assert.deepEqual(got.lines, userLines, `${what}: the line as typed`);
      assert.deepEqual({ line: got.line, error: got.error, history: got.history }, want, what);
    }
    assert.ok(orders.length > 1, `${what}: more than one order`);
  }
});

test('an older answer that comes after a newer one changes no error', () => {
  const levels = 'levels are 0–100 %, full or out';
  let s = keypadStart();
  s = keypadStep(s, { type: 'run' });
  s = keypadStep(s, { type: 'run' });
  s = keypadStep(s, { type: 'refused', id: 2, text: '1/2 @ 150', error: levels });
  s = keypadStep(s, { type: 'ran', id: 1, text: '1/1' });
  assert.deepEqual(s.error, { text: levels, refused: '1/2 @ 150' });
  assert.deepEqual(s.history, ['1/1']);
  s = keypadStep(keypadStep(keypadStart(), { type: 'run' }), { type: 'run' });
  s = keypadStep(s, { type: 'ran', id: 2, text: '1/2' });
  s = keypadStep(s, { type: 'refused', id: 1, text: '1/1 @ 150', error: levels });
  assert.equal(s.error, null);
});
