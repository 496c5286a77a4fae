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

export function pushHistory(history, text) {
  return [text, ...history.filter((h) => h !== text)].slice(0, HISTORY_LENGTH);
}

// The card's line, history and error, as a pure step from one state to the next, so that the same
// keys give the same line however late the answers come: running a line empties it at once and no
// answer ever changes it again. A refusal shows with the text it refused, and stays until a line
// made after it has run; an answer older than the newest one in changes no error.
//
// State: {line, history, error, made, newest}: `error` is null or {text, refused} (the core's
// words, the line it refused); `made` counts the runs made; `newest` is the number of the newest
// run whose answer is in.
export function keypadStart() {
  return { line: '', history: [], error: null, made: 0, newest: 0 };
}

// Events:
//   {type: 'edit', line}            the user typed, pressed a pad key, Clear or Escape
//   {type: 'run'}                   a line went out; it is run number `made` of the state after
//   {type: 'ran', id, text}         the core took run `id`, of `text`
//   {type: 'refused', id, text, error}  the core refused run `id`, of `text`, with `error`
// A run that went nowhere (dropped by a Blackout) has no answer here: it changes nothing.
export function keypadStep(state, event) {
  switch (event.type) {
    case 'edit':
      return { ...state, line: event.line };
    case 'run':
      return { ...state, line: '', made: state.made + 1 };
    case 'ran': {
      const history = pushHistory(state.history, event.text);
      if (event.id < state.newest) return { ...state, history };
      return { ...state, history, error: null, newest: event.id };
    }
    case 'refused': {
      if (event.id < state.newest) return state;
      const error = { text: event.error, refused: event.text };
      return { ...state, error, newest: event.id };
    }
    default:
      return state;
  }
}
