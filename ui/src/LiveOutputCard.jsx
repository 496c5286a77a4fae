import { useEffect, useRef } from 'preact/hooks';
import { useClient } from './client.jsx';
import { pixelCount } from './lib/helpers.js';
import { canvasSize, pixelColor, squareAt, startPreviewLoop, SQUARE } from './lib/preview.js';
import { patchText } from './lib/texts.js';

const PREVIEW_DELAY_MS = 66;
// After a failed request the loop asks again, at the status poll's pace.
const PREVIEW_RETRY_MS = 250;

function toBytes(answer) {
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (ArrayBuffer.isView(answer))
    return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  if (Array.isArray(answer)) return Uint8Array.from(answer);
  return new Uint8Array(0);
}

function paint(canvas, bytes, offset, pixels) {
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  for (let k = 0; k < pixels; k++) {
    const { x, y } = squareAt(k);
    ctx.fillStyle = pixelColor(bytes, offset + k);
    ctx.fillRect(x, y, SQUARE, SQUARE);
  }
}

export function LiveOutputCard({ view }) {
  const { commands } = useClient();
  const canvases = useRef(new Map());
  const fixtures = view.project?.fixtures ?? [];

  // One loop per View: each answer is painted, then the next request goes out PREVIEW_DELAY_MS
  // later; a failed one is asked again.
  useEffect(() => {
    const loopFixtures = fixtures;
    const show = (answer) => {
      const bytes = toBytes(answer);
      let offset = 0;
      for (const f of loopFixtures) {
        const pixels = pixelCount(f);
        const canvas = canvases.current.get(f.id);
        if (canvas) paint(canvas, bytes, offset, pixels);
        offset += pixels;
      }
    };
    return startPreviewLoop(() => commands.preview(), show, {
      delayMs: PREVIEW_DELAY_MS,
      retryMs: PREVIEW_RETRY_MS,
    });
  }, [view]);

  const canvasRef = (id) => (el) => {
    if (el) canvases.current.set(id, el);
    else canvases.current.delete(id);
  };

  return (
    <section class="card live">
      <div class="card-head">
        <h2>Output</h2>
        <span class="muted small-text">What each pixel is being sent right now</span>
      </div>
      {fixtures.length === 0 ? (
        <div class="muted">No fixtures yet.</div>
      ) : (
        <div class="live-list">
          {fixtures.map((f) => {
            const size = canvasSize(pixelCount(f));
            return (
              <div key={f.id} class="live-fixture">
                <div class="live-name">
                  <strong class="cut">{f.name}</strong>
                  <span class="muted">{patchText(f.patch)}</span>
                </div>
                <canvas ref={canvasRef(f.id)} width={size.width} height={size.height} />
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}
