import { useClient } from './client.jsx';
import { NumberField } from './fields.jsx';
import { checkEdit } from './lib/edits.js';
import {
  CHANNELS_PER_UNIVERSE,
  FIRST_CHANNEL,
  FIRST_UNIVERSE,
  LAST_UNIVERSE,
} from './lib/universeLimits.js';

const colors = [
  { key: 'all', caption: 'All' },
  { key: 'red', caption: 'R' },
  { key: 'green', caption: 'G' },
  { key: 'blue', caption: 'B' },
  { key: 'white', caption: 'W' },
];

export function CheckCard({ view, at, run }) {
  const { commands } = useClient();
  const check = view.check;
  const running = view.source?.type === 'check';
  // Always the whole check with one key replaced: the core needs every key. Its outcome tells
  // the field that made it what to show (see fields.jsx).
  const set = (key, value) => run.outcome(() => commands.checkSet(checkEdit(check, key, value)));
  const step = (forward) => run(() => commands.checkStep(forward));

  return (
    <section class="card check">
      <div class="card-head">
        <h2>Channel check</h2>
        <div class="segmented">
          <button class={check.mode === 'pixel' ? 'on' : ''} onClick={() => set('mode', 'pixel')}>
            By pixel
          </button>
          <button
            class={check.mode === 'channel' ? 'on' : ''}
            onClick={() => set('mode', 'channel')}
          >
            By channel
          </button>
        </div>
      </div>
      <div class="check-now">
        <StepBox running={running} at={at} />
      </div>
      <div class="check-steps">
        <button title="Step back (R)" onClick={() => step(false)}>
          {'◀ Back '}
          <kbd>R</kbd>
        </button>
        <button class="primary" title="Step forward (F)" onClick={() => step(true)}>
          {'Forward '}
          <kbd>F</kbd>
          {' ▶'}
        </button>
      </div>
      <div class="check-options">
        {check.mode === 'pixel' ? (
          <>
            <div class="segmented colors" role="group" aria-label="Colour">
              {colors.map((c) => (
                <button
                  key={c.key}
                  class={`color-${c.key}${check.color === c.key ? ' on' : ''}`}
                  onClick={() => set('color', c.key)}
                >
                  {c.caption}
                </button>
              ))}
            </div>
            <label>
              Go to pixel
              <NumberField value={check.pixel + 1} min={1} onCommit={(n) => set('pixel', n - 1)} />
            </label>
          </>
        ) : (
          <label>
            Go to
            <span class="address-input">
              <NumberField
                ariaLabel="Universe"
                value={check.universe}
                min={FIRST_UNIVERSE}
                max={LAST_UNIVERSE}
                onCommit={(n) => set('universe', n)}
              />
              /
              <NumberField
                ariaLabel="Channel"
                value={check.address}
                min={FIRST_CHANNEL}
                max={CHANNELS_PER_UNIVERSE}
                onCommit={(n) => set('address', n)}
              />
            </span>
          </label>
        )}
        <label>
          Level %
          <NumberField value={check.level} min={0} max={100} onCommit={(n) => set('level', n)} />
        </label>
      </div>
      {running && (
        <button class="link" onClick={() => run(() => commands.sourceSet({ type: 'off' }))}>
          Stop the check
        </button>
      )}
    </section>
  );
}

function StepBox({ running, at }) {
  if (!running) return <span class="muted">Not running. Press F or Forward to start.</span>;
  if (!at) return <span class="muted">Patch a fixture to check it pixel by pixel.</span>;
  return (
    <>
      <strong class="check-address">{`${at.universe}/${at.address}`}</strong>
      <span class="cut">{at.label}</span>
      {Array.isArray(at.pixel) && (
        <span class="muted">{`pixel ${at.pixel[0]} of ${at.pixel[1]}`}</span>
      )}
    </>
  );
}
