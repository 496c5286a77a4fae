import { useLayoutEffect } from 'preact/hooks';
import { isIntegerField, normaliseNumber, valueText } from './lib/numberField.js';
import { useRefState } from './lib/refState.js';

// Local text that follows `outside` whenever it changes, kept in a ref as well so event
// handlers that run before the next render see what was typed.
function useLocalText(outside) {
  const [local, ref, setLocal] = useRefState(outside);
  useLayoutEffect(() => setLocal(outside), [outside]);
  return [local, ref, setLocal];
}

function keyDown(event, revert) {
  if (event.key === 'Enter') {
    event.currentTarget.blur();
  } else if (event.key === 'Escape') {
    revert();
  }
}

export function TextField({ value, onCommit, className, ariaLabel, placeholder }) {
  const [local, ref, setLocal] = useLocalText(value);
  const commit = () => {
    if (ref.current !== value) onCommit(ref.current);
  };
  return (
    <input
      type="text"
      class={className}
      aria-label={ariaLabel}
      placeholder={placeholder}
      value={local}
      onInput={(e) => setLocal(e.currentTarget.value)}
      onBlur={commit}
      onKeyDown={(e) => keyDown(e, () => setLocal(value))}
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
  const shown = valueText(value);
  const [local, ref, setLocal] = useLocalText(shown);
  const whole = isIntegerField(integer, step);
  const commit = () => {
    const n = normaliseNumber(ref.current, { min, max, integer: whole });
    if (n === null) {
      setLocal(shown);
      return;
    }
    setLocal(String(n));
    if (n !== value) onCommit(n);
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
      value={local}
      onInput={(e) => setLocal(e.currentTarget.value)}
      onBlur={commit}
      onKeyDown={(e) => keyDown(e, () => setLocal(shown))}
    />
  );
}
