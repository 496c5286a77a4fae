import { bodyFootprint } from './lib/helpers.js';
import { groupFixtures } from './lib/patchGrid.js';

// The project's groups, each dragged as one onto a channel. `drag` is the patch drag (see
// usePatchDrag.js).
export function PatchGroups({ groups, fixtures, drag }) {
  return (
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
          const moving = drag.item?.kind === 'group' && drag.item.id === g.id;
          return (
            <div
              key={g.id}
              class={moving ? 'patch-chip moving' : 'patch-chip'}
              draggable={members.length > 0}
              title={`${members.length} fixtures, ${patched} patched`}
              onDragStart={(e) => drag.startDrag(e, 'group', g.id)}
              onDragEnd={drag.endDrag}
            >
              <i style={{ background: `#${g.color || 'f5a623'}` }} />
              <span class="grow">{g.name}</span>
              <span class="muted">{`${members.length} fx · ${channels} ch`}</span>
            </div>
          );
        })}
      </div>
    </>
  );
}
