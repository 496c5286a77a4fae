// The command client: every native command the page sends, with its argument object, in the
// order the page made them (see commandQueue.js), over whatever transport `invoke` is.
import { createCommandQueue, isDropped, oneInFlight } from './commandQueue.js';

// One named argument; a builder (see commandQueue.js) builds its value as the command goes out.
function named(key, value) {
  return typeof value === 'function' ? (answer) => ({ [key]: value(answer) }) : { [key]: value };
}

// How long the page waits before it asks again for an update check that is still running.
const UPDATE_ASK_AGAIN_MS = 500;

// `options.page`: this page's id (random when not given); `options.now`: the clock that stamps
// each command as it is made (the wall clock when not given); `options.askAgainMs`: the wait
// between asks of a running update check.
export function createClient(invoke, { page, now, askAgainMs = UPDATE_ASK_AGAIN_MS } = {}) {
  const send = createCommandQueue(invoke, {
    ...(page === undefined ? {} : { page }),
    ...(now === undefined ? {} : { now }),
  });
  // Asynchronous itself, so a missing or throwing bridge still gives a rejected promise.
  async function callCommand(name, args = {}, options = {}) {
    return send(name, args, options);
  }

  // The core answers an update check at once, {pending: true} while the check runs (it holds
  // no connection for the network's wait); the page asks again until the answer is known.
  async function updateCheck() {
    for (;;) {
      const answer = await callCommand('update_check');
      if (answer?.pending !== true) return answer;
      await new Promise((done) => setTimeout(done, askAgainMs));
    }
  }

  const commands = {
    state: () => callCommand('state'),
    fixtureAdd: (dimmer, count) => callCommand('fixture_add', { dimmer, count }),
    fixtureUpdate: (fixture) => callCommand('fixture_update', named('fixture', fixture)),
    fixturesRemove: (ids) => callCommand('fixtures_remove', { ids }),
    fixturesPatch: (ids, universe, address) =>
      callCommand('fixtures_patch', { ids, universe, address }),
    fixturesUnpatch: (ids) => callCommand('fixtures_unpatch', { ids }),
    speedSet: (speed) => callCommand('speed_set', { speed }),
    outputSet: (output) => callCommand('output_set', { output }),
    sourceSet: (source) => callCommand('source_set', { source }),
    checkSet: (check) => callCommand('check_set', named('check', check)),
    // `repeat`: the step comes from a held key's repeat (see commandQueue.js).
    checkStep: (forward, repeat = false) => callCommand('check_step', { forward }, { repeat }),
    // Not a command: the key of these repeats was let go (see commandQueue.js).
    checkStepRelease: (forward) =>
      send.dropRepeats('check_step', (args) => args.forward === forward),
    keypadRun: (text) => callCommand('keypad_run', { text }),
    keypadClear: () => callCommand('keypad_clear'),
    blackout: () => callCommand('blackout'),
    outputStatus: () => callCommand('output_status'),
    // One on its way at a time, whichever loop asks.
    preview: oneInFlight(() => callCommand('preview')),
    updateCheck,
    updateInstall: () => callCommand('update_install'),
  };

  // Not a command: the program is closing (see commandQueue.js).
  const handOver = () => send.handOver();
  return { callCommand, commands, handOver };
}

// The run wrapper's core: applies a View answer or records the error text, and resolves to the
// View it applied, or to null when there was none. Never rejects. An error stays until a command
// the user made after it was shown succeeds, so a success already on its way cannot wipe it
// before it is read. A dropped command (see commandQueue.js) changes nothing: the safety action
// that dropped it answers the View.
//
// `run.showingError(action, showError)`: for a card that shows its command's error itself (the
// keypad, beside its line); such an error is not the page's notice.
//
// `run.mark()` gives the moment a command is made, for a caller that sends the command itself
// and hands its outcome to `run` later: `run(action, made)`.
//
// `run.outcome(action)`: as `run`, resolving to what became of the command: 'applied', 'failed'
// or 'dropped'; for an edit field, which shows the core's value again unless it was refused.
export function createRun(applyView, setError, toText) {
  let moment = 0;
  let errorShownAt = 0;
  const mark = () => ++moment;
  async function settle(action, made, showError) {
    try {
      const view = await action();
      applyView(view);
      if (made > errorShownAt) setError(null);
      return { view, outcome: 'applied' };
    } catch (reason) {
      if (isDropped(reason)) return { view: null, outcome: 'dropped' };
      if (showError) {
        showError(toText(reason));
      } else {
        setError(toText(reason));
        errorShownAt = mark();
      }
      return { view: null, outcome: 'failed' };
    }
  }
  const viewOf = (settled) => settled.then((s) => s.view);
  const run = (action, made = mark()) => viewOf(settle(action, made, null));
  run.mark = mark;
  run.showingError = (action, showError) => viewOf(settle(action, mark(), showError));
  run.outcome = (action) => settle(action, mark(), null).then((s) => s.outcome);
  return run;
}
