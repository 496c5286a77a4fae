// A new View most often differs from the last in a few keys. Parts equal to the last View's are
// kept as those very objects, so cards can tell an unchanged part by identity alone and skip it.

function isObject(value) {
  return typeof value === 'object' && value !== null;
}

// `next`, or `previous` when the two are equal, with every equal part taken from `previous`.
// An answer most often equals the last View in nearly all of it, so nothing is copied until a
// part is found to differ: then the parts before it are taken from `previous` as they were.
function reuseEqual(previous, next) {
  if (previous === next || !isObject(previous) || !isObject(next)) return next;
  if (Array.isArray(next)) {
    if (!Array.isArray(previous)) return next;
    let out = previous.length === next.length ? null : next.slice(0, 0);
    for (let i = 0; i < next.length; i++) {
      const kept = reuseEqual(previous[i], next[i]);
      if (out === null && kept !== previous[i]) out = previous.slice(0, i);
      if (out !== null) out.push(kept);
    }
    return out ?? previous;
  }
  if (Array.isArray(previous)) return next;
  let out = null;
  let count = 0;
  for (const key in next) {
    if (!Object.hasOwn(next, key)) continue;
    count++;
    const had = Object.hasOwn(previous, key);
    const kept = had ? reuseEqual(previous[key], next[key]) : next[key];
    if (out === null && (!had || kept !== previous[key])) {
      out = {};
      for (const k in next) {
        if (k === key) break;
        if (Object.hasOwn(next, k)) out[k] = previous[k];
      }
    }
    if (out !== null) out[key] = kept;
  }
  if (out !== null) return out;
  if (count === Object.keys(previous).length) return previous;
  // Keys the answer no longer has: the answer's own keys, with the last View's values.
  out = {};
  for (const key in next) if (Object.hasOwn(next, key)) out[key] = previous[key];
  return out;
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
