// A new View most often differs from the last in a few keys. Parts equal to the last View's are
// kept as those very objects, so cards can tell an unchanged part by identity alone and skip it.

function isObject(value) {
  return typeof value === 'object' && value !== null;
}

// `next`, or `previous` when the two are equal, with every equal part taken from `previous`.
function reuseEqual(previous, next) {
  if (previous === next || !isObject(previous) || !isObject(next)) return next;
  if (Array.isArray(next)) {
    if (!Array.isArray(previous)) return next;
    let same = previous.length === next.length;
    const out = next.map((item, i) => {
      const kept = reuseEqual(previous[i], item);
      if (kept !== previous[i]) same = false;
      return kept;
    });
    return same ? previous : out;
  }
  if (Array.isArray(previous)) return next;
  const keys = Object.keys(next);
  let same = keys.length === Object.keys(previous).length;
  const out = {};
  for (const key of keys) {
    const kept = reuseEqual(previous[key], next[key]);
    if (kept !== previous[key] || !Object.hasOwn(previous, key)) same = false;
    out[key] = kept;
  }
  return same ? previous : out;
}

// Always a new View, as every answer is one (the live output restarts on each), holding the
// previous View's parts wherever they are unchanged.
export function keepUnchanged(previous, next) {
  if (!isObject(previous) || !isObject(next) || Array.isArray(next)) return next;
  const out = {};
  for (const key of Object.keys(next)) out[key] = reuseEqual(previous[key], next[key]);
  return out;
}

// Lists compared item by item; each item compared as given, or key by key when it is an object.
export function sameItems(a, b) {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  return a.every((x, i) => {
    const y = b[i];
    if (x === y) return true;
    if (Array.isArray(x)) return Array.isArray(y) && sameItems(x, y);
    if (typeof x !== 'object' || typeof y !== 'object' || x === null || y === null) return false;
    const keys = Object.keys(x);
    return keys.length === Object.keys(y).length && keys.every((k) => x[k] === y[k]);
  });
}
