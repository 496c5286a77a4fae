import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  HISTORY_LENGTH,
  padKey,
  levelLine,
  pushHistory,
  isDigitKey,
  padRows,
  lineAfterRun,
  lineAfterFailure,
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

test('a history entry that ran empties the line only while it still holds what it held', () => {
  const cases = [
    // the field when the answer came, the field when the run was made → the field after
    ['1/1 @ 50', '1/1 @ 50', ''],
    // typed ahead, cut short or pasted over before the answer: it stays whole
    ['1/2 @ 60', '1/1 @ 50', '1/2 @ 60'],
    ['1/2', '1/1 @ 50', '1/2'],
    ['', '1/1 @ 50', ''],
    // a level button or a history entry runs another text: the line it was made on goes
    ['1/1 thru 1/10', '1/1 thru 1/10', ''],
  ];
  for (const [line, sentFrom, want] of cases) assert.equal(lineAfterRun(line, sentFrom), want);
});

test('a line that did not run comes back only into an empty line', () => {
  const cases = [
    // the line when the refusal came, the line the run was made on → the line after
    ['', '2/5 @ 500', '2/5 @ 500'],
    // typed since: what was typed stays
    ['2 @ 60', '2/5 @ 500', '2 @ 60'],
    ['2', '1/1', '2'],
  ];
  for (const [line, madeOn, want] of cases) assert.equal(lineAfterFailure(line, madeOn), want);
});
