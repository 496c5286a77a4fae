import { useLayoutEffect, useRef } from 'preact/hooks';
import { commitBase, fieldStart, fieldText, leavesUntouched } from './lib/fieldText.js';
import { isIntegerField, normaliseNumber, valueText } from './lib/numberField.js';
import { useRefState } from './lib/refState.js';

// The field's text (see fieldText.js), kept in a ref as well so event handlers that run before
// the next render see what was typed. `leave(value, commitOf)` ends an edit when the input loses
// the focus: `commitOf(base)` gives the text to show, the value to send when it differs from
// `base` (the last value sent, or the owner's) and a function that hands it to the owner, whose
// promise (of a run's outcome), when it gives one, decides what shows after.
function useFieldText(shown) {
  const [state, ref, setState] = useRefState(fieldStart(shown));
  const shownRef = useRef(shown);
  shownRef.current = shown;
  const lastId = useRef(0);
  // Set as the field goes away: a blur its removal brings is no edit of the user's.
  const gone = useRef(false);
  const apply = (event) => setState(fieldText(ref.current, event));
  useLayoutEffect(() => apply({ type: 'value', shown }), [shown]);
  useLayoutEffect(
    () => () => {
      gone.current = true;
    },
    [],
  );

  const finish = (text, sent, commit) => {
    const settling = commit?.();
    if (typeof settling?.then !== 'function') {
      apply({ type: 'finished', text });
      return;
    }
    const id = ++lastId.current;
    apply({ type: 'committed', text, id, sent });
    const settled = (outcome) => apply({ type: 'settled', id, outcome, shown: shownRef.current });
    settling.then(settled, () => settled('failed'));
  };
  const leave = (value, commitOf) => {
    if (gone.current) return;
    if (leavesUntouched(ref.current)) {
      apply({ type: 'left', shown: shownRef.current });
      return;
    }
    const edit = commitOf(commitBase(ref.current, value));
    if (edit) finish(edit.text, edit.sent, edit.commit);
  };
  return {
    text: state.text,
    current: () => ref.current.text,
    focus: () => apply({ type: 'focus' }),
    typed: (text) => apply({ type: 'typed', text }),
    revert: ({ left = false } = {}) => apply({ type: 'revert', shown: shownRef.current, left }),
    leave,
  };
}

function keyDown(event, revert) {
  if (event.key === 'Enter') {
    event.currentTarget.blur();
  } else if (event.key === 'Escape') {
    revert();
  }
}

export function TextField({ value, onCommit, className, ariaLabel, placeholder }) {
  const field = useFieldText(value);
  const commit = () =>
    field.leave(value, (base) => {
      const text = field.current();
      return { text, sent: text, commit: text !== base ? () => onCommit(text) : null };
    });
  return (
    <input
      type="text"
      class={className}
      aria-label={ariaLabel}
      placeholder={placeholder}
      value={field.text}
      onInput={(e) => field.typed(e.currentTarget.value)}
      onFocus={field.focus}
      onBlur={commit}
      onKeyDown={(e) => keyDown(e, field.revert)}
    />
  );
}

export function NumberField({
  value,
  onCommit,
  min,
  max,
  step,
  integer,
  className,
  ariaLabel,
  placeholder,
}) {
  const field = useFieldText(valueText(value));
  const whole = isIntegerField(integer, step);
  const commit = () =>
    field.leave(value, (base) => {
      const n = normaliseNumber(field.current(), { min, max, integer: whole });
      if (n === null) {
        field.revert({ left: true });
        return null;
      }
      return { text: String(n), sent: n, commit: n !== base ? () => onCommit(n) : null };
    });
  return (
    <input
      type="number"
      class={className}
      aria-label={ariaLabel}
      placeholder={placeholder}
      min={min}
      max={max}
      step={step ?? 1}
      inputMode={whole ? 'numeric' : 'decimal'}
      value={field.text}
      onInput={(e) => field.typed(e.currentTarget.value)}
      onFocus={field.focus}
      onBlur={commit}
      onKeyDown={(e) => keyDown(e, field.revert)}
    />
  );
}
