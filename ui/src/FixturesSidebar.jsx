import { useCallback, useRef, useState } from 'preact/hooks';
import { useClient } from './client.jsx';
import { NumberField, TextField } from './fields.jsx';
import { memo } from './memo.js';
import { fixtureEdit } from './lib/edits.js';
import { MAX_STRIP_PIXELS, bodyFootprint, colorOrders } from './lib/helpers.js';
import { isTextEntry } from './lib/keys.js';
import { useRefState } from './lib/refState.js';
import { patchText } from './lib/texts.js';
import { OutputPanel } from './OutputPanel.jsx';
import { Windowed } from './Windowed.jsx';

// Renders again only when the parts of the View it shows change (the View keeps unchanged parts
// as the same objects).
export const FixturesSidebar = memo(
  Sidebar,
  (a, b) => a.run === b.run && a.view.project === b.view.project && a.view.output === b.view.output,
);

function Sidebar({ view, run }) {
  const { commands } = useClient();
  const [selectedId, setSelectedId] = useState(null);
  // A count committed on blur must be in place for the click that caused the blur.
  const [newStripPixels, newStripRef, setNewStripPixels] = useRefState(60);

  const columnRef = useRef(null);
  const listRef = useRef(null);

  const fixtures = view.project?.fixtures ?? [];
  const selected = fixtures.find((f) => f.id === selectedId) ?? null;

  // Counts the user's own changes of the selection.
  const moves = useRef(0);
  const select = useCallback((change) => {
    moves.current++;
    setSelectedId(change);
  }, []);

  // The new fixture is selected only while the user has neither moved the selection since the
  // click nor gone on typing in a field: a late answer must not pull the fields from under them.
  const add = async (dimmer) => {
    const before = new Set(fixtures.map((f) => f.id));
    const movesBefore = moves.current;
    const answer = await run(() =>
      commands.fixtureAdd(dimmer, dimmer ? null : newStripRef.current),
    );
    if (!answer || moves.current !== movesBefore || isTextEntry(document.activeElement)) return;
    const added = (answer.project?.fixtures ?? []).find((f) => !before.has(f.id));
    setSelectedId(added ? added.id : null);
  };

  // `change` is made to the fixture as the core holds it when the command goes out.
  // Its outcome tells the field that made it what to show (see fields.jsx).
  const update = (fixture, change) =>
    run.outcome(() => commands.fixtureUpdate(fixtureEdit(fixture, change)));
  const remove = (fixture) => {
    select(null);
    run(() => commands.fixturesRemove([fixture.id]));
  };

  return (
    <aside class="fixtures" ref={columnRef}>
      <h2>Fixtures</h2>
      <div class="add-row">
        <button onClick={() => add(true)}>+ White dimmer</button>
      </div>
      <div class="add-row">
        <button onClick={() => add(false)}>+ Pixel strip</button>
        <NumberField
          ariaLabel="Pixels on the new strip"
          value={newStripPixels}
          min={1}
          max={MAX_STRIP_PIXELS}
          onCommit={setNewStripPixels}
        />
        <span class="muted">px</span>
      </div>
      <div class="fixture-list" ref={listRef}>
        {fixtures.length === 0 ? (
          <div class="muted small-text">
            Add a dimmer or a strip, then drag it onto the channel it starts at.
          </div>
        ) : (
          // Only the rows in view are drawn; the first and last stay so that Tab from the fields
          // above or below the list lands where it would with every row there.
          <Windowed
            count={fixtures.length}
            keyOf={(i) => fixtures[i].id}
            render={(i) => {
              const f = fixtures[i];
              return <FixtureRow fixture={f} selected={f.id === selected?.id} onSelect={select} />;
            }}
            listRef={listRef}
            scrollerRef={columnRef}
            item=".fixture-row"
            estimate={27}
            margin={16}
            chunk={8}
            keep={[0, fixtures.length - 1]}
          />
        )}
      </div>
      {selected && (
        <FixtureProps key={selected.id} fixture={selected} onUpdate={update} onDelete={remove} />
      )}
      <OutputPanel view={view} run={run} />
    </aside>
  );
}

// A click on the selected row clears the selection, on another row it moves there.
const FixtureRow = memo(function FixtureRow({ fixture, selected, onSelect }) {
  return (
    <button
      class={selected ? 'fixture-row selected' : 'fixture-row'}
      onClick={() => onSelect((id) => (id === fixture.id ? null : fixture.id))}
    >
      <span class="grow">{fixture.name}</span>
      <span class="muted">{patchText(fixture.patch)}</span>
    </button>
  );
});

function FixtureProps({ fixture, onUpdate, onDelete }) {
  const body = fixture.body;
  const isPixels = body?.type === 'pixels';
  const patch = fixture.patch;
  return (
    <div class="fixture-props">
      <label>
        Name
        <TextField
          value={fixture.name}
          onCommit={(name) => onUpdate(fixture, (f) => ({ ...f, name }))}
        />
      </label>
      {isPixels ? (
        <>
          <label>
            Pixels
            <NumberField
              value={body.shape.count}
              min={1}
              max={MAX_STRIP_PIXELS}
              onCommit={(count) =>
                onUpdate(fixture, (f) => ({
                  ...f,
                  body: { ...f.body, shape: { ...f.body.shape, count } },
                }))
              }
            />
          </label>
          <label>
            Colour order
            <select
              value={body.color_order}
              onChange={(e) => {
                const order = e.currentTarget.value;
                onUpdate(fixture, (f) => ({ ...f, body: { ...f.body, color_order: order } }));
              }}
            >
              {colorOrders.map((o) => (
                <option key={o} value={o}>
                  {o.toUpperCase()}
                </option>
              ))}
            </select>
          </label>
        </>
      ) : (
        <p class="muted small-text">One channel of white.</p>
      )}
      <p class="muted small-text">
        {`${bodyFootprint(body)} channels`}
        {patch ? `, starting at ${patch.universe}/${patch.address}` : ''}
      </p>
      <button class="danger cut" onClick={() => onDelete(fixture)}>
        {`Delete ${fixture.name}`}
      </button>
    </div>
  );
}
