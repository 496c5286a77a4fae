import { useState } from 'preact/hooks';
import { useClient } from './client.jsx';
import {
  isDigitKey,
  levelButtons,
  levelLine,
  lineAfterFailure,
  lineAfterRun,
  padKey,
  padRows,
  pushHistory,
} from './lib/keypad.js';
import { useRefState } from './lib/refState.js';
import { releaseCaption } from './lib/texts.js';
import { FIRST_UNIVERSE } from './lib/universeLimits.js';

export function KeypadCard({ view, run }) {
  const { commands } = useClient();
  // In a ref too: an answer must see the line as it is when it arrives.
  const [line, lineRef, setLine] = useRefState('');
  const [history, setHistory] = useState([]);
  const [error, setError] = useState(null);
  const held = view.held?.length ?? 0;

  // Enter and the level buttons empty the line at once, so the next line typed straight on starts
  // afresh however long the answer takes; a history entry runs its own text and empties the line
  // only when it succeeds. A line that did not run (refused, or dropped by a Blackout) comes back
  // while the user has typed nothing since.
  const runLine = async (raw, { emptiesAtOnce }) => {
    const text = raw.trim();
    if (!text) return;
    const madeOn = lineRef.current;
    if (emptiesAtOnce) setLine('');
    const view = await run.showingError(() => commands.keypadRun(text), setError);
    if (!view) {
      if (emptiesAtOnce) setLine(lineAfterFailure(lineRef.current, madeOn));
      return;
    }
    setHistory((h) => pushHistory(h, text));
    if (!emptiesAtOnce) setLine(lineAfterRun(lineRef.current, madeOn));
    setError(null);
  };
  const runTyped = (text) => runLine(text, { emptiesAtOnce: true });

  const onKeyDown = (event) => {
    if (event.key === 'Enter') {
      runTyped(event.currentTarget.value);
    } else if (event.key === 'Escape') {
      setLine('');
    }
  };

  return (
    <section class="card keypad">
      <div class="card-head">
        <h2>Keypad</h2>
        <button
          class="small"
          title="Let go of every channel set on the keypad"
          disabled={held === 0}
          onClick={() => run(() => commands.keypadClear())}
        >
          {releaseCaption(held)}
        </button>
      </div>
      <input
        type="text"
        class={error ? 'command bad-input' : 'command'}
        aria-label="Command"
        placeholder="1/1 thru 1/23 @ 75"
        value={line}
        onInput={(e) => {
          setLine(e.currentTarget.value);
          setError(null);
        }}
        onKeyDown={onKeyDown}
      />
      <p class={error ? 'small-text bad' : 'small-text muted'}>
        {error ??
          'Universe/channel, thru, + and -, then @ and a level in %. ' +
            `A bare channel is in universe ${view.keypad_universe || FIRST_UNIVERSE}.`}
      </p>
      <div class="keys">
        {padRows.flat().map((k) => (
          <button
            key={k.value}
            class={isDigitKey(k.value) ? 'digit' : 'word'}
            onClick={() => setLine(padKey(lineRef.current, k.value))}
          >
            {k.caption ?? k.value}
          </button>
        ))}
      </div>
      <div class="levels">
        {levelButtons.map((b) => (
          <button key={b.word} onClick={() => runTyped(levelLine(lineRef.current, b.word))}>
            {b.caption}
          </button>
        ))}
      </div>
      <div class="enter-row">
        <button onClick={() => setLine('')}>Clear</button>
        <button class="primary" onClick={() => runTyped(lineRef.current)}>
          Enter
        </button>
      </div>
      {history.length > 0 && (
        <div class="history">
          {history.map((h) => (
            <button
              key={h}
              class="link"
              title="Run again"
              onClick={() => runLine(h, { emptiesAtOnce: false })}
            >
              {h}
            </button>
          ))}
        </div>
      )}
    </section>
  );
}
