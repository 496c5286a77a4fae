import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useClient } from './client.jsx';
import { TABBABLE, tabTarget } from './lib/focusTrap.js';
import { errorText } from './lib/helpers.js';

const keypadExamples = [
  ['1/1 thru 1/23 @ 75', 'Universe 1, channels 1 to 23 at 75%'],
  ['1/5 + 1/9 @ full', 'Two channels at full'],
  ['2/1 thru 2/512 - 2/100', 'A whole universe except one channel, at full (no level means full)'],
  ['@ 50', 'The last selection at 50%'],
  ['1/511 thru 2/4 @ out', 'Ranges can cross universes; out holds at zero'],
  ['12', 'A bare number uses the last universe you typed'],
];

const sections = [
  {
    title: 'Getting started',
    body: (
      <ol>
        <li>
          On <b>Fixtures &amp; patch</b>, add a <b>white dimmer</b> or a <b>pixel strip</b>. Select
          a strip to set its pixel count and colour order (RGBW, RGB, GRB and so on).
        </li>
        <li>
          Drag each fixture onto the channel it starts at. Strips carry on into the next universe
          when they fill one.
        </li>
        <li>
          Press a chase button, or open <b>Test</b> for the channel check and keypad.
        </li>
      </ol>
    ),
  },
  {
    title: 'Output',
    body: (
      <p>
        Output goes straight from this computer. Choose it under <b>Output</b> at the bottom of the
        Fixtures &amp; patch tab: <b>sACN</b> (E1.31) by multicast, with a priority from 0 to 200
        (receivers follow the highest), and/or <b>Art-Net</b>, broadcast to every node or sent to
        one node's address. Art-Net numbers universes from 0, so patch universe 1 goes out as
        Art-Net 0 unless you change the numbering. The top bar shows which universes are being sent.{' '}
        <b>Blackout</b> stops everything and releases held keypad channels. Nothing is sent while
        nothing is running.
      </p>
    ),
  },
  {
    title: 'Chases',
    body: (
      <ul>
        <li>
          <b>White chase</b>: one pixel in four lit white, stepping along.
        </li>
        <li>
          <b>R G B W chase</b>: red, green, blue and white on neighbouring pixels, stepping along.
        </li>
        <li>
          <b>Rainbow chase</b>: the colour wheel running along the whole rig.
        </li>
      </ul>
    ),
  },
  {
    title: 'Chase order and speed',
    body: (
      <p>
        Chases run across patched fixtures in patch order, by universe and then channel. A dimmer
        counts as one step and shows the white part of the colour. Drag the <b>Speed</b> slider from
        0.1× to 10×, or double-click it for normal speed.
      </p>
    ),
  },
  {
    title: 'Channel check',
    body: (
      <ul>
        <li>
          Press <kbd>F</kbd> to step forward and <kbd>R</kbd> to step back, anywhere in the app
          except while typing.
        </li>
        <li>
          <b>By pixel</b> lights one pixel at a time in patch order. Choose <b>All</b>, or just{' '}
          <b>R</b>, <b>G</b>, <b>B</b> or <b>W</b>, to test each channel.
        </li>
        <li>
          <b>By channel</b> lights one raw DMX channel at a time, whether or not anything is patched
          there.
        </li>
        <li>Set the level, or jump to a pixel or address, below the step buttons.</li>
      </ul>
    ),
  },
  {
    title: 'Keypad',
    body: (
      <>
        <p>Type or tap a command and press Enter. Levels are in percent.</p>
        <table class="help-table">
          <tbody>
            {keypadExamples.map(([example, meaning]) => (
              <tr key={example}>
                <td>
                  <code>{example}</code>
                </td>
                <td>{meaning}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <p>
          Keypad levels sit on top of chases and the check until you press <b>Release held</b> or{' '}
          <b>Blackout</b>. They are not kept when the app closes.
        </p>
      </>
    ),
  },
  {
    title: 'Keyboard shortcuts',
    body: (
      <table class="help-table">
        <tbody>
          <tr>
            <td>
              <kbd>F</kbd> / <kbd>R</kbd>
            </td>
            <td>Channel check forward / back</td>
          </tr>
          <tr>
            <td>
              <kbd>Enter</kbd>
            </td>
            <td>Run the keypad command</td>
          </tr>
          <tr>
            <td>
              <kbd>Esc</kbd>
            </td>
            <td>Clear the keypad line, or close this help</td>
          </tr>
          <tr>
            <td>
              <kbd>F1</kbd> or <kbd>?</kbd>
            </td>
            <td>Open this help</td>
          </tr>
        </tbody>
      </table>
    ),
  },
  {
    title: 'Your rig',
    body: (
      <p>
        Fixtures, patch and speed are saved automatically and come back next time you open
        Quillmark.
      </p>
    ),
  },
];

export function HelpDialog({ onClose, onUpdate }) {
  const { callCommand, commands } = useClient();
  const [version, setVersion] = useState(null);
  const [updateStatus, setUpdateStatus] = useState(null);
  const panel = useRef(null);

  // Modal for the keyboard too: the focus moves in as it opens and goes back where it was as it
  // closes; Tab and Shift+Tab go round the dialog's own elements.
  useLayoutEffect(() => {
    const before = document.activeElement;
    panel.current.focus();
    return () => {
      if (before?.isConnected && typeof before.focus === 'function') before.focus();
    };
  }, []);

  useEffect(() => {
    let alive = true;
    callCommand('plugin:app|version').then(
      (answer) => {
        if (alive && typeof answer === 'string') setVersion(answer);
      },
      () => {},
    );
    const onKey = (event) => {
      if (event.key === 'Escape') {
        onClose();
      } else if (event.key === 'Tab') {
        event.preventDefault();
        const inside = [...panel.current.querySelectorAll(TABBABLE)];
        const next = tabTarget(
          inside.length,
          inside.indexOf(document.activeElement),
          event.shiftKey,
        );
        if (next >= 0) inside[next].focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => {
      alive = false;
      window.removeEventListener('keydown', onKey);
    };
  }, []);

  const checkForUpdates = async () => {
    setUpdateStatus('Checking…');
    try {
      const answer = await commands.updateCheck();
      if (answer && typeof answer === 'object') {
        onUpdate(answer.version);
        onClose();
      } else {
        setUpdateStatus('You have the latest version.');
      }
    } catch (reason) {
      setUpdateStatus(`Couldn't check for updates: ${errorText(reason)}`);
    }
  };

  return (
    <div class="help-backdrop" onClick={onClose}>
      <div
        class="help"
        role="dialog"
        aria-modal="true"
        aria-label="Quillmark help"
        tabIndex={-1}
        ref={panel}
        onClick={(e) => e.stopPropagation()}
      >
        <div class="help-head">
          <h2>Quillmark help</h2>
          <button class="small" aria-label="Close help" onClick={onClose}>
            ×
          </button>
        </div>
        {/* Reached by Tab, so that its text scrolls by the keyboard. */}
        <div class="help-body" tabIndex={0}>
          {sections.map((s) => (
            <section key={s.title}>
              <h3>{s.title}</h3>
              {s.body}
            </section>
          ))}
        </div>
        <div class="help-foot muted small-text">
          <div class="help-version">
            <span>{version ? `Quillmark ${version}` : 'Quillmark'}</span>
            <button class="small" onClick={checkForUpdates}>
              Check for updates
            </button>
            {updateStatus && <span>{updateStatus}</span>}
          </div>
        </div>
      </div>
    </div>
  );
}
