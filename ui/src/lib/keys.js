// The window's key handling, as a pure decision on one key press.

// The class of the element that holds the focus in place of a field a render took away: the keys
// typed on belong to that field, never to a shortcut.
export const KEY_HOLDER = 'key-holder';

export function isTypingTarget(target) {
  if (!target) return false;
  const tag = target.tagName;
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (target.classList?.contains(KEY_HOLDER) === true) return true;
  return target.isContentEditable === true;
}

// Whether a key press follows typing in a place a render took away: the key lands on the page
// itself (`target` is the body, or nothing), and the last element that took the focus, with no
// click since, was a place of typing that is no longer in the page.
export function typingTakenAway(target, lastFocus) {
  const onPage = !target || target.tagName === 'BODY' || target.tagName === 'HTML';
  return onPage && isTypingTarget(lastFocus) && lastFocus.isConnected === false;
}

// Input types that take no typed text (a click or a pick sets them), so no edit can be under
// way in them; every other input takes typed text.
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
// `target` is where the key landed, the key holder for one that follows a field taken away.
export function keyAction(event, helpOpen, target = event.target) {
  if (event.key === 'F1') return { action: 'help', suppress: true };
  if (isTypingTarget(target) || event.metaKey || event.ctrlKey || event.altKey) return null;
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
