import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  rowBlocks,
  dropAddress,
  fixtureColor,
  shownUniverses,
  overlapChannels,
  usedChannelCount,
  groupFixtures,
  draggedFixtures,
} from '../src/lib/patchGrid.js';
import { placeFixtures, carryOnUniverse } from '../src/lib/placement.js';

const strip = (count, order) => ({
  id: `s${count}${order}`,
  body: { type: 'pixels', shape: { type: 'strip', count, pitch: 1 }, color_order: order },
});
const dmx = (channels) => ({
  id: `d${channels}`,
  body: {
    type: 'dmx',
    mode: { name: 'm', channels: Array.from({ length: channels }, () => ({})) },
  },
});
const seg = (universe, start, end) => ({ universe, start, end });

test('blocks of a row', () => {
  const cases = [
    [
      30,
      40,
      [
        { row: 0, col: 29, len: 3, first: true },
        { row: 1, col: 0, len: 8, first: false },
      ],
    ],
    [1, 1, [{ row: 0, col: 0, len: 1, first: true }]],
    [
      1,
      64,
      [
        { row: 0, col: 0, len: 32, first: true },
        { row: 1, col: 0, len: 32, first: false },
      ],
    ],
    [512, 512, [{ row: 15, col: 31, len: 1, first: true }]],
    [5, 4, []],
  ];
  for (const [s, e, want] of cases) assert.deepEqual(rowBlocks(s, e), want, `${s}-${e}`);
});

test('drop address with its clamps', () => {
  const box = { left: 100, top: 50 };
  const cases = [
    [145, 71, 35],
    [100, 50, 1],
    [100 + 705, 50 + 321, 512], // last pixel of the 1 px border
    [100 + 703, 50, 32],
    [100, 50 + 319, 481],
    [90, 40, 1], // outside, left and above
    [2000, 2000, 512],
  ];
  for (const [x, y, want] of cases) assert.equal(dropAddress(x, y, box), want, `${x},${y}`);
});

test('fixture colours follow the project order', () => {
  const fixtures = [{ id: 'a' }, { id: 'b' }, { id: 'c' }, { id: 'd' }];
  assert.equal(fixtureColor(fixtures, 'a'), 'hsl(0 55% 45%)');
  assert.equal(fixtureColor(fixtures, 'b'), 'hsl(137.508 55% 45%)');
  assert.match(fixtureColor(fixtures, 'd'), /^hsl\(52\.52\d* 55% 45%\)$/);
  assert.equal(fixtureColor(fixtures, 'missing'), 'hsl(0 55% 45%)');
});

test('shown universes', () => {
  const report = (...us) => ({ universes: us.map((universe) => ({ universe, uses: [] })) });
  const cases = [
    [report(), [], [1]],
    [report(3), [], [3, 4]],
    [report(3, 3), [1], [1, 3, 4]],
    [report(63999), [], [63999]],
    [report(2), [9, 3], [2, 3, 9]],
  ];
  for (const [r, added, want] of cases) assert.deepEqual(shownUniverses(r, new Set(added)), want);
});

test('overlaps and used channels', () => {
  const report = {
    universes: [
      {
        universe: 1,
        uses: [
          { start: 10, end: 20 },
          { start: 15, end: 25 },
        ],
      },
    ],
    overlaps: [
      { universe: 1, start: 15, end: 20 },
      { universe: 1, start: 18, end: 20 },
      { universe: 2, start: 1, end: 3 },
    ],
  };
  assert.deepEqual(overlapChannels(report, 1), [15, 16, 17, 18, 19, 20]);
  assert.equal(usedChannelCount(report.universes), 22);
});

test('group fixtures and dragged fixtures', () => {
  const fixtures = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
  const groups = [
    { id: 'g', members: [{ fixture: 'c' }, { fixture: 'a' }, { fixture: 'c' }, { fixture: 'zz' }] },
    { id: 'empty', members: [{ fixture: 'zz' }] },
  ];
  const project = { fixtures, groups };
  assert.deepEqual(
    groupFixtures(fixtures, groups[0]).map((f) => f.id),
    ['a', 'c'],
  );
  assert.deepEqual(groupFixtures(fixtures, groups[1]), []);
  assert.equal(draggedFixtures(project, null), null);
  assert.deepEqual(draggedFixtures(project, { kind: 'fixture', id: 'b' }), [fixtures[1]]);
  assert.equal(draggedFixtures(project, { kind: 'fixture', id: 'gone' }), null);
  assert.equal(draggedFixtures(project, { kind: 'group', id: 'gone' }), null);
});

