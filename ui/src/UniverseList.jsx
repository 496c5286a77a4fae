import { useMemo, useRef, useState } from 'preact/hooks';
import { NumberField } from './fields.jsx';
import { highestUsed, isWholeUniverse, overlapChannels, shownUniverses } from './lib/patchGrid.js';
import { useRefState } from './lib/refState.js';
import { FIRST_UNIVERSE, LAST_UNIVERSE } from './lib/universeLimits.js';
import { UniverseBox } from './UniverseGrid.jsx';
import { Windowed } from './Windowed.jsx';

const none = [];

// The patch view's main column: a grid for each universe in use, for the next one and for those
// added, of which only the grids in view are in the document; adding a universe; and where a drag
// carries on to. `drag` is the patch drag (see usePatchDrag.js).
export function UniverseList({ report, entriesOf, byId, colorOf, drag }) {
  const [added, setAdded] = useState(() => new Set());
  const [universeToAdd, universeToAddRef, setUniverseToAdd] = useRefState(null);
  // The universe just added, which is scrolled to: kept in the document while away from view.
  const [scrollTo, setScrollTo] = useState(null);
  const mainRef = useRef(null);

  const highest = highestUsed(report);
  const shown = shownUniverses(report, added);

  const addUniverse = () => {
    const universe = universeToAddRef.current ?? highest + 2;
    if (!isWholeUniverse(universe)) return;
    setAdded((s) => new Set(s).add(universe));
    setUniverseToAdd(null);
    setScrollTo(universe);
    requestAnimationFrame(() =>
      document
        .getElementById(`universe-${universe}`)
        ?.scrollIntoView({ behavior: 'smooth', block: 'nearest' }),
    );
  };

  // Made once, as the grids skip rendering while what they draw stands.
  const grid = useMemo(
    () => ({
      ...drag.gridHandlers,
      onHide: (universe) =>
        setAdded((s) => {
          const copy = new Set(s);
          copy.delete(universe);
          return copy;
        }),
    }),
    [drag.gridHandlers],
  );

  // Worked out only for the grids in the document.
  const universeBox = (universe) => {
    const entries = entriesOf.get(universe) ?? none;
    const blocks = entries.map((entry) =>
      entry.uses.map((use) => ({
        name: byId.get(use.fixture)?.name,
        color: colorOf(use.fixture),
        moving: drag.draggedIds.has(use.fixture),
      })),
    );
    return (
      <UniverseBox
        universe={universe}
        entries={entries}
        blocks={blocks}
        overlaps={overlapChannels(report, universe)}
        segments={drag.segments.filter((s) => s.universe === universe)}
        removable={added.has(universe)}
        {...grid}
      />
    );
  };

  return (
    <div class="patch-main" ref={mainRef}>
      <Windowed
        count={shown.length}
        keyOf={(i) => shown[i]}
        render={(i) => universeBox(shown[i])}
        listRef={mainRef}
        scrollerRef={mainRef}
        // A box with "×" is a little taller, and is always kept: the others are measured.
        item=".patch-universe:not(:has(.universe-head button))"
        estimate={343}
        margin={2}
        chunk={1}
        keep={shown.flatMap((u, i) =>
          u === drag.source ||
          u === scrollTo ||
          (added.has(u) && !entriesOf.get(u)?.some((e) => e.uses.length))
            ? [i]
            : none,
        )}
      />
      <div class="add-universe">
        <NumberField
          ariaLabel="Universe number"
          value={universeToAdd}
          min={FIRST_UNIVERSE}
          max={LAST_UNIVERSE}
          placeholder={String(highest + 2)}
          onCommit={setUniverseToAdd}
        />
        <button onClick={addUniverse}>Add universe</button>
      </div>
      {drag.hint !== null && (
        <div class="patch-hint muted">{`Carries on into universe ${drag.hint}`}</div>
      )}
    </div>
  );
}
