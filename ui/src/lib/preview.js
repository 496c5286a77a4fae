// Painting the live output: one square per pixel, in rows of PER_ROW.
export const SQUARE = 10;
export const PITCH = 12;
export const PER_ROW = 40;
export const UNLIT = '#1b1f27';

export function canvasSize(pixels) {
  return { width: Math.min(pixels, PER_ROW) * PITCH, height: Math.ceil(pixels / PER_ROW) * PITCH };
}

export function squareAt(k) {
  return { x: (k % PER_ROW) * PITCH, y: Math.floor(k / PER_ROW) * PITCH };
}

// The colour of pixel `index` (counted over the whole rig); bytes past the end count as 0.
export function pixelColor(bytes, index) {
  const at = (i) => (i < bytes.length ? bytes[i] : 0);
  const r = at(3 * index);
  const g = at(3 * index + 1);
  const b = at(3 * index + 2);
  return r === 0 && g === 0 && b === 0 ? UNLIT : `rgb(${r} ${g} ${b})`;
}

// The live output's loop: asks for the preview, hands each answer to `show`, and asks again
// `delayMs` after it; a failed request is asked again `retryMs` later, so one failure never
// ends the loop. Returns the function that stops it.
export function startPreviewLoop(ask, show, { delayMs, retryMs, timers = globalThis }) {
  let stopped = false;
  let timer = null;
  const again = (ms) => {
    if (!stopped) timer = timers.setTimeout(tick, ms);
  };
  function tick() {
    timer = null;
    ask().then(
      (answer) => {
        if (stopped) return;
        show(answer);
        again(delayMs);
      },
      () => again(retryMs),
    );
  }
  tick();
  return () => {
    stopped = true;
    if (timer !== null) timers.clearTimeout(timer);
  };
}
