import { Fragment } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { spacerHeight, visibleRange, windowRuns } from './lib/listWindow.js';

// The top of `list`'s content box on screen: where its first item starts.
function contentTop(list, scroller) {
  const top =
    list.getBoundingClientRect().top +
    list.clientTop +
    (parseFloat(getComputedStyle(list).paddingTop) || 0);
  return list === scroller ? top - scroller.scrollTop : top;
}

const sameRange = (a, b) => a.first === b.first && a.last === b.last;

// The items of a long list whose items are all `estimate` px high or so, of which only those in
// view of `scrollerRef` (plus `margin` items each side) are in the document; the others are
// spacers of their height. Renders into `listRef`'s element (a flex column with a row gap) ahead
// of anything else in it, so the list's n-th child is the n-th run. The focused item, its two
// neighbours and the indices in `keep` stay in the document, so focus, Tab order and a drag's
// source are as with the whole list. `item` is the selector of an item's own element, measured
// for the true height: it names the items that spacers stand for, when kept ones differ.
export function Windowed({
  count,
  keyOf,
  render,
  listRef,
  scrollerRef,
  item,
  estimate,
  margin = 8,
  chunk = 4,
  keep,
}) {
  const [height, setHeight] = useState(estimate);
  const [range, setRange] = useState(() => visibleRange(0, 1200, estimate, count, margin, chunk));
  const [focusedKey, setFocusedKey] = useState(null);
  const [gap, setGap] = useState(0);
  const live = useRef(null);

  const focusedAt = (() => {
    if (focusedKey === null) return -1;
    const hint = live.current?.focusedAt ?? -1;
    if (hint >= 0 && hint < count && keyOf(hint) === focusedKey) return hint;
    for (let i = 0; i < count; i++) if (keyOf(i) === focusedKey) return i;
    return -1;
  })();
  const kept = [...(keep ?? [])];
  if (focusedAt >= 0) kept.push(focusedAt - 1, focusedAt, focusedAt + 1);
  const runs = windowRuns(count, range.first, range.last, kept);
  live.current = { count, height, gap, range, runs, focusedAt, keyOf, margin, chunk };

  const update = () => {
    const list = listRef.current;
    const scroller = scrollerRef.current;
    if (!list || !scroller) return;
    const now = live.current;
    const listGap = parseFloat(getComputedStyle(list).rowGap) || 0;
    let first = null;
    try {
      first = item ? list.querySelector(`:scope > ${item}`) : null;
    } catch {
      // A selector the web view does not know: the last height stands.
    }
    const measured = first ? first.getBoundingClientRect().height : now.height;
    const pitch = measured + listGap;
    const viewTop =
      scroller.getBoundingClientRect().top + scroller.clientTop - contentTop(list, scroller);
    const next = visibleRange(
      viewTop,
      viewTop + scroller.clientHeight,
      pitch,
      now.count,
      now.margin,
      now.chunk,
    );
    if (measured > 0 && Math.abs(measured - now.height) > 0.01) setHeight(measured);
    if (listGap !== now.gap) setGap(listGap);
    if (!sameRange(next, now.range)) setRange(next);
  };

  useLayoutEffect(update);

  useEffect(() => {
    const list = listRef.current;
    const scroller = scrollerRef.current;
    if (!list || !scroller) return undefined;
    const observer = new ResizeObserver(() => update());
    observer.observe(scroller);
    const onScroll = () => update();
    // Which item holds the focus: the list's n-th child is the n-th run.
    const onFocusIn = (event) => {
      let child = event.target;
      while (child && child.parentElement !== list) child = child.parentElement;
      if (!child) return;
      const run = live.current.runs[Array.prototype.indexOf.call(list.children, child)];
      if (run && run.index !== undefined) setFocusedKey(live.current.keyOf(run.index));
    };
    const onFocusOut = (event) => {
      if (!event.relatedTarget || !list.contains(event.relatedTarget)) setFocusedKey(null);
    };
    scroller.addEventListener('scroll', onScroll, { passive: true });
    list.addEventListener('focusin', onFocusIn);
    list.addEventListener('focusout', onFocusOut);
    return () => {
      observer.disconnect();
      scroller.removeEventListener('scroll', onScroll);
      list.removeEventListener('focusin', onFocusIn);
      list.removeEventListener('focusout', onFocusOut);
    };
  }, []);

  const pitch = height + gap;
  return runs.map((run, n) =>
    run.index === undefined ? (
      <div
        key={`gap-${n}-${run.gap}`}
        aria-hidden="true"
        style={{ height: `${spacerHeight(run.gap, pitch, gap)}px`, flexShrink: 0 }}
      />
    ) : (
      <Fragment key={keyOf(run.index)}>{render(run.index)}</Fragment>
    ),
  );
}
