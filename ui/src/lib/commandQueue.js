// Orders the page's commands over any invoke function (name, args) → promise. The bridge may
// hand calls that overlap to the core in any order, so every command that changes the rig or the
// test state waits until the one before it has settled: the core runs them in the order the user
// made them, and their answers arrive in that order too, so an older View never replaces a newer.

// These change nothing the page's View shows and go straight out: the polls of what the output
// thread sent, and the update tasks, which the core runs apart and which must not hold up the
// queue (an install may never answer). Every name not listed here joins the queue, `state` too,
// since its answer is a View.
const unordered = new Set(['output_status', 'preview', 'update_check', 'update_install']);

// Commands whose argument is a whole value the core stores as given: of two waiting back to back
// only the later one matters, so a run of slider values shrinks to one.
const lastWins = new Set(['speed_set', 'output_set', 'check_set']);

// Safety actions go next, right after the command in flight, and drop the waiting commands
// whose effect they undo, so nothing lights again after them. Blackout turns the source off and
// releases every hold; Stop only turns the source off, so waiting keypad lines stay. Rig edits
// and settings are never dropped and keep their order behind them. Over a channel that keeps
// the order of its messages (`invoke.keepsOrder`: the window's), a safety action goes out at
// once, behind the one in flight without waiting for its answer: the core still runs it after
// that one, and darkens the output the moment it arrives.
const blackoutDrops = new Set([
  'source_set',
  'check_set',
  'check_step',
  'keypad_run',
  'keypad_clear',
]);
const stopDrops = new Set(['source_set', 'check_set', 'check_step']);

function urgentDrops(name, args) {
  if (name === 'blackout') return blackoutDrops;
  if (name === 'source_set' && args?.source?.type === 'off') return stopDrops;
  return null;
}

// What the page hands over when the program closes: the rig edits and settings, which the core
// still runs and saves then. Everything else waiting would light again or only read, and drops.
const handedOver = new Set([
  'fixture_add',
  'fixture_update',
  'fixtures_remove',
  'fixtures_patch',
  'fixtures_unpatch',
  'speed_set',
  'output_set',
]);

// What a dropped command's callers get: a rejection that is no failure of theirs. The run
// wrapper shows nothing for it; the View the safety action answers is shown instead.
const DROPPED = Symbol('dropped');
export const dropped = { [DROPPED]: true, toString: () => 'dropped' };
export function isDropped(reason) {
  return reason?.[DROPPED] === true;
}

export function isOrdered(name) {
  return !unordered.has(name) && !name.startsWith('plugin:');
}

// An ordered command's argument may also be a function that builds it as the command goes out,
// from the last answer of an ordered command (undefined before the first): all commands made
// before it have been answered then, so a whole record built there holds what the core holds,
// also what a step on its way moved. Such commands are never merged, each builds on the one before.
const isBuilt = (args) => typeof args === 'function';

export function createCommandQueue(invoke) {
  const sendsAhead = invoke.keepsOrder === true;
  // Commands not yet answered, oldest first (a safety action sent ahead among them); each
  // entry's callers all settle with its answer.
  const waiting = [];
  let sending = false;
  let lastAnswer;

  async function drain() {
    sending = true;
    while (waiting.length > 0) {
      const entry = waiting.shift();
      let settle;
      try {
        const args = isBuilt(entry.args) ? entry.args(lastAnswer) : entry.args;
        const answer = await (entry.sent ?? invoke(entry.name, args));
        lastAnswer = answer;
        settle = (caller) => caller.resolve(answer);
      } catch (reason) {
        settle = (caller) => caller.reject(reason);
      }
      entry.callers.forEach(settle);
    }
    sending = false;
  }

  // Takes the waiting commands `match` picks out of the queue; their callers get `dropped`. One
  // already sent ahead runs in the core all the same: it stays, and is answered.
  function dropWaiting(match) {
    for (let i = waiting.length - 1; i >= 0; i--) {
      if (!waiting[i].sent && match(waiting[i])) {
        waiting.splice(i, 1)[0].callers.forEach((caller) => caller.reject(dropped));
      }
    }
  }

  function enqueueUrgent(entry, drops) {
    dropWaiting((waiter) => drops.has(waiter.name));
    // Behind the safety actions still waiting (a Stop behind a Blackout), which were made first;
    // the same one twice goes out once.
    let at = 0;
    while (at < waiting.length && waiting[at].urgent) {
      const same = waiting[at];
      if (same.name === entry.name && same.key === entry.key) {
        same.callers.push(...entry.callers);
        return;
      }
      at++;
    }
    waiting.splice(at, 0, entry);
    // Everything ahead of it is in flight or was sent ahead too, so it still reaches the core
    // in its place.
    if (sendsAhead && sending) {
      entry.sent = invoke(entry.name, entry.args);
      entry.sent.catch(() => {}); // its caller hears of a failure when its turn comes
    }
  }

  // `options.repeat`: a key repeat, dropped while a command of the same name waits unsent, so
  // holding a key builds no backlog.
  function send(name, args, options = {}) {
    if (!isOrdered(name)) return invoke(name, args);
    return new Promise((resolve, reject) => {
      const caller = { resolve, reject };
      const drops = isBuilt(args) ? null : urgentDrops(name, args);
      const last = waiting[waiting.length - 1];
      if (options.repeat && waiting.some((entry) => entry.name === name)) {
        reject(dropped);
        return;
      }
      if (drops) {
        enqueueUrgent(
          { name, args, callers: [caller], urgent: true, key: JSON.stringify(args) },
          drops,
        );
      } else if (
        last &&
        !last.urgent &&
        last.name === name &&
        lastWins.has(name) &&
        !isBuilt(args) &&
        !isBuilt(last.args)
      ) {
        // The replaced call settles with the answer of the value that replaced it.
        last.args = args;
        last.callers.push(caller);
      } else {
        waiting.push({ name, args, callers: [caller], repeat: options.repeat === true });
      }
      if (!sending) drain();
    });
  }

  // `send.dropRepeats(name, matches)`: the key whose repeats sent `name` was let go, so its
  // repeats still waiting (those whose args `matches`) never go out; the one in flight is
  // answered as usual, and what was not a repeat (a first press, a click) still goes.
  send.dropRepeats = (name, matches) =>
    dropWaiting((waiter) => waiter.name === name && waiter.repeat && matches(waiter.args));
  // `send.handOver()`: the program is closing. The waiting commands that are not handed over
  // drop; the others go out one by one as usual. Resolves once the last of them has settled (the
  // one in flight is the core's already).
  send.handOver = () => {
    dropWaiting((waiter) => !handedOver.has(waiter.name));
    const last = waiting[waiting.length - 1];
    if (!last) return Promise.resolve();
    return new Promise((resolve) => last.callers.push({ resolve, reject: resolve }));
  };
  return send;
}

// Wraps the handler of answers to calls that may overlap (the status poll): an answer is handed
// on only when no later call's answer has been handed on before it.
export function newestOnly(apply) {
  let asked = 0;
  let shown = 0;
  return function track(promise) {
    const n = ++asked;
    return promise.then((answer) => {
      if (n < shown) return;
      shown = n;
      apply(answer);
    });
  };
}
