// The window's key handling, as a pure decision on one key press.

export function isTypingTarget(target) {
  if (!target) return false;
  const tag = target.tagName;
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return true;
  return target.isContentEditable === true;
}

// Inputs that take typed text, where the user may be in the middle of an edit.
const notText = new Set([
  'button',
  'checkbox',
  'color',
  'file',
  'radio',
  'range',
  'reset',
  'submit',
]);
export function isTextEntry(target) {
  if (!target) return false;
  if (target.tagName === 'TEXTAREA' || target.isContentEditable === true) return true;
  return target.tagName === 'INPUT' && !notText.has(target.type);
}

// What a key press does: 'help', 'forward', 'back' or null. `suppress` says whether the
// web view's default action is stopped.
export function keyAction(event, helpOpen) {
  if (event.key === 'F1') return { action: 'help', suppress: true };
  if (isTypingTarget(event.target) || event.metaKey || event.ctrlKey || event.altKey) return null;
  if (event.key === '?') return { action: 'help', suppress: false };
  if (helpOpen) return null;
  const key = typeof event.key === 'string' ? event.key.toLowerCase() : '';
  if (key === 'f') return { action: 'forward', suppress: true };
  if (key === 'r') return { action: 'back', suppress: true };
  return null;
}

// Which check key a key release lets go of: 'forward', 'back' or null. Wherever the focus is,
// and with any modifier: a step its repeats queued must not outlive the key.
export function keyRelease(event) {
  const key = typeof event.key === 'string' ? event.key.toLowerCase() : '';
  if (key === 'f') return 'forward';
  if (key === 'r') return 'back';
  return null;
}
