// What an edit field shows, as a pure step from one state to the next. A field follows its value
// from outside, except while a command it committed is on its way (the answer may come after the
// user has typed on, and what was typed then must stay) and while it has the focus (nothing but
// the user changes the text under the caret; a value that came meanwhile shows when the field is
// left with the text it showed when the user entered it). When the latest such command ends,
// the field shows the value again (what the core holds, also when the command was dropped),
// unless the user has typed since or the core refused it (the committed text stays for
// mending).
//
// State: {text, latest, sent, sentText, typedSince, focused, entered, stale}: `latest` is the id
// of the last committed command still on its way (0 for none), `sent` the value it carries and
// `sentText` the text it showed; `typedSince` whether the user has typed since it was committed;
// `entered` the text the field showed when it took the focus (or was reverted), null while it has
// no focus; `stale` whether a value came that the text does not show yet.
export function fieldStart(shown) {
  return {
    text: shown,
    latest: 0,
    sent: undefined,
    sentText: '',
    typedSince: false,
    focused: false,
    entered: null,
    stale: false,
  };
}

// What a commit is compared with: the last value the field sent while any of its commands is on
// its way, else the value as the owner has it. Comparing with the value alone would lose an edit
// back to the old value made before the first one's answer.
export function commitBase(state, value) {
  return state.latest !== 0 ? state.sent : value;
}

// Whether leaving the field sends nothing and only brings in a value that came meanwhile: the
// text is what the field showed when the user entered it (nothing typed, or typed and erased).
// Sending it would undo a change another page made to the same value in the meantime.
export function leavesUntouched(state) {
  return state.entered !== null && state.text === state.entered;
}

// Shows `shown` unless the field has the focus, where it waits for the field to be left.
function follow(state, shown) {
  return state.focused ? { ...state, stale: true } : { ...state, text: shown, stale: false };
}

const ended = { focused: false, entered: null, typedSince: false };

// Events:
//   {type: 'focus'}                the field took the focus
//   {type: 'typed', text}          the user typed
//   {type: 'value', shown}         the value's text changed from outside
//   {type: 'revert', shown, left}  Escape, or a number that cannot be read as the field is left
//   {type: 'left', shown}          the field lost the focus showing what it showed when entered
//   {type: 'finished', text}       an edit ended with nothing sent (or kept by the owner itself)
//   {type: 'committed', text, id, sent}  an edit ended with a command carrying `sent` on its way
//   {type: 'settled', id, outcome, shown}  that command ended: 'applied', 'dropped' or 'failed'
export function fieldText(state, event) {
  switch (event.type) {
    case 'focus':
      return { ...state, focused: true, entered: state.text };
    case 'typed':
      return { ...state, text: event.text, typedSince: state.latest !== 0 };
    case 'value':
      return state.latest !== 0 ? state : follow(state, event.shown);
    case 'revert': {
      // Back to what the core will hold: the last value sent while it is on its way.
      const text = state.latest !== 0 ? state.sentText : event.shown;
      const entered = event.left || !state.focused ? null : text;
      const left = event.left ? { focused: false } : {};
      return { ...state, ...left, text, typedSince: false, entered, stale: false };
    }
    case 'left':
      return {
        ...state,
        ...ended,
        ...(state.latest === 0 && state.stale ? { text: event.shown, stale: false } : {}),
      };
    case 'finished':
      return { ...state, ...ended, text: event.text, stale: false };
    case 'committed':
      return {
        ...state,
        ...ended,
        text: event.text,
        latest: event.id,
        sent: event.sent,
        sentText: event.text,
        stale: false,
      };
    case 'settled': {
      // Only the answer of the latest commit ends the wait: an older one may come first.
      if (event.id !== state.latest) return state;
      const done = { ...state, latest: 0, typedSince: false };
      const keep = state.typedSince || event.outcome === 'failed';
      return keep ? done : follow(done, event.shown);
    }
    default:
      return state;
  }
}
