import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createAnswerReader, leadingPartsEnd, skipValue } from '../src/lib/viewText.js';

test('values skipped whole, with strings that hold quotes, brackets and back slashes', () => {
  const cases = [
    ['{"a":[1,{"b":"}"}],"c":"x"} tail', 27],
    ['"say \\"hi\\" \\\\" rest', 15],
    ['  [ "]" , "\\\\" ] ,', 16],
    ['12.5e3,', 6],
    ['null}', 4],
    ['{"open": "never closed}', -1],
    ['', -1],
  ];
  for (const [text, want] of cases) assert.equal(skipValue(text, 0), want, text);
});

test("the end of an object's leading parts", () => {
  const keys = ['project', 'universes'];
  const cases = [
    [
      '{"project":{"n":"a,\\"universes\\":"},"universes":[{"u":1}],"speed":1}',
      '{"project":{"n":"a,\\"universes\\":"},"universes":[{"u":1}]',
    ],
    [
      '{ "project" : {} ,\n "universes" : [] , "speed": 1 }',
      '{ "project" : {} ,\n "universes" : []',
    ],
    ['{"universes":[],"project":{}}', null],
    ['{"project":{}}', null],
    ['null', null],
    ['"project"', null],
  ];
  for (const [text, head] of cases) {
    const end = leadingPartsEnd(text, keys);
    assert.equal(end < 0 ? null : text.slice(0, end), head, text);
  }
});

test("an answer whose big parts are the last View's takes those very objects", () => {
  const view = (project, universes, rest) => JSON.stringify({ project, universes, ...rest });
  const project = { fixtures: [{ id: 'a', name: 'Strip "1", the {first}' }] };
  const universes = { universes: [{ universe: 1, uses: [] }] };
  const read = createAnswerReader();
  const first = read(view(project, universes, { source: { type: 'off' }, held: [] }));
  assert.deepEqual(first.project, project);

  const chase = read(
    view(project, universes, { source: { type: 'chase', chase: 'white' }, held: [] }),
  );
  assert.equal(chase.project, first.project);
  assert.equal(chase.universes, first.universes);
  assert.deepEqual(chase, {
    project,
    universes,
    source: { type: 'chase', chase: 'white' },
    held: [],
  });
  assert.deepEqual(Object.keys(chase), ['project', 'universes', 'source', 'held']);

  // Other answers read as they are and leave the View remembered.
  assert.equal(read('null'), null);
  assert.deepEqual(read('{"universes":[1],"error":""}'), { universes: [1], error: '' });
  assert.equal(read(view(project, universes, { source: { type: 'off' } })).project, first.project);

  // A changed project is read anew, and then remembered.
  const renamed = { fixtures: [{ id: 'a', name: 'Strip 2' }] };
  const changed = read(view(renamed, universes, { source: { type: 'off' } }));
  assert.notEqual(changed.project, first.project);
  assert.deepEqual(changed.project, renamed);
  assert.equal(read(view(renamed, universes, { held: [[1, 1, 255]] })).project, changed.project);
  // Text that merely begins like the last View is read whole.
  const longer = { fixtures: [...renamed.fixtures, { id: 'b' }] };
  assert.deepEqual(read(view(longer, universes, {})).project, longer);
  assert.throws(() => read(`${view(longer, universes, {}).slice(0, -1)},`));
});
