import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spacerHeight, visibleRange, windowRuns } from '../src/lib/listWindow.js';

test('visible range with its margin, chunks and ends', () => {
  const cases = [
    // viewTop, viewBottom, pitch, count, margin, chunk → [first, last)
    [
      [0, 100, 10, 1000, 0, 1],
      [0, 10],
    ],
    [
      [0, 100, 10, 1000, 5, 1],
      [0, 15],
    ],
    [
      [505, 605, 10, 1000, 0, 1],
      [50, 61],
    ],
    [
      [505, 605, 10, 1000, 4, 8],
      [40, 72],
    ],
    [
      [9990, 10100, 10, 1000, 4, 8],
      [992, 1000],
    ], // past the end
    [
      [-50, 40, 10, 3, 2, 1],
      [0, 3],
    ], // the list starts below the view's top
    [
      [20000, 20400, 10, 100, 2, 1],
      [99, 100],
    ], // scrolled below the list: its last item stays
    [
      [0, 100, 10, 0, 2, 1],
      [0, 0],
    ],
    [
      [0, 100, 0, 5, 2, 1],
      [0, 5],
    ], // not measured: everything
  ];
  for (const [args, [first, last]] of cases) {
    assert.deepEqual(visibleRange(...args), { first, last }, JSON.stringify(args));
  }
});

test('runs of items and gaps, with kept items outside the range', () => {
  const runs = (...args) =>
    windowRuns(...args)
      .map((r) => (r.index === undefined ? `-${r.gap}` : String(r.index)))
      .join(' ');
  assert.equal(runs(10, 3, 6), '-3 3 4 5 -4');
  assert.equal(runs(10, 0, 10), '0 1 2 3 4 5 6 7 8 9');
  assert.equal(runs(10, 3, 6, [0, 9]), '0 -2 3 4 5 -3 9');
  assert.equal(runs(10, 3, 6, [1, 2, 4, 7, 7]), '-1 1 2 3 4 5 -1 7 -2');
  assert.equal(runs(10, 3, 6, [-1, 10, 2.5, undefined]), '-3 3 4 5 -4');
  assert.equal(runs(4, 6, 9), '-4'); // the range past a list that shrank
  assert.equal(runs(0, 0, 5, [0]), '');
});

test('a spacer and the gaps beside it add up to the items it stands for', () => {
  // n items of height h with gaps g take n·h + (n−1)·g; with the gap after the spacer,
  // n·(h+g).
  const h = 27,
    g = 2;
  for (const n of [1, 2, 50]) assert.equal(spacerHeight(n, h + g, g) + g, n * (h + g));
  assert.equal(spacerHeight(0, h + g, g), 0);
});
