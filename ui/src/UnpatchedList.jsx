import { useRef } from 'preact/hooks';
import { NumberField } from './fields.jsx';
import { bodyFootprint } from './lib/helpers.js';
import { useRefState } from './lib/refState.js';
import {
  CHANNELS_PER_UNIVERSE,
  FIRST_CHANNEL,
  FIRST_UNIVERSE,
  LAST_UNIVERSE,
} from './lib/universeLimits.js';
import { Windowed } from './Windowed.jsx';

const none = [];

// "Not patched": the fixtures without a patch, of which only those in view of `scrollerRef` are in
// the document; where a patched fixture is dropped to unpatch it; and patching them all from one
// channel (the next free universe unless one is given). `drag` is the patch drag (see
// usePatchDrag.js).
export function UnpatchedList({ fixtures, colorOf, next, scrollerRef, drag, onPatchMany }) {
  const [patchAllAt, patchAllAtRef, setPatchAllAt] = useRefState({
    universe: null,
    address: FIRST_CHANNEL,
  });
  const listRef = useRef(null);
  const notPatched = fixtures.filter((f) => !f.patch);

  const patchAll = () =>
    onPatchMany(
      notPatched.map((f) => f.id),
      patchAllAtRef.current.universe ?? next,
      patchAllAtRef.current.address,
    );

  return (
    <>
      <h3>Not patched</h3>
      <div
        class={drag.canUnpatch ? 'unpatched drop-ok' : 'unpatched'}
        ref={listRef}
        onDragOver={drag.unpatchedDragOver}
        onDrop={drag.unpatchedDrop}
      >
        {notPatched.length === 0 ? (
          <div class="muted small-text">
            Everything is patched. Drag a fixture here to unpatch it.
          </div>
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
                  onDragStart={(e) => drag.startDrag(e, 'fixture', f.id)}
                  onDragEnd={drag.endDrag}
                >
                  <i style={{ background: colorOf(f.id) }} />
                  <span class="grow">{f.name}</span>
                  <span class="muted">{`${bodyFootprint(f.body)} ch`}</span>
                </div>
              );
            }}
            listRef={listRef}
            scrollerRef={scrollerRef}
            item=".patch-chip"
            estimate={27}
            margin={16}
            chunk={8}
            keep={
              drag.item?.kind === 'fixture'
                ? [notPatched.findIndex((f) => f.id === drag.item.id)]
                : none
            }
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
                min={FIRST_UNIVERSE}
                max={LAST_UNIVERSE}
                onCommit={(universe) => setPatchAllAt({ ...patchAllAtRef.current, universe })}
              />
            </label>
            <label>
              Channel
              <NumberField
                value={patchAllAt.address}
                min={FIRST_CHANNEL}
                max={CHANNELS_PER_UNIVERSE}
                onCommit={(address) => setPatchAllAt({ ...patchAllAtRef.current, address })}
              />
            </label>
          </div>
          <button onClick={patchAll}>{`Patch all ${notPatched.length} there`}</button>
        </div>
      )}
    </>
  );
}