test('drop placement', () => {
  const cases = [
    {
      name: '60 RGB over 1/400',
      fx: [strip(60, 'rgb')],
      at: [1, 400],
      want: [seg(1, 400, 510), seg(2, 1, 69)],
      hint: 2,
    },
    {
      name: '10 RGBW over 1/510',
      fx: [strip(10, 'rgbw')],
      at: [1, 510],
      want: [seg(2, 1, 40)],
      hint: null,
    },
    {
      name: 'two 10 RGBW over 1/510',
      fx: [strip(10, 'rgbw'), strip(10, 'rgbw')],
      at: [1, 510],
      want: [seg(2, 1, 40), seg(2, 41, 80)],
      hint: 2,
    },
    {
      name: '10 RGB over 1/510',
      fx: [strip(10, 'rgb')],
      at: [1, 510],
      want: [seg(1, 510, 512), seg(2, 1, 27)],
      hint: 2,
    },
    {
      name: 'three dimmers over 1/511',
      fx: [dmx(1), dmx(1), dmx(1)],
      at: [1, 511],
      want: [seg(1, 511, 511), seg(1, 512, 512), seg(2, 1, 1)],
      hint: 2,
    },
    {
      name: 'three dimmers over 1/1',
      fx: [dmx(1), dmx(1), dmx(1)],
      at: [1, 1],
      want: [seg(1, 1, 1), seg(1, 2, 2), seg(1, 3, 3)],
      hint: null,
    },
    {
      name: 'mixed group over 1/300',
      fx: [strip(60, 'rgb'), strip(30, 'rgbw'), dmx(1)],
      at: [1, 300],
      want: [seg(1, 300, 479), seg(1, 480, 511), seg(2, 1, 88), seg(2, 89, 89)],
      hint: 2,
    },
    {
      name: '500 RGB over 2/1',
      fx: [strip(500, 'rgb')],
      at: [2, 1],
      want: [seg(2, 1, 510), seg(3, 1, 510), seg(4, 1, 480)],
      hint: 4,
    },
    {
      name: '100 RGB over 63999/500',
      fx: [strip(100, 'rgb')],
      at: [63999, 500],
      want: [seg(63999, 500, 511)],
      hint: null,
    },
    // A strip that carries past the last universe keeps only the part that fits.
    {
      name: '400 RGB over 63998/1',
      fx: [strip(400, 'rgb')],
      at: [63998, 1],
      want: [seg(63998, 1, 510), seg(63999, 1, 510)],
      hint: 63999,
    },
    // More than 512 channels: the first-unit test moves it on, and the segment is cut at 512.
    {
      name: '600-channel DMX over 1/1',
      fx: [dmx(600)],
      at: [1, 1],
      want: [seg(2, 1, 512)],
      hint: null,
    },
    {
      name: '600-channel DMX after a dimmer',
      fx: [dmx(1), dmx(600)],
      at: [5, 1],
      want: [seg(5, 1, 1), seg(6, 1, 512)],
      hint: 6,
    },
    // A dimmer after a full universe 63999 lands in 64000, which no box shows.
    {
      name: 'dimmer past the last universe',
      fx: [strip(128, 'rgbw'), dmx(1)],
      at: [63999, 1],
      want: [seg(63999, 1, 512), seg(64000, 1, 1)],
      hint: 64000,
    },
    {
      name: 'a strip after a full universe 63999',
      fx: [strip(128, 'rgbw'), strip(5, 'rgb')],
      at: [63999, 1],
      want: [seg(63999, 1, 512)],
      hint: null,
    },
    {
      name: 'an empty DMX mode',
      fx: [dmx(0), dmx(1)],
      at: [1, 7],
      want: [seg(1, 7, 7)],
      hint: null,
    },
  ];
  for (const c of cases) {
    const [universe, address] = c.at;
    const got = placeFixtures(c.fx, universe, address);
    assert.deepEqual(got, c.want, c.name);
    assert.equal(carryOnUniverse(got, { universe, address }), c.hint, c.name);
  }
  assert.equal(carryOnUniverse([seg(1, 1, 1), seg(2, 1, 1)], null), null);
});
