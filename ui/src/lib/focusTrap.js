// Keyboard focus held inside a dialog: Tab and Shift+Tab go round its own elements only.

// What Tab can reach inside a dialog, in document order (a disabled button cannot take focus).
export const TABBABLE =
  'button:not(:disabled), [href], input:not(:disabled), select:not(:disabled), ' +
  'textarea:not(:disabled), [tabindex]:not([tabindex="-1"])';

// The index of the element Tab moves the focus to among `count` tabbable ones, the focus being
// on the one at `at` (-1 for none of them: the dialog itself, or outside it); -1 when there is
// nothing to move to.
export function tabTarget(count, at, backwards) {
  if (count <= 0) return -1;
  if (backwards) return at <= 0 ? count - 1 : at - 1;
  return at < 0 || at >= count - 1 ? 0 : at + 1;
}
