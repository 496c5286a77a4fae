import { useMemo, useRef } from 'preact/hooks';
import { memo } from './memo.js';
import { patchErrorText } from './lib/helpers.js';
import { entriesByUniverse, fixtureColors, nextUniverse } from './lib/patchGrid.js';
import { PatchGroups } from './PatchGroups.jsx';
import { UniverseList } from './UniverseList.jsx';
import { UnpatchedList } from './UnpatchedList.jsx';
import { usePatchDrag } from './usePatchDrag.js';

// Renders again only when the project, the patch report or a callback changes (the View keeps
// unchanged parts as the same objects).
export const PatchView = memo(
  Patch,
  (a, b) =>
    a.view.project === b.view.project &&
    a.view.universes === b.view.universes &&
    a.onPatch === b.onPatch &&
    a.onUnpatch === b.onUnpatch &&
    a.onPatchMany === b.onPatchMany,
);

// The side column (what is not patched, the groups, the patch's errors) and the universe grids,
// with one drag across them.
function Patch({ view, onPatch, onUnpatch, onPatchMany }) {
  const sideRef = useRef(null);

  const project = view.project ?? {};
  const fixtures = project.fixtures ?? [];
  const groups = project.groups ?? [];
  const report = view.universes ?? {};
  const byId = useMemo(() => new Map(fixtures.map((f) => [f.id, f])), [fixtures]);
  const colorOf = useMemo(() => fixtureColors(fixtures), [fixtures]);
  const entriesOf = useMemo(() => entriesByUniverse(report), [report.universes]);
  const drag = usePatchDrag(project, byId, { onPatch, onUnpatch, onPatchMany });
  const errors = report.errors ?? [];

  return (
    <div class="patch-view">
      <aside class="patch-side" ref={sideRef}>
        <UnpatchedList
          fixtures={fixtures}
          colorOf={colorOf}
          next={nextUniverse(report)}
          scrollerRef={sideRef}
          drag={drag}
          onPatchMany={onPatchMany}
        />
        {groups.length > 0 && <PatchGroups groups={groups} fixtures={fixtures} drag={drag} />}
        <div class="muted small-text">
          Drag a fixture onto the channel it should start at. Pixel fixtures carry on into the next
          universe when they fill one. Output settings (sACN or Art-Net) are under Output on the
          left.
        </div>
        {errors.length > 0 && (
          <div class="notice error">
            <ul>
              {errors.map((e, i) => (
                <li key={i}>
                  <span class="cut">{byId.get(e.fixture)?.name ?? ''}</span>
                  {`: ${patchErrorText(e.error)}`}
                </li>
              ))}
            </ul>
          </div>
        )}
      </aside>
      <UniverseList
        report={report}
        entriesOf={entriesOf}
        byId={byId}
        colorOf={colorOf}
        drag={drag}
      />
    </div>
  );
}
