// Which items of a long list of equal-height items are in the document: those in view plus a
// margin, and a few more that must stay (the focused one and its neighbours, a drag's source).
// The skipped runs become spacers of the same height, so the scroll height and the place of every
// item stay as if all were there.

// The range [first, last) of items that overlap viewTop..viewBottom (in list coordinates, items
// `pitch` apart), widened by `margin` items each side and rounded out to whole `chunk`s, so that
// scrolling changes it only every few items.
export function visibleRange(viewTop, viewBottom, pitch, count, margin, chunk = 1) {
  if (count <= 0 || !(pitch > 0)) return { first: 0, last: Math.max(0, count) };
  const top = Math.floor(Math.max(0, viewTop) / pitch) - margin;
  const bottom = Math.ceil(Math.max(0, viewBottom) / pitch) + margin;
  const first = Math.max(0, Math.floor(top / chunk) * chunk);
  const last = Math.min(count, Math.max(first + 1, Math.ceil(bottom / chunk) * chunk));
  return { first: Math.min(first, count - 1), last };
}

// The list as it is drawn, in order: {index} for an item in the document, {gap: n} for n items
// left out. `keep` adds items outside [first, last); indices out of 0..count-1 are ignored.
export function windowRuns(count, first, last, keep = []) {
  const lo = Math.max(0, Math.min(first, count));
  const hi = Math.max(lo, Math.min(last, count));
  const extra = [...new Set(keep)]
    .filter((i) => Number.isInteger(i) && i >= 0 && i < count && (i < lo || i >= hi))
    .sort((a, b) => a - b);
  const shown = [];
  const push = (i) => shown.push(i);
  let k = 0;
  while (k < extra.length && extra[k] < lo) push(extra[k++]);
  for (let i = lo; i < hi; i++) push(i);
  while (k < extra.length) push(extra[k++]);

  const runs = [];
  let next = 0;
  for (const i of shown) {
    if (i > next) runs.push({ gap: i - next });
    runs.push({ index: i });
    next = i + 1;
  }
  if (count > next) runs.push({ gap: count - next });
  return runs;
}

// A spacer standing for n items in a list whose items are `pitch` apart with `gap` between them:
// the gap on its far side is drawn by the list, so the spacer leaves it out.
export function spacerHeight(n, pitch, gap) {
  return Math.max(0, n * pitch - gap);
}
