// What a number field commits when the edit ends.

export function isIntegerField(integer, step) {
  if (integer !== undefined) return integer;
  return step === undefined || Number.isInteger(step);
}

export function valueText(value) {
  return value === null || value === undefined ? '' : String(value);
}

// Returns the number to show (and commit when it differs), or null to revert.
export function normaliseNumber(text, { min, max, integer }) {
  if (text.trim() === '') return null;
  let n = Number(text);
  if (!Number.isFinite(n)) return null;
  if (integer) n = Math.floor(n + 0.5);
  if (min !== undefined && n < min) n = min;
  if (max !== undefined && n > max) n = max;
  return n;
}
