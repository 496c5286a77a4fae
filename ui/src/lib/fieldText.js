// What an edit field shows, as a pure step from one state to the next. A field follows its value
// from outside, except while a command it committed is on its way: the answer may come after the
// user has typed on, and what was typed then must stay. When the latest such command ends, the
// field shows the value again (what the core holds, also when the command was dropped), unless
// the user has typed since or the core refused it (the committed text stays for mending).
//
// State: {text, latest, typedSince}: `latest` is the id of the last committed command still on
// its way (0 for none); `typedSince` whether the user has typed since it was committed.
export function fieldStart(shown) {
  return { text: shown, latest: 0, typedSince: false };
}

// Events:
//   {type: 'typed', text}          the user typed
//   {type: 'value', shown}         the value's text changed from outside
//   {type: 'revert', shown}        Escape, or a number that cannot be read
//   {type: 'finished', text}       an edit ended with nothing sent (or kept by the owner itself)
//   {type: 'committed', text, id}  an edit ended with a command on its way
//   {type: 'settled', id, outcome, shown}  that command ended: 'applied', 'dropped' or 'failed'
export function fieldText(state, event) {
  switch (event.type) {
    case 'typed':
      return { ...state, text: event.text, typedSince: state.latest !== 0 };
    case 'value':
      return state.latest !== 0 ? state : { ...state, text: event.shown };
    case 'revert':
      return { ...state, text: event.shown, typedSince: false };
    case 'finished':
      return { ...state, text: event.text, typedSince: false };
    case 'committed':
      return { text: event.text, latest: event.id, typedSince: false };
    case 'settled': {
      if (event.id !== state.latest) return state;
      const keep = state.typedSince || event.outcome === 'failed';
      return { text: keep ? state.text : event.shown, latest: 0, typedSince: false };
    }
    default:
      return state;
  }
}
