import { useClient } from './client.jsx';
import {
  isDigitKey,
  keypadStart,
  keypadStep,
  levelButtons,
  levelLine,
  padKey,
  padRows,
} from './lib/keypad.js';
import { useRefState } from './lib/refState.js';
import { releaseCaption } from './lib/texts.js';
import { FIRST_UNIVERSE } from './lib/universeLimits.js';

export function KeypadCard({ view, run }) {
  const { commands } = useClient();
  // In a ref too: a handler must see the line as it is, also before the next render.
  const [card, cardRef, setCard] = useRefState(keypadStart());
  const apply = (event) => setCard(keypadStep(cardRef.current, event));
  const setLine = (line) => apply({ type: 'edit', line });
  const { line, history, error } = card;
  const held = view.held?.length ?? 0;

  // Whatever starts it, a run empties the line at once, so the keys typed on after it make the
  // next line, whenever its answer comes (see keypad.js).
  const runLine = async (raw) => {
    const text = raw.trim();
    if (!text) return;
    apply({ type: 'run' });
    const id = cardRef.current.made;
    let refusal = null;
    const answer = await run.showingError(
      () => commands.keypadRun(text),
      (reason) => (refusal = reason),
    );
    if (answer) apply({ type: 'ran', id, text });
    else if (refusal !== null) apply({ type: 'refused', id, text, error: refusal });
  };

  const onKeyDown = (event) => {
    if (event.key === 'Enter') {
      runLine(event.currentTarget.value);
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
        onInput={(e) => setLine(e.currentTarget.value)}
        onKeyDown={onKeyDown}
      />
      <p class={error ? 'small-text bad' : 'small-text muted'}>
        {error ? (
          <>
            <span class="refused-line">{error.refused}</span>
            {" didn't run: "}
            <span>{error.text}</span>
          </>
        ) : (
          'Universe/channel, thru, + and -, then @ and a level in %. ' +
          `A bare channel is in universe ${view.keypad_universe || FIRST_UNIVERSE}.`
        )}
      </p>
      <div class="keys">
        {padRows.flat().map((k) => (
          <button
            key={k.value}
            class={isDigitKey(k.value) ? 'digit' : 'word'}
            onClick={() => setLine(padKey(cardRef.current.line, k.value))}
          >
            {k.caption ?? k.value}
          </button>
        ))}
      </div>
      <div class="levels">
        {levelButtons.map((b) => (
          <button key={b.word} onClick={() => runLine(levelLine(cardRef.current.line, b.word))}>
            {b.caption}
          </button>
        ))}
      </div>
      <div class="enter-row">
        <button onClick={() => setLine('')}>Clear</button>
        <button class="primary" onClick={() => runLine(cardRef.current.line)}>
          Enter
        </button>
      </div>
      {history.length > 0 && (
        <div class="history">
          {history.map((h) => (
            <button key={h} class="link" title="Run again" onClick={() => runLine(h)}>
              {h}
            </button>
          ))}
        </div>
      )}
    </section>
  );
}
