import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tabTarget } from '../src/lib/focusTrap.js';
import {
  KEY_HOLDER,
  isTextEntry,
  keyAction,
  keyRelease,
  typingTakenAway,
} from '../src/lib/keys.js';
import {
  sendingText,
  sendingForms,
  fittingText,
  errorNotice,
  releaseCaption,
} from '../src/lib/texts.js';
import { canvasSize, squareAt, pixelColor, startPreviewLoop } from '../src/lib/preview.js';

const el = (tagName, extra = {}) => ({ tagName, ...extra });
const button = el('BUTTON');

test('window keys', () => {
  const cases = [
    [{ key: 'F1', target: el('INPUT') }, false, { action: 'help', suppress: true }],
    [{ key: 'F1', target: button, ctrlKey: true }, true, { action: 'help', suppress: true }],
    [{ key: '?', target: button }, false, { action: 'help', suppress: false }],
    [{ key: '?', target: el('INPUT') }, false, null],
    [{ key: '?', target: button, ctrlKey: true }, false, null],
    [{ key: '?', target: button }, true, { action: 'help', suppress: false }],
    [{ key: 'f', target: button }, false, { action: 'forward', suppress: true }],
    [{ key: 'F', target: button, shiftKey: true }, false, { action: 'forward', suppress: true }],
    [{ key: 'R', target: null }, false, { action: 'back', suppress: true }],
    [{ key: 'f', target: button }, true, null],
    [{ key: 'f', target: el('SELECT') }, false, null],
    [{ key: 'r', target: el('TEXTAREA') }, false, null],
    [{ key: 'f', target: el('DIV', { isContentEditable: true }) }, false, null],
    [{ key: 'f', target: button, altKey: true }, false, null],
    [{ key: 'r', target: button, metaKey: true }, false, null],
    [{ key: 'x', target: button }, false, null],
  ];
  for (const [event, helpOpen, want] of cases) {
    assert.deepEqual(keyAction(event, helpOpen), want, JSON.stringify(event));
  }
});

test('keys typed on after a render took the field away go to the holder, not to a shortcut', () => {
  const body = el('BODY');
  const gone = (tagName, extra) => el(tagName, { isConnected: false, ...extra });
  const cases = [
    // [where the key landed, the last element that took the focus (null after a click), held]
    [body, gone('INPUT', { type: 'text' }), true],
    [body, gone('INPUT', { type: 'number' }), true],
    [el('HTML'), gone('TEXTAREA'), true],
    [null, gone('SELECT'), true],
    [body, gone('DIV', { isContentEditable: true }), true],
    [body, el('INPUT', { isConnected: true }), false], // left some other way, still there
    [body, gone('BUTTON'), false],
    [body, null, false], // a click since
    [el('BUTTON'), gone('INPUT'), false], // tabbed or clicked somewhere
    [el('INPUT'), gone('INPUT'), false],
  ];
  for (const [target, lastFocus, want] of cases) {
    assert.equal(typingTakenAway(target, lastFocus), want, JSON.stringify([target, lastFocus]));
  }
  const holder = el('DIV', { classList: { contains: (name) => name === KEY_HOLDER } });
  for (const key of ['f', 'r', 'R', '?']) {
    assert.equal(keyAction({ key, target: body }, false, holder), null, key);
  }
  assert.deepEqual(keyAction({ key: 'F1', target: body }, false, holder), {
    action: 'help',
    suppress: true,
  });
});

test('key releases', () => {
  const cases = [
    [{ key: 'f' }, 'forward'],
    [{ key: 'F', shiftKey: true }, 'forward'],
    [{ key: 'r', target: { tagName: 'INPUT' } }, 'back'],
    [{ key: 'R', ctrlKey: true }, 'back'],
    [{ key: 'x' }, null],
    [{ key: undefined }, null],
  ];
  for (const [event, want] of cases) assert.equal(keyRelease(event), want, JSON.stringify(event));
});

test('Tab and Shift+Tab go round a dialog', () => {
  const cases = [
    // count, the focus at (-1: the dialog itself or outside it), backwards → where it goes
    [3, -1, false, 0],
    [3, -1, true, 2],
    [3, 0, false, 1],
    [3, 2, false, 0],
    [3, 0, true, 2],
    [3, 2, true, 1],
    [1, 0, false, 0],
    [1, 0, true, 0],
    [0, -1, false, -1],
  ];
  for (const [count, at, backwards, want] of cases) {
    assert.equal(tabTarget(count, at, backwards), want, JSON.stringify([count, at, backwards]));
  }
});

test('sending text', () => {
  const cases = [
    [{ sacn: true, artnet: false }, { universes: [1] }, 'sACN: universe 1'],
    [{ sacn: true, artnet: true }, { universes: [1, 2, 10] }, 'sACN + Art-Net: universes 1, 2, 10'],
    [{ sacn: false, artnet: true }, { universes: [3] }, 'Art-Net: universe 3'],
    [{ sacn: true, artnet: true }, { universes: [] }, 'Not sending'],
    [{ sacn: true, artnet: true }, null, 'Not sending'],
  ];
  for (const [output, status, want] of cases) assert.equal(sendingText(output, status), want);
});

