// The command client: every native command the page sends, with its argument object, in the
// order the page made them (see commandQueue.js), over whatever transport `invoke` is.
import { createCommandQueue } from './commandQueue.js';

// One named argument; a builder (see commandQueue.js) builds its value as the command goes out.
function named(key, value) {
  return typeof value === 'function' ? (answer) => ({ [key]: value(answer) }) : { [key]: value };
}

export function createClient(invoke) {
  const send = createCommandQueue(invoke);
  // Asynchronous itself, so a missing or throwing bridge still gives a rejected promise.
  async function callCommand(name, args = {}) {
    return send(name, args);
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
    checkStep: (forward) => callCommand('check_step', { forward }),
    keypadRun: (text) => callCommand('keypad_run', { text }),
    keypadClear: () => callCommand('keypad_clear'),
    blackout: () => callCommand('blackout'),
    outputStatus: () => callCommand('output_status'),
    preview: () => callCommand('preview'),
    updateCheck: () => callCommand('update_check'),
    updateInstall: () => callCommand('update_install'),
  };

  return { callCommand, commands };
}

// The run wrapper's core: applies a View answer or records the error text. Never rejects.
export function createRun(applyView, setError, toText) {
  return async function run(action) {
    try {
      const view = await action();
      applyView(view);
      setError(null);
      return true;
    } catch (reason) {
      setError(toText(reason));
      return false;
    }
  };
}
