import { useMemo } from 'preact/hooks';
import { useClient } from './client.jsx';
import { NumberField, TextField } from './fields.jsx';
import { createEdits } from './lib/edits.js';
import { artnetTarget } from './lib/ipv4.js';

export function OutputPanel({ view, run }) {
  const { commands } = useClient();
  const edits = useMemo(createEdits, []);
  const output = view.output;
  // Always the whole settings with one key replaced: as the View has them, or as the last edit
  // still on its way left them. Its outcome tells the field that made it what to show (see
  // fields.jsx).
  const set = (key, value) => {
    const next = { ...edits.base(output), [key]: value };
    return edits.sent(
      next,
      run.outcome(() => commands.outputSet(next)),
    );
  };

  const commitTarget = (text) => {
    const target = artnetTarget(text);
    return target === undefined ? undefined : set('artnet_to', target);
  };

  return (
    <div class="output-panel">
      <h2>Output</h2>
      <label class="check-row">
        <input
          type="checkbox"
          checked={output.sacn}
          onChange={(e) => set('sacn', e.currentTarget.checked)}
        />
        sACN (multicast)
      </label>
      {output.sacn && (
        <label class="indent">
          Priority
          <span class="inline">
            <NumberField
              ariaLabel="sACN priority"
              value={output.priority}
              min={0}
              max={200}
              onCommit={(n) => set('priority', n)}
            />
            <span class="muted small-text">0–200, default 100</span>
          </span>
        </label>
      )}
      <label class="check-row">
        <input
          type="checkbox"
          checked={output.artnet}
          onChange={(e) => set('artnet', e.currentTarget.checked)}
        />
        Art-Net
      </label>
      {output.artnet && (
        <>
          <label class="indent">
            Send to
            <TextField
              value={output.artnet_to ?? ''}
              placeholder="Broadcast (all nodes)"
              ariaLabel="Art-Net node address"
              onCommit={commitTarget}
            />
          </label>
          <label class="indent">
            Universe numbering
            <select
              value={output.artnet_from_one ? '1' : '0'}
              onChange={(e) => set('artnet_from_one', e.currentTarget.value === '1')}
            >
              <option value="0">Universe 1 is Art-Net 0</option>
              <option value="1">Universe 1 is Art-Net 1</option>
            </select>
          </label>
        </>
      )}
      {!output.sacn && !output.artnet && (
        <p class="bad small-text">Nothing will be sent until sACN or Art-Net is on.</p>
      )}
    </div>
  );
}
