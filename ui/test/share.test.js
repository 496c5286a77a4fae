import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepUnchanged, sameItems } from '../src/lib/share.js';

const strip = (name, address) => ({
  id: name,
  name,
  body: { shape: { count: 5 } },
  patch: { universe: 1, address },
});

test('a new View keeps the parts equal to the last one as the same objects', () => {
  const last = {
    source: { type: 'off' },
    project: { fixtures: [strip('a', 1), strip('b', 21)], groups: [] },
    universes: { universes: [{ universe: 1, uses: [] }], overlaps: [] },
    held: [],
  };
  const cases = [
    // [the answer, the keys and paths that must stay the last View's objects, those that must not]
    [structuredClone(last), ['project', 'universes', 'held', 'source'], []],
    [
      { ...structuredClone(last), source: { type: 'chase', chase: 'white' } },
      ['project', 'universes'],
      ['source'],
    ],
    [
      {
        ...structuredClone(last),
        project: { fixtures: [strip('a', 1), strip('b', 41)], groups: [] },
      },
      ['universes', 'project.fixtures.0', 'project.groups'],
      ['project', 'project.fixtures', 'project.fixtures.1', 'project.fixtures.1.patch'],
    ],
    [
      {
        ...structuredClone(last),
        project: { fixtures: [strip('a', 1), strip('b', 21), strip('c', 41)], groups: [] },
      },
      ['project.fixtures.0', 'project.fixtures.1'],
      ['project', 'project.fixtures'],
    ],
    // A key gone or new, and a value turned to another type, are never taken from the last View.
    [{ ...structuredClone(last), held: undefined, extra: [] }, ['project'], ['held']],
    [
      { ...structuredClone(last), universes: { universes: {}, overlaps: [] } },
      ['universes.overlaps'],
      ['universes'],
    ],
    [
      { ...structuredClone(last), project: { fixtures: [strip('a', 1)], groups: [] } },
      ['project.fixtures.0'],
      ['project.fixtures'],
    ],
  ];
  const at = (view, path) => path.split('.').reduce((v, k) => v?.[k], view);
  for (const [answer, kept, renewed] of cases) {
    const view = keepUnchanged(last, answer);
    assert.notEqual(view, last, 'every answer is a new View');
    assert.deepEqual(view, answer, 'it holds what the answer holds');
    for (const path of kept) assert.equal(at(view, path), at(last, path), `${path} kept`);
    for (const path of renewed) assert.notEqual(at(view, path), at(last, path), `${path} new`);
  }
  assert.equal(keepUnchanged(null, last), last);
});

test('lists compared item by item', () => {
  const cases = [
    [[], [], true],
    [[1, 2], [1, 2], true],
    [[1, 2], [1, 3], false],
    [[1], [1, 1], false],
    [[{ start: 1, end: 4 }], [{ start: 1, end: 4 }], true],
    [[{ start: 1, end: 4 }], [{ start: 1, end: 5 }], false],
    [[{ start: 1 }], [{ start: 1, end: 4 }], false],
    [[[{ name: 'a', moving: false }]], [[{ name: 'a', moving: false }]], true],
    [[[{ name: 'a', moving: false }]], [[{ name: 'a', moving: true }]], false],
    [[[]], [[], []], false],
    [[null], [{}], false],
  ];
  for (const [a, b, want] of cases) assert.equal(sameItems(a, b), want, JSON.stringify([a, b]));
});
