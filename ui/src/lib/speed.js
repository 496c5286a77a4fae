// The speed slider works on a base-10 log scale: -1..1 is 0.1x..10x.

export function speedToSlider(speed) {
  return Math.log10(speed);
}

export function sliderToSpeed(position) {
  return Math.floor(Math.pow(10, position) * 100 + 0.5) / 100;
}

// Two decimals below 1, one from 1 on, halves up.
export function speedReadout(speed) {
  const text = speed < 1 ? roundHalfUp(speed, 2).toFixed(2) : roundHalfUp(speed, 1).toFixed(1);
  return `${text}×`;
}

function roundHalfUp(value, decimals) {
  const f = Math.pow(10, decimals);
  // The small nudge keeps values like 0.555 (stored just below) from rounding down.
  return Math.floor(value * f + 0.5 + 1e-9) / f;
}
