import { useMemo, useRef, useState } from 'preact/hooks';
import { NumberField } from './fields.jsx';
import { memo } from './memo.js';
import { bodyFootprint, patchErrorText } from './lib/helpers.js';
import {
  CELL_H, CELL_W, COLS, ROWS, draggedFixtures, dropAddress, entriesByUniverse, fixtureColors,
  groupFixtures, highestUsed, isWholeUniverse, nextUniverse, overlapChannels, rowBlocks,
  shownUniverses, usedChannelCount, LAST_UNIVERSE,
} from './lib/patchGrid.js';
import { carryOnUniverse, placeFixtures } from './lib/placement.js';
import { useRefState } from './lib/refState.js';
import { sameItems } from './lib/share.js';
import { Windowed } from './Windowed.jsx';

const FIXTURE_TYPE = 'application/x-varnel-patch';
const GROUP_TYPE = 'application/x-varnel-patch-group';

function carriesPatchData(event) {
  const types = Array.from(event.dataTransfer?.types ?? []);
  return types.includes(FIXTURE_TYPE) || types.includes(GROUP_TYPE);
}

const px = (n) => `${n}px`;

const none = [];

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

function Patch({ view, onPatch, onUnpatch, onPatchMany }) {
  const [drag, setDrag] = useState(null);
  const [hover, hoverRef, setHover] = useRefState(null);
  const [added, setAdded] = useState(() => new Set());
  const [universeToAdd, universeToAddRef, setUniverseToAdd] = useRefState(null);
  const [patchAllAt, patchAllAtRef, setPatchAllAt] = useRefState({ universe: null, address: 1 });
  // Kept in the document while away from view: the grid a block drag started from, and the
  // universe just added, which is scrolled to.
  const [dragSource, setDragSource] = useState(null);
  const [scrollTo, setScrollTo] = useState(null);
  const sideRef = useRef(null);
  const unpatchedRef = useRef(null);
  const mainRef = useRef(null);

  const project = view.project ?? {};
  const fixtures = project.fixtures ?? [];
  const groups = project.groups ?? [];
  const report = view.universes ?? {};
  const byId = useMemo(() => new Map(fixtures.map((f) => [f.id, f])), [fixtures]);
  const colorOf = useMemo(() => fixtureColors(fixtures), [fixtures]);
  const entriesOf = useMemo(() => entriesByUniverse(report), [report.universes]);

  const highest = highestUsed(report);
  const next = nextUniverse(report);
  const shown = shownUniverses(report, added);
  const notPatched = fixtures.filter((f) => !f.patch);
  const dragged = draggedFixtures(project, drag);
  const draggedIds = new Set((dragged ?? []).map((f) => f.id));
  const segments = dragged && hover ? placeFixtures(dragged, hover.universe, hover.address) : [];
  const hint = carryOnUniverse(segments, hover);

  const startDrag = (event, kind, id, fromUniverse = null) => {
    event.dataTransfer.setData(kind === 'fixture' ? FIXTURE_TYPE : GROUP_TYPE, id);
    event.dataTransfer.effectAllowed = 'move';
    setDrag({ kind, id });
    setDragSource(fromUniverse);
  };
  const endDrag = () => {
    setDrag(null);
    setHover(null);
    setDragSource(null);
  };

  const gridDragOver = (event, universe) => {
    if (!carriesPatchData(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
    const address = dropAddress(event.clientX, event.clientY, event.currentTarget.getBoundingClientRect());
    const h = hoverRef.current;
    if (!h || h.universe !== universe || h.address !== address) setHover({ universe, address });
  };

  const gridDrop = (event, universe) => {
    event.preventDefault();
    const fixtureId = event.dataTransfer.getData(FIXTURE_TYPE);
    const groupId = event.dataTransfer.getData(GROUP_TYPE);
    const address = dropAddress(event.clientX, event.clientY, event.currentTarget.getBoundingClientRect());
    endDrag();
    const fixture = fixtureId ? byId.get(fixtureId) : undefined;
    if (fixture) {
      onPatch(fixture, universe, address);
      return;
    }
    const group = groupId ? groups.find((g) => g.id === groupId) : undefined;
    if (group) {
      const members = groupFixtures(fixtures, group);
      if (members.length) onPatchMany(members.map((f) => f.id), universe, address);
    }
  };

  const unpatchedDragOver = (event) => {
    if (carriesPatchData(event)) event.preventDefault();
  };
  const unpatchedDrop = (event) => {
    event.preventDefault();
    const patched = (dragged ?? []).filter((f) => f.patch);
    endDrag();
    if (patched.length) onUnpatch(patched.map((f) => f.id));
  };

  const patchAllUniverse = () => patchAllAtRef.current.universe ?? next;
  const patchAll = () =>
    onPatchMany(notPatched.map((f) => f.id), patchAllUniverse(), patchAllAtRef.current.address);

  const addUniverse = () => {
    const universe = universeToAddRef.current ?? highest + 2;
    if (!isWholeUniverse(universe)) return;
    setAdded((s) => new Set(s).add(universe));
    setUniverseToAdd(null);
    setScrollTo(universe);
    requestAnimationFrame(() =>
      document.getElementById(`universe-${universe}`)?.scrollIntoView({ behavior: 'smooth', block: 'nearest' }),
    );
  };
  const hideUniverse = (universe) =>
    setAdded((s) => {
      const copy = new Set(s);
      copy.delete(universe);
      return copy;
    });

  const errors = report.errors ?? [];

  // The grids get handlers made once that call this render's, so a grid that skips rendering
  // still acts on the current View and drag.
  const current = useRef(null);
  current.current = { startDrag, endDrag, gridDragOver, gridDrop, hideUniverse };
  const grid = useMemo(
    () => ({
      onHide: (universe) => current.current.hideUniverse(universe),
      onBlockDrag: (e, id, universe) => current.current.startDrag(e, 'fixture', id, universe),
      onDragEnd: () => current.current.endDrag(),
      onDragOver: (e, universe) => current.current.gridDragOver(e, universe),
      onDrop: (e, universe) => current.current.gridDrop(e, universe),
    }),
    [],
  );

  // Worked out only for the grids in the document.
  const universeBox = (universe) => {
    const entries = entriesOf.get(universe) ?? none;
    const blocks = entries.map((entry) =>
      entry.uses.map((use) => ({
        name: byId.get(use.fixture)?.name,
        color: colorOf(use.fixture),
        moving: draggedIds.has(use.fixture),
      })),
    );
    return (
      <UniverseBox
        universe={universe}
        entries={entries}
        blocks={blocks}
        overlaps={overlapChannels(report, universe)}
        segments={segments.filter((s) => s.universe === universe)}
        removable={added.has(universe)}
        {...grid}
      />
    );
  };

  return (
    <div class="patch-view">
      <aside class="patch-side" ref={sideRef}>
        <h3>Not patched</h3>
        <div
          class={(dragged ?? []).some((f) => f.patch) ? 'unpatched drop-ok' : 'unpatched'}
          ref={unpatchedRef}
          onDragOver={unpatchedDragOver}
          onDrop={unpatchedDrop}
        >
          {notPatched.length === 0 ? (
            <div class="muted small-text">Everything is patched. Drag a fixture here to unpatch it.</div>
          ) : (
            <Windowed
              count={notPatched.length}
              keyOf={(i) => notPatched[i].id}
              render={(i) => {
                const f = notPatched[i];
                return (
                  <div
                    class="patch-chip"
                    draggable
                    onDragStart={(e) => startDrag(e, 'fixture', f.id)}
                    onDragEnd={endDrag}
                  >
                    <i style={{ background: colorOf(f.id) }} />
                    <span class="grow">{f.name}</span>
                    <span class="muted">{`${bodyFootprint(f.body)} ch`}</span>
                  </div>
                );
              }}
              listRef={unpatchedRef}
              scrollerRef={sideRef}
              item=".patch-chip"
              estimate={27}
              margin={16}
              chunk={8}
              keep={drag?.kind === 'fixture' ? [notPatched.findIndex((f) => f.id === drag.id)] : none}
            />
          )}
        </div>
        {notPatched.length > 0 && (
          <div class="patch-rest">
            <div class="patch-at">
              <label>
                Universe
                <NumberField
                  value={patchAllAt.universe ?? next}
                  min={1}
                  max={LAST_UNIVERSE}
                  onCommit={(universe) => setPatchAllAt({ ...patchAllAtRef.current, universe })}
                />
              </label>
              <label>
                Channel
                <NumberField
                  value={patchAllAt.address}
                  min={1}
                  max={512}
                  onCommit={(address) => setPatchAllAt({ ...patchAllAtRef.current, address })}
                />
              </label>
            </div>
            <button onClick={patchAll}>{`Patch all ${notPatched.length} there`}</button>
          </div>
        )}
        {groups.length > 0 && (
          <>
            <h3>Groups</h3>
            <div class="muted small-text">
              Drag a group onto a channel to patch all its fixtures from there, one after another.
            </div>
            <div class="patch-groups">
              {groups.map((g) => {
                const members = groupFixtures(fixtures, g);
                const patched = members.filter((f) => f.patch).length;
                const channels = members.reduce((n, f) => n + bodyFootprint(f.body), 0);
                const moving = drag?.kind === 'group' && drag.id === g.id;
                return (
                  <div
                    key={g.id}
                    class={moving ? 'patch-chip moving' : 'patch-chip'}
                    draggable={members.length > 0}
                    title={`${members.length} fixtures, ${patched} patched`}
                    onDragStart={(e) => startDrag(e, 'group', g.id)}
                    onDragEnd={endDrag}
                  >
                    <i style={{ background: `#${g.color || 'f5a623'}` }} />
                    <span class="grow">{g.name}</span>
                    <span class="muted">{`${members.length} fx · ${channels} ch`}</span>
                  </div>
                );
              })}
            </div>
          </>
        )}
        <div class="muted small-text">
          Drag a fixture onto the channel it should start at. Pixel fixtures carry on into the next universe
          when they fill one. Output settings (sACN or Art-Net) are under Output on the left.
        </div>
        {errors.length > 0 && (
          <div class="notice error">
            <ul>
              {errors.map((e, i) => (
                <li key={i}>{`${byId.get(e.fixture)?.name ?? ''}: ${patchErrorText(e.error)}`}</li>
              ))}
            </ul>
          </div>
        )}
      </aside>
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
            u === dragSource || u === scrollTo || (added.has(u) && !entriesOf.get(u)?.some((e) => e.uses.length))
              ? [i]
              : none,
          )}
        />
        <div class="add-universe">
          <NumberField
            ariaLabel="Universe number"
            value={universeToAdd}
            min={1}
            max={LAST_UNIVERSE}
            placeholder={String(highest + 2)}
            onCommit={setUniverseToAdd}
          />
          <button onClick={addUniverse}>Add universe</button>
        </div>
        {hint !== null && <div class="patch-hint muted">{`Carries on into universe ${hint}`}</div>}
      </div>
    </div>
  );
}

