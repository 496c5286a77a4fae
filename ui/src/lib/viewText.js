// Reads answers' JSON text. A View's text begins with its big parts, "project" and
// "universes", and most answers (a chase, Stop, Blackout, a step) leave both as they were: when
// an answer begins with the very text of the last View's big parts, those are taken as the last
// View's objects and only the rest is read. So such an answer costs the page a comparison of
// text, not the reading of the whole rig.

const isSpace = (c) => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;

function skipSpace(text, i) {
  while (i < text.length && isSpace(text.charCodeAt(i))) i++;
  return i;
}

// Index just past the string whose opening quote is at i, or -1.
function skipString(text, i) {
  for (let j = i + 1; ;) {
    const q = text.indexOf('"', j);
    if (q < 0) return -1;
    let slashes = 0;
    while (text.charCodeAt(q - 1 - slashes) === 0x5c) slashes++;
    if (slashes % 2 === 0) return q + 1;
    j = q + 1;
  }
}

// Index just past the JSON value that starts at i (after any white space), or -1.
export function skipValue(text, i) {
  i = skipSpace(text, i);
  const c = text.charCodeAt(i);
  if (c === 0x22) return skipString(text, i);
  if (c !== 0x7b && c !== 0x5b) {
    let j = i;
    while (j < text.length) {
      const d = text.charCodeAt(j);
      if (d === 0x2c || d === 0x7d || d === 0x5d || isSpace(d)) break;
      j++;
    }
    return j > i ? j : -1;
  }
  let depth = 0;
  for (let j = i; j < text.length; j++) {
    const d = text.charCodeAt(j);
    if (d === 0x22) {
      j = skipString(text, j) - 1;
      if (j < 0) return -1;
    } else if (d === 0x7b || d === 0x5b) {
      depth++;
    } else if (d === 0x7d || d === 0x5d) {
      depth--;
      if (depth === 0) return j + 1;
    }
  }
  return -1;
}

// Where the text of an object's leading `keys` ends (just past the last one's value), or -1
// when the text does not begin with exactly those keys.
export function leadingPartsEnd(text, keys) {
  let i = skipSpace(text, 0);
  if (text.charCodeAt(i) !== 0x7b) return -1;
  i++;
  for (let k = 0; k < keys.length; k++) {
    i = skipSpace(text, i);
    if (k > 0) {
      if (text.charCodeAt(i) !== 0x2c) return -1;
      i = skipSpace(text, i + 1);
    }
    const quoted = `"${keys[k]}"`;
    if (!text.startsWith(quoted, i)) return -1;
    i = skipSpace(text, i + quoted.length);
    if (text.charCodeAt(i) !== 0x3a) return -1;
    i = skipValue(text, i + 1);
    if (i < 0) return -1;
  }
  return i;
}

const BIG_PARTS = ['project', 'universes'];

// A reader of answer texts (text → value) that remembers the last View it read.
export function createAnswerReader() {
  let last = null; // { head: the text of the big parts, value }
  return function read(text) {
    if (last && text.length > last.head.length && text.startsWith(last.head)) {
      const rest = text.slice(last.head.length);
      if (skipSpace(rest, 0) < rest.length && rest.charCodeAt(skipSpace(rest, 0)) === 0x2c) {
        const tail = JSON.parse(`{${rest.slice(skipSpace(rest, 0) + 1)}`);
        return { project: last.value.project, universes: last.value.universes, ...tail };
      }
    }
    const value = JSON.parse(text);
    const end = leadingPartsEnd(text, BIG_PARTS);
    if (end > 0) last = { head: text.slice(0, end), value };
    return value;
  };
}
