// Geometry and derived lists of the patch view's universe grids.
import { CHANNELS_PER_UNIVERSE, FIRST_UNIVERSE, LAST_UNIVERSE } from './universeLimits.js';

export const COLS = 32;
export const ROWS = CHANNELS_PER_UNIVERSE / COLS;
export const CELL_W = 22;
export const CELL_H = 20;

// One block per grid row that the channel range start..end touches.
export function rowBlocks(start, end) {
  const blocks = [];
  let c = start;
  while (c <= end) {
    const row = Math.floor((c - 1) / COLS);
    const col = (c - 1) % COLS;
    const len = Math.min(end - c + 1, COLS - col);
    blocks.push({ row, col, len, first: c === start });
    c += len;
  }
  return blocks;
}

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// The channel under the pointer, from the grid's bounding box; always one of the universe's.
export function dropAddress(clientX, clientY, box) {
  const col = clamp(Math.floor((clientX - box.left) / CELL_W), 0, COLS - 1);
  const row = clamp(Math.floor((clientY - box.top) / CELL_H), 0, ROWS - 1);
  return row * COLS + col + 1;
}

// A fixture's colour from its place in the project; a fixture not in it takes the first colour.
// fixtureColors makes the lookup once for many ids.
export function fixtureColors(fixtures) {
  const index = new Map(fixtures.map((f, i) => [f.id, i]));
  return (id) => `hsl(${((index.get(id) ?? 0) * 137.508) % 360} 55% 45%)`;
}

export function fixtureColor(fixtures, id) {
  return fixtureColors(fixtures)(id);
}

// The entries of a patch report by universe, each list in report order.
export function entriesByUniverse(report) {
  const by = new Map();
  for (const e of report?.universes ?? []) {
    if (!by.has(e.universe)) by.set(e.universe, []);
    by.get(e.universe).push(e);
  }
  return by;
}

export function usedUniverses(report) {
  const set = new Set((report?.universes ?? []).map((e) => e.universe));
  return [...set].sort((a, b) => a - b);
}

export function highestUsed(report) {
  const used = usedUniverses(report);
  return used.length ? used[used.length - 1] : 0;
}

export function nextUniverse(report) {
  return Math.min(highestUsed(report) + 1, LAST_UNIVERSE);
}

export function shownUniverses(report, added) {
  const set = new Set([...usedUniverses(report), ...added, nextUniverse(report)]);
  return [...set].sort((a, b) => a - b);
}

export function overlapChannels(report, universe) {
  const set = new Set();
  for (const o of report?.overlaps ?? []) {
    if (o.universe !== universe) continue;
    for (let c = o.start; c <= o.end; c++) set.add(c);
  }
  return [...set].sort((a, b) => a - b);
}

// Channels two uses share count once for each use.
export function usedChannelCount(entries) {
  let n = 0;
  for (const e of entries) for (const u of e.uses) n += u.end - u.start + 1;
  return n;
}

// A group's fixtures in project order, each once.
export function groupFixtures(fixtures, group) {
  const ids = new Set((group?.members ?? []).map((m) => m.fixture));
  return fixtures.filter((f) => ids.has(f.id));
}

export function draggedFixtures(project, drag) {
  if (!drag) return null;
  const fixtures = project.fixtures ?? [];
  if (drag.kind === 'fixture') {
    const f = fixtures.find((x) => x.id === drag.id);
    return f ? [f] : null;
  }
  const group = (project.groups ?? []).find((g) => g.id === drag.id);
  return group ? groupFixtures(fixtures, group) : null;
}

export function isWholeUniverse(n) {
  return Number.isInteger(n) && n >= FIRST_UNIVERSE && n <= LAST_UNIVERSE;
}
