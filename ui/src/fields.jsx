import { useLayoutEffect, useRef } from 'preact/hooks';
import { fieldStart, fieldText } from './lib/fieldText.js';
import { isIntegerField, normaliseNumber, valueText } from './lib/numberField.js';
import { useRefState } from './lib/refState.js';

// The field's text (see fieldText.js), kept in a ref as well so event handlers that run before
// the next render see what was typed. `finish(text, commit)` ends an edit: `commit` hands it to
// the owner, whose promise (of a run's outcome), when it gives one, decides what shows after.
function useFieldText(shown) {
  const [state, ref, setState] = useRefState(fieldStart(shown));
  const shownRef = useRef(shown);
  shownRef.current = shown;
  const lastId = useRef(0);
  const apply = (event) => setState(fieldText(ref.current, event));
  useLayoutEffect(() => apply({ type: 'value', shown }), [shown]);

  const finish = (text, commit) => {
    const sent = commit?.();
    if (typeof sent?.then !== 'function') {
      apply({ type: 'finished', text });
      return;
    }
    const id = ++lastId.current;
    apply({ type: 'committed', text, id });
    const settled = (outcome) => apply({ type: 'settled', id, outcome, shown: shownRef.current });
    sent.then(settled, () => settled('failed'));
  };
  return {
    text: state.text,
    current: () => ref.current.text,
    typed: (text) => apply({ type: 'typed', text }),
    revert: () => apply({ type: 'revert', shown: shownRef.current }),
    finish,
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
  const commit = () => {
    const text = field.current();
    field.finish(text, text !== value ? () => onCommit(text) : null);
  };
  return (
    <input
      type="text"
      class={className}
      aria-label={ariaLabel}
      placeholder={placeholder}
      value={field.text}
      onInput={(e) => field.typed(e.currentTarget.value)}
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
  const commit = () => {
    const n = normaliseNumber(field.current(), { min, max, integer: whole });
    if (n === null) {
      field.revert();
      return;
    }
    field.finish(String(n), n !== value ? () => onCommit(n) : null);
  };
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
      onBlur={commit}
      onKeyDown={(e) => keyDown(e, field.revert)}
    />
  );
}