const rowLabels = Array.from({ length: ROWS }, (_, row) => row * COLS + 1);

// A grid renders again only when what it draws changes; its handlers are made once.
const UniverseBox = memo(
  Universe,
  (a, b) =>
    a.universe === b.universe &&
    a.entries === b.entries &&
    a.removable === b.removable &&
    sameItems(a.blocks, b.blocks) &&
    sameItems(a.overlaps, b.overlaps) &&
    sameItems(a.segments, b.segments),
);

// `blocks` holds, for each use of each entry, the name and colour of its fixture and whether
// it is being dragged.
function Universe({
  universe, entries, blocks, overlaps, segments, removable, onHide, onBlockDrag, onDragEnd, onDragOver, onDrop,
}) {
  const used = usedChannelCount(entries);
  const unicast = entries.filter((e) => e.target?.type === 'unicast').map((e) => e.target.address);
  const hasUses = entries.some((e) => e.uses.length > 0);
  return (
    <div class="patch-universe" id={`universe-${universe}`}>
      <div class="universe-head">
        <strong>{`Universe ${universe}`}</strong>
        <span class="muted">
          {`${used} of 512 channels${unicast.length ? ` · also to ${unicast.join(', ')}` : ''}`}
        </span>
        {removable && !hasUses && (
          <button class="small" title="Hide this empty universe" onClick={() => onHide(universe)}>
            ×
          </button>
        )}
      </div>
      <div class="chan-wrap">
        <div class="row-labels">
          {rowLabels.map((n) => (
            <span key={n} style={{ height: px(CELL_H) }}>
              {n}
            </span>
          ))}
        </div>
        <div
          class="chan-grid"
          style={{
            width: px(COLS * CELL_W),
            height: px(ROWS * CELL_H),
            backgroundSize: `${px(CELL_W)} ${px(CELL_H)}`,
          }}
          onDragOver={(e) => onDragOver(e, universe)}
          onDrop={(e) => onDrop(e, universe)}
        >
          {entries.flatMap((entry, ei) =>
            entry.uses.flatMap((use, ui) => {
              const { name, color, moving } = blocks[ei][ui];
              return rowBlocks(use.start, use.end).map((b) => (
                <div
                  key={`b${ei}-${ui}-${b.row}`}
                  class={moving ? 'chan-block moving' : 'chan-block'}
                  draggable
                  title={`${name ?? '?'}: ${use.start}–${use.end}`}
                  style={{
                    left: px(b.col * CELL_W),
                    top: px(b.row * CELL_H),
                    width: px(b.len * CELL_W),
                    height: px(CELL_H),
                    background: color,
                  }}
                  onDragStart={(e) => onBlockDrag(e, use.fixture, universe)}
                  onDragEnd={onDragEnd}
                >
                  {b.first && <span>{`${use.start} ${name ?? ''}`}</span>}
                </div>
              ));
            }),
          )}
          {overlaps.map((c) => (
            <div
              key={`o${c}`}
              class="chan-bad"
              style={{
                left: px(((c - 1) % COLS) * CELL_W),
                top: px(Math.floor((c - 1) / COLS) * CELL_H),
                width: px(CELL_W),
                height: px(CELL_H),
              }}
            />
          ))}
          {segments.flatMap((s, si) =>
            rowBlocks(s.start, s.end).map((b) => (
              <div
                key={`p${si}-${b.row}`}
                class="chan-preview"
                style={{
                  left: px(b.col * CELL_W),
                  top: px(b.row * CELL_H),
                  width: px(b.len * CELL_W),
                  height: px(CELL_H),
                }}
              >
                {b.first && <span>{s.start}</span>}
              </div>
            )),
          )}
        </div>
      </div>
    </div>
  );
}
