import { memo } from './memo.js';
import { CELL_H, CELL_W, COLS, ROWS, rowBlocks, usedChannelCount } from './lib/patchGrid.js';
import { sameItems } from './lib/share.js';
import { CHANNELS_PER_UNIVERSE } from './lib/universeLimits.js';

// One universe's grid of channels: its fixtures' blocks, the channels where they overlap, and
// where a drag would land.

const px = (n) => `${n}px`;

const rowLabels = Array.from({ length: ROWS }, (_, row) => row * COLS + 1);

// A grid renders again only when what it draws changes; its handlers are made once.
export const UniverseBox = memo(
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
  universe,
  entries,
  blocks,
  overlaps,
  segments,
  removable,
  onHide,
  onBlockDrag,
  onDragEnd,
  onDragOver,
  onDrop,
}) {
  const used = usedChannelCount(entries);
  const unicast = entries.filter((e) => e.target?.type === 'unicast').map((e) => e.target.address);
  const hasUses = entries.some((e) => e.uses.length > 0);
  return (
    <div class="patch-universe" id={`universe-${universe}`}>
      <div class="universe-head">
        <strong>{`Universe ${universe}`}</strong>
        <span class="muted">
          {`${used} of ${CHANNELS_PER_UNIVERSE} channels`}
          {unicast.length ? ` · also to ${unicast.join(', ')}` : ''}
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
                  {b.first && (
                    // A block of one cell has no room for an ellipsis after its start: its own
                    // edge cuts the label.
                    <span class={b.len > 1 ? 'block-label cut' : 'block-label'}>
                      {`${use.start} ${name ?? ''}`}
                    </span>
                  )}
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
