// Orders the page's commands over any invoke function (name, args, stamp) → promise. Every
// command that changes the rig or the test state waits until the one before it has settled, so
// their answers arrive in the order they were made and an older View never replaces a newer.
// Each of them goes out stamped with where and when it was made (`stamp`: the page's id, random
// per page load, a number counting up from 1, and the moment the user made it on the wall
// clock, which the page and the program share). A Blackout or Stop ends what was made before it
// on every page: the core drops a command made before one that ends what it does, however long
// it waited here or on its way, and answers it as dropped. Nothing waits for its place.

// These change nothing the page's View shows and go straight out, with no stamp:
// the polls of what the output thread sent, and the update tasks, which the core runs apart and
// which must not hold up the queue (an install may never answer). Every name not listed here
// joins the queue, `state` too, since its answer is a View.
const unordered = new Set(['output_status', 'preview', 'update_check', 'update_install']);

// Commands whose argument is a whole value the core stores as given: of two waiting back to back
// only the later one matters, so a run of slider values shrinks to one.
const lastWins = new Set(['speed_set', 'output_set', 'check_set']);

// Safety actions go out at once, behind the one in flight without waiting for its answer (the
// core darkens the output the moment a Blackout arrives), and drop the waiting commands whose
// effect they undo, so nothing lights again after them. Blackout turns the source off and
// releases every hold; Stop only turns the source off, so waiting keypad lines stay. Rig edits
// and settings are never dropped and keep their order behind them. The one in flight, if it is
// one they undo and reaches the core after them, is dropped there; its callers then hear of it
// as dropped. These lists are the core's command table's (its test holds them to it).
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

// `answer` with the fixture of a fixture_update on its way in place: what a fixture edit made
// behind it is built on.
function withSent(answer, entry) {
  const fixture = entry?.name === 'fixture_update' ? entry.args?.fixture : undefined;
  const fixtures = answer?.project?.fixtures;
  if (!fixture || !fixtures) return answer;
  const project = {
    ...answer.project,
    fixtures: fixtures.map((f) => (f.id === fixture.id ? fixture : f)),
  };
  return { ...answer, project };
}

// What a dropped command's callers get: a rejection that is no failure of theirs. The run
// wrapper shows nothing for it; the View the safety action answers is shown instead. The
// transports give it for an answer of the dropped kind (a command the core let go of without
// running it).
const DROPPED = Symbol('dropped');
export const dropped = { [DROPPED]: true, toString: () => 'dropped' };
export function isDropped(reason) {
  return reason?.[DROPPED] === true;
}

