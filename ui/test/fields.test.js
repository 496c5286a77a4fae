import { test } from 'node:test';
import assert from 'node:assert/strict';
import { commitBase, fieldStart, fieldText, leavesUntouched } from '../src/lib/fieldText.js';
import { normaliseNumber, isIntegerField, valueText } from '../src/lib/numberField.js';
import { speedToSlider, sliderToSpeed, speedReadout } from '../src/lib/speed.js';
import { isIPv4, artnetTarget } from '../src/lib/ipv4.js';

test('number field normalisation', () => {
  const int = { integer: true };
  const cases = [
    ['12.6', { ...int, min: 1, max: 100000 }, 13],
    ['-3', { ...int, min: 1 }, 1],
    ['250', { ...int, min: 0, max: 200 }, 200],
    ['99.6', { ...int, min: 0, max: 200 }, 100],
    ['-5', { ...int, min: 0, max: 200 }, 0],
    ['2.5', int, 3],
    ['-2.5', int, -2],
    ['5.4', int, 5],
    ['0.5', { integer: false }, 0.5],
    ['', int, null],
    ['   ', int, null],
    ['abc', int, null],
    ['Infinity', int, null],
    ['1e400', int, null],
  ];
  for (const [text, opts, want] of cases) assert.equal(normaliseNumber(text, opts), want, text);
});

test('integer field rule and value text', () => {
  assert.equal(isIntegerField(undefined, undefined), true);
  assert.equal(isIntegerField(undefined, 2), true);
  assert.equal(isIntegerField(undefined, 0.5), false);
  assert.equal(isIntegerField(false, 1), false);
  assert.equal(valueText(null), '');
  assert.equal(valueText(0.5), '0.5');
  assert.equal(valueText(60), '60');
});

test('speed slider mapping and readout', () => {
  const cases = [
    { speed: 0.1, slider: -1, readout: '0.10×' },
    { speed: 1, slider: 0, readout: '1.0×' },
    { speed: 10, slider: 1, readout: '10.0×' },
    { speed: 0.55, readout: '0.55×' },
    { speed: 3.16, readout: '3.2×' },
    { speed: 0.995, readout: '1.00×' },
  ];
  for (const c of cases) {
    if (c.slider !== undefined) assert.ok(Math.abs(speedToSlider(c.speed) - c.slider) < 1e-12);
    assert.equal(speedReadout(c.speed), c.readout, String(c.speed));
  }
  assert.equal(sliderToSpeed(0.5), 3.16);
  assert.equal(sliderToSpeed(-1), 0.1);
  assert.equal(sliderToSpeed(1), 10);
  // Every slider step gives a speed with at most two decimals within 0.1..10.
  for (let i = -100; i <= 100; i++) {
    const s = sliderToSpeed(i / 100);
    assert.ok(s >= 0.1 && s <= 10, String(s));
    assert.equal(Math.round(s * 100) / 100, s);
  }
});

test('IPv4 test', () => {
  const good = ['0.0.0.0', '255.255.255.255', '10.0.0.7', '192.168.1.200', '1.22.199.249'];
  const bad = [
    '192.168.1.256',
    '10.0.0',
    '010.0.0.1',
    '1.2.3.4.5',
    '10.0.0.1:6454',
    '10. 0.0.1',
    ' 10.0.0.1',
    '10.0.0.1\n',
    '+1.2.3.4',
    '1..2.3',
    '',
    '١.2.3.4',
    '260.1.1.1',
    '00.1.1.1',
  ];
  for (const t of good) assert.equal(isIPv4(t), true, t);
  for (const t of bad) assert.equal(isIPv4(t), false, JSON.stringify(t));
});

test('Art-Net send-to commit', () => {
  const cases = [
    ['  10.0.0.7 ', '10.0.0.7'],
    ['', null],
    ['   ', null],
    ['10.0.0', undefined],
  ];
  for (const [text, want] of cases) assert.equal(artnetTarget(text), want, text);
});

