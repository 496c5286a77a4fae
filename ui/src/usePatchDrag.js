import { useMemo, useRef, useState } from 'preact/hooks';
import { draggedFixtures, dropAddress, groupFixtures } from './lib/patchGrid.js';
import { carryOnUniverse, placeFixtures } from './lib/placement.js';
import { useRefState } from './lib/refState.js';

const FIXTURE_TYPE = 'application/x-varnel-patch';
const GROUP_TYPE = 'application/x-varnel-patch-group';

function carriesPatchData(event) {
  const types = Array.from(event.dataTransfer?.types ?? []);
  return types.includes(FIXTURE_TYPE) || types.includes(GROUP_TYPE);
}

// Dragging a fixture or a group onto a universe grid, or a patched one back to "Not patched":
// what is dragged (`item`: its kind and id), where it would land (`segments`, and `hint`, the
// universe it carries on into), and the handlers of the drag's events.
export function usePatchDrag(project, byId, { onPatch, onUnpatch, onPatchMany }) {
  const [item, setItem] = useState(null);
  const [hover, hoverRef, setHover] = useRefState(null);
  // The grid a block drag started from: kept in the document while away from view, so its
  // `dragend` still arrives.
  const [source, setSource] = useState(null);

  const fixtures = project.fixtures ?? [];
  const groups = project.groups ?? [];
  const dragged = draggedFixtures(project, item) ?? [];
  const draggedIds = new Set(dragged.map((f) => f.id));
  const segments =
    dragged.length && hover ? placeFixtures(dragged, hover.universe, hover.address) : [];
  const hint = carryOnUniverse(segments, hover);
  const canUnpatch = dragged.some((f) => f.patch);

  const startDrag = (event, kind, id, fromUniverse = null) => {
    event.dataTransfer.setData(kind === 'fixture' ? FIXTURE_TYPE : GROUP_TYPE, id);
    event.dataTransfer.effectAllowed = 'move';
    setItem({ kind, id });
    setSource(fromUniverse);
  };
  const endDrag = () => {
    setItem(null);
    setHover(null);
    setSource(null);
  };

  const gridDragOver = (event, universe) => {
    if (!carriesPatchData(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
    const address = dropAddress(
      event.clientX,
      event.clientY,
      event.currentTarget.getBoundingClientRect(),
    );
    const h = hoverRef.current;
    if (!h || h.universe !== universe || h.address !== address) setHover({ universe, address });
  };

  const gridDrop = (event, universe) => {
    event.preventDefault();
    const fixtureId = event.dataTransfer.getData(FIXTURE_TYPE);
    const groupId = event.dataTransfer.getData(GROUP_TYPE);
    const address = dropAddress(
      event.clientX,
      event.clientY,
      event.currentTarget.getBoundingClientRect(),
    );
    endDrag();
    const fixture = fixtureId ? byId.get(fixtureId) : undefined;
    if (fixture) {
      onPatch(fixture, universe, address);
      return;
    }
    const group = groupId ? groups.find((g) => g.id === groupId) : undefined;
    if (group) {
      const members = groupFixtures(fixtures, group);
      if (members.length)
        onPatchMany(
          members.map((f) => f.id),
          universe,
          address,
        );
    }
  };

  const unpatchedDragOver = (event) => {
    if (carriesPatchData(event)) event.preventDefault();
  };
  const unpatchedDrop = (event) => {
    event.preventDefault();
    const patched = dragged.filter((f) => f.patch);
    endDrag();
    if (patched.length) onUnpatch(patched.map((f) => f.id));
  };

  // The grids get handlers made once that call this render's, so a grid that skips rendering
  // still acts on the current View and drag.
  const current = useRef(null);
  current.current = { startDrag, endDrag, gridDragOver, gridDrop };
  const gridHandlers = useMemo(
    () => ({
      onBlockDrag: (e, id, universe) => current.current.startDrag(e, 'fixture', id, universe),
      onDragEnd: () => current.current.endDrag(),
      onDragOver: (e, universe) => current.current.gridDragOver(e, universe),
      onDrop: (e, universe) => current.current.gridDrop(e, universe),
    }),
    [],
  );

  return {
    item,
    source,
    draggedIds,
    segments,
    hint,
    canUnpatch,
    startDrag,
    endDrag,
    unpatchedDragOver,
    unpatchedDrop,
    gridHandlers,
  };
}