// A page's id: random per page load, so two pages' orders never meet.
export function newPageId(random = globalThis.crypto) {
  const bytes = random.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

export function isOrdered(name) {
  return !unordered.has(name) && !name.startsWith('plugin:');
}

// An ordered command's argument may also be a function that builds it as the command goes out,
// from the last answer of an ordered command (undefined before the first): all commands made
// before it have been answered then, so a whole record built there holds what the core holds,
// also what a step on its way moved. Such commands are never merged, each builds on the one before.
const isBuilt = (args) => typeof args === 'function';

// `options.now`: the wall clock in milliseconds, which stamps each command as it is made.
export function createCommandQueue(invoke, { page = newPageId(), now = Date.now } = {}) {
  // Commands not yet answered, oldest first (a safety action sent ahead among them); each
  // entry's callers all settle with its answer.
  const waiting = [];
  let inFlight = null;
  let lastAnswer;
  let seq = 0;

  // Every ordered command goes out through here, in the order the queue decides, stamped with
  // when it was made.
  const go = (entry, args) => invoke(entry.name, args, { page, seq: ++seq, made: entry.made });

  async function drain() {
    while (waiting.length > 0) {
      const entry = waiting.shift();
      inFlight = entry;
      let settle;
      try {
        const args = isBuilt(entry.args) ? entry.args(lastAnswer) : entry.args;
        entry.args = args; // as it went out, for what the close hands over behind it
        const answer = await (entry.sent ?? go(entry, args));
        lastAnswer = answer;
        settle = (caller) => caller.resolve(answer);
      } catch (reason) {
        settle = (caller) => caller.reject(reason);
      }
      entry.callers.forEach(settle);
    }
    inFlight = null;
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
        // Made again now, it ends what was made up to now.
        if (!same.sent) same.made = entry.made;
        same.callers.push(...entry.callers);
        return;
      }
      at++;
    }
    waiting.splice(at, 0, entry);
    // Everything ahead of it is in flight or was sent ahead too: it goes now, in its place.
    if (inFlight) {
      entry.sent = go(entry, entry.args);
      entry.sent.catch(() => {}); // its caller hears of a failure when its turn comes
    }
  }

  // `options.repeat`: a key repeat, dropped while a command of the same name waits unsent, so
  // holding a key builds no backlog.
  function send(name, args, options = {}) {
    if (!isOrdered(name)) return invoke(name, args);
    return new Promise((resolve, reject) => {
      const caller = { resolve, reject };
      const made = now();
      const drops = isBuilt(args) ? null : urgentDrops(name, args);
      const last = waiting[waiting.length - 1];
      if (options.repeat && waiting.some((entry) => entry.name === name)) {
        reject(dropped);
        return;
      }
      if (drops) {
        enqueueUrgent(
          { name, args, made, callers: [caller], urgent: true, key: JSON.stringify(args) },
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
        // The replaced call settles with the answer of the value that replaced it, made now.
        last.args = args;
        last.made = made;
        last.callers.push(caller);
      } else {
        waiting.push({ name, args, made, callers: [caller], repeat: options.repeat === true });
      }
      if (!inFlight) drain();
    });
  }

  // `send.dropRepeats(name, matches)`: the key whose repeats sent `name` was let go, so its
  // repeats still waiting (those whose args `matches`) never go out; the one in flight is
  // answered as usual, and what was not a repeat (a first press, a click) still goes.
  send.dropRepeats = (name, matches) =>
    dropWaiting((waiter) => waiter.name === name && waiter.repeat && matches(waiter.args));
  // `send.handOver()`: the program is closing. The waiting commands that are not handed over
  // drop; the others all go out now, in their order, without waiting for the answers before
  // them: the core answers them only once one save has landed them all. An edit built on the last
  // answer is built on it with the fixtures sent ahead of it in place. Resolves once all are sent
  // (the one in flight is the core's already).
  send.handOver = () => {
    dropWaiting((waiter) => !handedOver.has(waiter.name));
    let basis = withSent(lastAnswer, inFlight);
    for (const entry of waiting.filter((waiter) => !waiter.sent)) {
      if (isBuilt(entry.args)) entry.args = entry.args(basis);
      entry.sent = go(entry, entry.args);
      entry.sent.catch(() => {}); // its callers hear of a failure in its turn
      basis = withSent(basis, entry);
    }
    return Promise.resolve();
  };
  return send;
}

// Calls of `call` one after the other: each goes out once the one before has answered or
// failed, so a page never has two on their way (the preview, whose loop starts again with every
// View while the last request may still be out).
export function oneInFlight(call) {
  let last = null; // the last call's end, while it may still be on its way
  return (...args) => {
    const next = last ? last.then(() => call(...args)) : call(...args);
    const ended = next.then(
      () => {},
      () => {},
    );
    last = ended;
    ended.then(() => {
      if (last === ended) last = null;
    });
    return next;
  };
}

// Wraps a call made on a timer (the status poll) so that at most one is on its way: while one
// is, the next tick sends nothing.
export function oneAtATime(call) {
  let busy = false;
  return function once() {
    if (busy) return;
    busy = true;
    Promise.resolve()
      .then(call)
      .catch(() => {})
      .finally(() => (busy = false));
  };
}

// Wraps the handler of answers to calls that may overlap: an answer is handed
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