test('what a field shows as its commands come back', () => {
  const typed = (text) => ({ type: 'typed', text });
  const value = (shown) => ({ type: 'value', shown });
  const committed = (text, id = 1) => ({ type: 'committed', text, id });
  const settled = (outcome, shown, id = 1) => ({ type: 'settled', id, outcome, shown });
  const cases = [
    // [what, the value shown at first, the events, the text shown at the end]
    [
      'its answer comes',
      '100',
      [typed('55'), committed('55'), value('55'), settled('applied', '55')],
      '55',
    ],
    [
      'typed on before the answer: the new text stays',
      '100',
      [
        typed('55'),
        committed('55'),
        typed('7'),
        typed('70'),
        value('55'),
        settled('applied', '55'),
      ],
      '70',
    ],
    [
      'the answer before the change its render brings',
      '100',
      [typed('55'), committed('55'), settled('applied', '100'), value('55')],
      '55',
    ],
    [
      'dropped by a Blackout: the value again',
      '100',
      [typed('55'), committed('55'), settled('dropped', '100')],
      '100',
    ],
    [
      'dropped, typed on: the new text stays',
      '100',
      [committed('55'), typed('6'), settled('dropped', '100')],
      '6',
    ],
    [
      'refused: the committed text stays',
      '60',
      [typed('1000'), committed('1000'), settled('failed', '60')],
      '1000',
    ],
    [
      'a step moves the value while its command waits: the answer shows',
      '5',
      [committed('9'), value('6'), value('9'), settled('applied', '9')],
      '9',
    ],
    [
      'two commits: only the last one ends the wait',
      '100',
      [
        committed('55', 1),
        committed('70', 2),
        value('55'),
        settled('applied', '55', 1),
        value('70'),
      ],
      '70',
    ],
    [
      'Escape while its command is on its way',
      '100',
      [committed('55'), typed('5'), { type: 'revert', shown: '100' }, settled('applied', '55')],
      '55',
    ],
    [
      'an older commit answered first, then typing, then the newer one: the typing stays',
      '100',
      [
        committed('55', 1),
        committed('70', 2),
        settled('applied', '55', 1),
        typed('7'),
        value('70'),
        settled('applied', '70', 2),
      ],
      '7',
    ],
    [
      'an older commit answered first: the newer one still shows until its own answer',
      '100',
      [committed('55', 1), committed('70', 2), settled('applied', '55', 1), value('55')],
      '70',
    ],
    [
      'the answer while the field has the focus again: the text stays',
      '100',
      [committed('55'), { type: 'focus' }, settled('applied', '56')],
      '55',
    ],
    [
      'a change from outside while the field has the focus: the text stays',
      '5',
      [{ type: 'focus' }, typed('12'), value('6')],
      '12',
    ],
    [
      'left untouched after a change came: the value shows',
      '5',
      [{ type: 'focus' }, value('6'), { type: 'left', shown: '6' }, value('7')],
      '7',
    ],
    [
      'Escape while a commit is on its way: what it sent',
      '100',
      [committed('55'), { type: 'focus' }, typed('5'), { type: 'revert', shown: '100' }],
      '55',
    ],
    [
      'typed and erased with a value waiting, then left: the value shows',
      '5',
      [{ type: 'focus' }, value('6'), typed('58'), typed('5'), { type: 'left', shown: '6' }],
      '6',
    ],
    [
      'refused, then entered and left untouched: the committed text stays for mending',
      '60',
      [
        typed('1000'),
        committed('1000'),
        settled('failed', '60'),
        { type: 'focus' },
        { type: 'left', shown: '60' },
      ],
      '1000',
    ],
    [
      'nothing on its way: a change from outside replaces what is typed',
      '5',
      [typed('12'), value('6')],
      '6',
    ],
    [
      'an edit that sent nothing',
      '5',
      [typed('5.4'), { type: 'finished', text: '5' }, value('6')],
      '6',
    ],
  ];
  for (const [what, shown, events, want] of cases) {
    assert.equal(events.reduce(fieldText, fieldStart(shown)).text, want, what);
  }
});

test('a commit is compared with the last value sent while one is on its way', () => {
  const step = (state, event) => fieldText(state, event);
  let s = fieldStart('Strip 1');
  assert.equal(commitBase(s, 'Strip 1'), 'Strip 1');
  s = step(s, { type: 'committed', text: 'Alpha', id: 1, sent: 'Alpha' });
  // Back to the old name before the answer: it differs from what was sent, so it goes too.
  assert.equal(commitBase(s, 'Strip 1'), 'Alpha');
  s = step(s, { type: 'committed', text: 'Strip 1', id: 2, sent: 'Strip 1' });
  s = step(s, { type: 'settled', id: 1, outcome: 'applied', shown: 'Alpha' });
  assert.equal(commitBase(s, 'Alpha'), 'Strip 1', 'the older answer is not the end');
  s = step(s, { type: 'settled', id: 2, outcome: 'applied', shown: 'Strip 1' });
  assert.equal(commitBase(s, 'Strip 1'), 'Strip 1', 'every answer in: the value');
  assert.equal(s.text, 'Strip 1');
});

test('leaving a field sends nothing when its text is what it showed when the user entered it', () => {
  const focus = { type: 'focus' };
  const typed = (text) => ({ type: 'typed', text });
  const value = (shown) => ({ type: 'value', shown });
  const cases = [
    // [what, the events from the value 5, whether leaving sends nothing (only brings a value in)]
    ['a value came while focused', [focus, value('6')], true],
    ['typed after it', [focus, value('6'), typed('8')], false],
    ['typed and erased after it', [focus, value('6'), typed('58'), typed('5')], true],
    ['typed and erased before it', [focus, typed('58'), typed('5'), value('6')], true],
    ['nothing came', [focus], true],
    ['typed the shown text over', [focus, typed(''), typed('5')], true],
    [
      'typed, then Escape with a value waiting, then typed back',
      [focus, value('6'), typed('7'), { type: 'revert', shown: '6' }, typed('5')],
      false,
    ],
    [
      'Escape, then typed and erased',
      [focus, value('6'), { type: 'revert', shown: '6' }, typed('61'), typed('6')],
      true,
    ],
    [
      'its answer came while focused',
      [
        { type: 'committed', text: '9', id: 1, sent: 9 },
        focus,
        { type: 'settled', id: 1, outcome: 'applied', shown: '9' },
      ],
      true,
    ],
    [
      'typed and erased while its commit is on its way',
      [{ type: 'committed', text: '9', id: 1, sent: 9 }, focus, typed('91'), typed('9')],
      true,
    ],
    ['left with no focus event seen', [typed('5')], false],
  ];
  for (const [what, events, want] of cases) {
    assert.equal(leavesUntouched(events.reduce(fieldText, fieldStart('5'))), want, what);
  }
});
