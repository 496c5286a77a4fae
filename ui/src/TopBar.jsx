import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useClient } from './client.jsx';
import { useRefState } from './lib/refState.js';
import { sliderToSpeed, speedReadout, speedToSlider } from './lib/speed.js';
import { fittingText, sendingForms, sendingText } from './lib/texts.js';

const chaseButtons = [
  { id: 'white', label: 'White chase' },
  { id: 'rgbw', label: 'R G B W chase' },
  { id: 'rainbow', label: 'Rainbow chase' },
];

export function TopBar({ view, status, run, onHelp }) {
  const { commands } = useClient();
  // The release handlers must see a drag set by input events that were not rendered yet.
  const [draggedSpeed, dragged, setDraggedSpeed] = useRefState(null);

  const source = view.source ?? { type: 'off' };
  const shownSpeed = draggedSpeed ?? view.speed;
  const sending = (status?.universes?.length ?? 0) > 0;
  // The status is cut to the room the bar leaves it, the protocols first; the tooltip always has
  // all of it.
  const text = sendingText(view.output, status);
  const [statusRef, statusWidth, measure] = useFitWidth();
  const shownText = fittingText(sendingForms(view.output, status), statusWidth, measure);

  const move = (event) => {
    setDraggedSpeed(sliderToSpeed(Number(event.currentTarget.value)));
  };
  const release = () => {
    const speed = dragged.current;
    if (speed === null) return;
    run(() => commands.speedSet(speed)).then(() => {
      // A drag begun since keeps its value, or its release would have nothing left to send.
      if (dragged.current !== speed) return;
      setDraggedSpeed(null);
    });
  };

  return (
    <header class="topbar">
      <span class="brand">Quillmark</span>
      <div class="chases">
        {chaseButtons.map((c) => {
          const on = source.type === 'chase' && source.chase === c.id;
          return (
            <button
              key={c.id}
              class={`chase chase-${c.id}${on ? ' on' : ''}`}
              onClick={() => run(() => commands.sourceSet({ type: 'chase', chase: c.id }))}
            >
              {c.label}
            </button>
          );
        })}
        <button
          disabled={source.type === 'off'}
          onClick={() => run(() => commands.sourceSet({ type: 'off' }))}
        >
          Stop
        </button>
      </div>
      <label class="speed">
        Speed
        <input
          type="range"
          min="-1"
          max="1"
          step="0.01"
          title="Double-click for normal speed"
          value={speedToSlider(shownSpeed)}
          onInput={move}
          onPointerUp={release}
          onKeyUp={release}
          onDblClick={() => run(() => commands.speedSet(1))}
        />
        <span class="speed-value">{speedReadout(shownSpeed)}</span>
      </label>
      <span class="spacer" />
      {/* Wraps as one: Blackout and Help stay together at the end of whichever row they are on. */}
      <div class="topbar-end">
        <span
          ref={statusRef}
          class={sending ? 'output good' : 'output muted'}
          title={sending ? `Sent from this computer\n${text}` : 'Sent from this computer'}
        >
          {shownText}
        </span>
        <button
          class="danger"
          title="Stop everything and release held channels"
          onClick={() => run(() => commands.blackout())}
        >
          Blackout
        </button>
        <button title="How Quillmark works (F1)" onClick={onHelp}>
          Help
        </button>
      </div>
    </header>
  );
}

// The width an element has for its text, followed as it changes, and a measure of a text's width
// in the element's font.
function useFitWidth() {
  const ref = useRef(null);
  const [width, setWidth] = useState(Infinity);
  const canvas = useRef(null);
  useLayoutEffect(() => {
    const el = ref.current;
    const observer = new ResizeObserver(() => setWidth(el.clientWidth));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const measure = (text) => {
    const el = ref.current;
    if (!el) return 0;
    canvas.current ??= document.createElement('canvas').getContext('2d');
    canvas.current.font = getComputedStyle(el).font;
    return canvas.current.measureText(text).width;
  };
  return [ref, width, measure];
}