test('the sending status cut to its room: the protocols go first, the first universe stays', () => {
  const both = { sacn: true, artnet: true };
  const width = (text) => text.length * 6; // a monospace stand-in
  const whole = 'sACN + Art-Net: universes 1, 2, 10';
  const cases = [
    [both, [1, 2, 10], 1000, whole],
    // Room for the whole first universe and the ellipsis: the whole text, cut by the page.
    [both, [1, 2, 10], width('sACN + Art-Net: universes 1…'), whole],
    [both, [1, 2, 10], width('sACN + Art-Net: universes 1…') - 1, 'universes 1, 2, 10'],
    [both, [7], width('sACN + Art-Net: universe 7'), 'sACN + Art-Net: universe 7'],
    [both, [7], width('sACN + Art-Net: universe 7') - 1, 'universe 7'],
    [{ sacn: true, artnet: false }, [1], width('sACN: universe 1'), 'sACN: universe 1'],
    // Too narrow for any: the shortest, cut by the page.
    [both, [12, 13], 10, 'universes 12, 13'],
    [both, [], 10, 'Not sending'],
  ];
  for (const [output, universes, room, want] of cases) {
    assert.equal(
      fittingText(sendingForms(output, { universes }), room, width),
      want,
      `${universes} in ${room}`,
    );
  }
  assert.deepEqual(sendingForms(both, null), [{ text: 'Not sending', must: 'Not sending' }]);
});

test('error notice order', () => {
  const cases = [
    ['cmd', { error: 'out' }, { problem: 'p' }, { text: 'cmd', closable: true }],
    [null, { error: 'out' }, { problem: 'p' }, { text: 'out', closable: false }],
    [null, { error: '' }, { problem: 'p' }, { text: 'p', closable: false }],
    [null, null, { problem: null }, null],
  ];
  for (const [cmd, status, view, want] of cases)
    assert.deepEqual(errorNotice(cmd, status, view), want);
  assert.equal(releaseCaption(0), 'Release held');
  assert.equal(releaseCaption(23), 'Release 23 held');
});

test('live output painting', () => {
  assert.deepEqual(canvasSize(1), { width: 12, height: 12 });
  assert.deepEqual(canvasSize(60), { width: 480, height: 24 });
  assert.deepEqual(canvasSize(41), { width: 480, height: 24 });
  assert.deepEqual(squareAt(40), { x: 0, y: 12 });
  assert.deepEqual(squareAt(39), { x: 468, y: 0 });
  const bytes = new Uint8Array([255, 255, 255, 1, 0, 0, 0, 0, 0, 7]);
  const cases = [
    [0, 'rgb(255 255 255)'],
    [1, 'rgb(1 0 0)'],
    [2, '#1b1f27'],
    [3, 'rgb(7 0 0)'], // short answer: missing bytes count as 0
    [4, '#1b1f27'],
  ];
  for (const [i, want] of cases) assert.equal(pixelColor(bytes, i), want);
});

test('the preview loop asks again after a failed request, and stops for good', async () => {
  const timers = [];
  const fake = {
    setTimeout: (fn, ms) => timers.push({ fn, ms }) - 1,
    clearTimeout: (id) => (timers[id].cleared = true),
  };
  const answers = [
    Promise.reject('Request failed: 500'),
    Promise.resolve('a'),
    Promise.resolve('b'),
  ];
  const shown = [];
  let asked = 0;
  const stop = startPreviewLoop(
    () => answers[asked++],
    (answer) => shown.push(answer),
    { delayMs: 66, retryMs: 250, timers: fake },
  );
  const flush = () => new Promise((r) => setTimeout(r, 0));
  await flush();
  assert.deepEqual(
    timers.map((t) => t.ms),
    [250],
    'the failure is asked again',
  );
  timers[0].fn();
  await flush();
  assert.deepEqual(shown, ['a']);
  assert.deepEqual(
    timers.map((t) => t.ms),
    [250, 66],
  );
  stop();
  assert.equal(timers[1].cleared, true);
  assert.equal(asked, 2);
});

test('what counts as typing text, where an answer must not take the field away', () => {
  const cases = [
    [{ tagName: 'INPUT', type: 'text' }, true],
    [{ tagName: 'INPUT', type: 'number' }, true],
    [{ tagName: 'TEXTAREA' }, true],
    [{ tagName: 'DIV', isContentEditable: true }, true],
    [{ tagName: 'INPUT', type: 'checkbox' }, false],
    [{ tagName: 'INPUT', type: 'range' }, false],
    [{ tagName: 'SELECT' }, false],
    [{ tagName: 'BUTTON' }, false],
    [null, false],
  ];
  for (const [target, want] of cases)
    assert.equal(isTextEntry(target), want, JSON.stringify(target));
});
