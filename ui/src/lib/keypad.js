// The keypad card's text rules: the on-screen pad, the level buttons and the history.

export const padRows = [
  [{ value: '7' }, { value: '8' }, { value: '9' }, { value: 'thru', caption: 'Thru' }],
  [{ value: '4' }, { value: '5' }, { value: '6' }, { value: '+' }],
  [{ value: '1' }, { value: '2' }, { value: '3' }, { value: '-' }],
  [{ value: '/' }, { value: '0' }, { value: '@' }, { value: '⌫' }],
];

export const levelButtons = [
  { caption: 'Full', word: 'full' },
  { caption: '75', word: '75' },
  { caption: '50', word: '50' },
  { caption: '25', word: '25' },
  { caption: 'Out', word: 'out' },
];

export const HISTORY_LENGTH = 6;

export function isDigitKey(value) {
  return /[0-9]/.test(value);
}

const TRAILING_WORD = /(thru|full|out)$/i;

// The line after a pad key is pressed.
export function padKey(line, key) {
  if (key === '⌫') {
    const trimmed = line.trimEnd();
    const word = trimmed.match(TRAILING_WORD);
    const cut = word ? trimmed.slice(0, -word[1].length) : trimmed.slice(0, -1);
    return cut.trimEnd();
  }
  if (/^[A-Za-z@+-]+$/.test(key)) return `${line.trimEnd()} ${key} `;
  return line + key;
}

// The text a level button runs: the selection before the first "@", at that level.
export function levelLine(line, word) {
  const at = line.indexOf('@');
  const selection = (at >= 0 ? line.slice(0, at) : line).trim();
  return `${selection} @ ${word}`;
}

// The line once a history entry's run has succeeded: emptied while it still holds what it held
// when the entry was pressed, else what the user typed since stays (the next line, typed ahead).
export function lineAfterRun(line, madeOn) {
  return line === madeOn ? '' : line;
}

// The line once a run that emptied it at once has failed: the line it was made on comes back for
// mending while nothing was typed since; what was typed since stays.
export function lineAfterFailure(line, madeOn) {
  return line === '' ? madeOn : line;
}

export function pushHistory(history, text) {
  return [text, ...history.filter((h) => h !== text)].slice(0, HISTORY_LENGTH);
}
