import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useClient } from './client.jsx';
import { createRun } from './lib/client.js';
import { oneAtATime } from './lib/commandQueue.js';
import { fixtureEdit } from './lib/edits.js';
import { errorText } from './lib/helpers.js';
import { KEY_HOLDER, keyAction, keyRelease, typingTakenAway } from './lib/keys.js';
import { useRefState } from './lib/refState.js';
import { keepUnchanged } from './lib/share.js';
import { errorNotice } from './lib/texts.js';
import { TopBar } from './TopBar.jsx';
import { FixturesSidebar } from './FixturesSidebar.jsx';
import { PatchView } from './PatchView.jsx';
import { CheckCard } from './CheckCard.jsx';
import { KeypadCard } from './KeypadCard.jsx';
import { LiveOutputCard } from './LiveOutputCard.jsx';
import { HelpDialog } from './HelpDialog.jsx';
import { UpdateNotice } from './UpdateNotice.jsx';

const STATUS_POLL_MS = 250;

export function PageShell() {
  const { commands } = useClient();
  // Wrapped so that every answer is applied, even one equal to the View held.
  const [viewBox, setViewBox] = useState(null);
  const [commandError, setCommandError] = useState(null);
  const [status, setStatus] = useState(null);
  const [tab, setTab] = useState('patch');
  // The key handler, made once, reads whether Help is open.
  const [helpOpen, helpOpenRef, setHelpOpen] = useRefState(false);
  const [updateNotice, setUpdateNotice] = useState(null);
  const keyHolder = useRef(null);

  const run = useMemo(() => {
    const applyView = (view) => setViewBox((box) => ({ view: keepUnchanged(box?.view, view) }));
    return createRun(applyView, setCommandError, errorText);
  }, []);
  // Made once, so the cards that get them can skip rendering while their part of the View stands.
  const patchCallbacks = useMemo(
    () => ({
      onPatch: (fixture, universe, address) => {
        const patch = { controller: null, universe, address };
        return run(() => commands.fixtureUpdate(fixtureEdit(fixture, (f) => ({ ...f, patch }))));
      },
      onUnpatch: (ids) => run(() => commands.fixturesUnpatch(ids)),
      onPatchMany: (ids, universe, address) =>
        run(() => commands.fixturesPatch(ids, universe, address)),
    }),
    [],
  );

  const installUpdate = useMemo(
    () => async (version) => {
      setUpdateNotice({ version, error: null });
      try {
        await commands.updateInstall();
      } catch (reason) {
        setUpdateNotice({ version, error: errorText(reason) });
      }
    },
    [],
  );

  useEffect(() => {
    let alive = true;
    commands.updateCheck().then(
      (answer) => {
        if (alive && answer && typeof answer === 'object') installUpdate(answer.version);
      },
      () => {},
    );
    run(() => commands.state());

    // One poll on its way at a time: the next tick sends one only when the last has answered
    // or failed, so slow answers never pile up on the browser's few connections.
    const poll = oneAtATime(() =>
      commands.outputStatus().then((answer) => {
        if (alive) setStatus(answer);
      }),
    );
    poll();
    const timer = setInterval(poll, STATUS_POLL_MS);

    // The last element that took the focus, forgotten on a click: when a render takes a field away
    // under the user's keys, the focus falls to the page, and the keys typed on go to the holder.
    let lastFocus = null;
    const onFocusIn = (event) => {
      lastFocus = event.target;
    };
    const onPointerDown = () => {
      lastFocus = null;
    };
    const onKey = (event) => {
      let target = event.target;
      if (typingTakenAway(target, lastFocus) && keyHolder.current) {
        keyHolder.current.focus();
        target = keyHolder.current;
      }
      const decision = keyAction(event, helpOpenRef.current, target);
      if (!decision) return;
      if (decision.suppress) event.preventDefault();
      if (decision.action === 'help') {
        setHelpOpen(true);
      } else {
        run(() => commands.checkStep(decision.action === 'forward', event.repeat === true));
        setTab('test');
      }
    };
    const onKeyUp = (event) => {
      const released = keyRelease(event);
      if (released) commands.checkStepRelease(released === 'forward');
    };
    window.addEventListener('focusin', onFocusIn);
    window.addEventListener('pointerdown', onPointerDown, true);
    window.addEventListener('keydown', onKey);
    window.addEventListener('keyup', onKeyUp);
    return () => {
      alive = false;
      clearInterval(timer);
      window.removeEventListener('focusin', onFocusIn);
      window.removeEventListener('pointerdown', onPointerDown, true);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('keyup', onKeyUp);
    };
  }, []);

  const view = viewBox?.view ?? null;
  if (!view) {
    return <div class="loading muted">{commandError || 'Starting…'}</div>;
  }

  const held = view.held?.length ?? 0;
  const notice = errorNotice(commandError, status, view);

  return (
    <div class="app">
      <div class={KEY_HOLDER} tabIndex={-1} ref={keyHolder} />
      <TopBar view={view} status={status} run={run} onHelp={() => setHelpOpen(true)} />
      <nav class="tabs">
        <button class={tab === 'patch' ? 'tab active' : 'tab'} onClick={() => setTab('patch')}>
          Fixtures &amp; patch
        </button>
        <button class={tab === 'test' ? 'tab active' : 'tab'} onClick={() => setTab('test')}>
          Test
          {held > 0 && <span class="count">{`${held} held`}</span>}
        </button>
      </nav>
      {updateNotice && <UpdateNotice notice={updateNotice} onClose={() => setUpdateNotice(null)} />}
      {notice && (
        <div class="notice error">
          <span>{notice.text}</span>
          {notice.closable && (
            <button class="small" onClick={() => setCommandError(null)}>
              ×
            </button>
          )}
        </div>
      )}
      <main class="body">
        {tab === 'patch' ? (
          <div class="patch-tab">
            <FixturesSidebar view={view} run={run} />
            <PatchView view={view} {...patchCallbacks} />
          </div>
        ) : (
          <div class="test-tab">
            <div class="test-tools">
              <CheckCard view={view} at={status?.check ?? null} run={run} />
              <KeypadCard view={view} run={run} />
            </div>
            <LiveOutputCard view={view} />
          </div>
        )}
      </main>
      {helpOpen && <HelpDialog onClose={() => setHelpOpen(false)} onUpdate={installUpdate} />}
    </div>
  );
}
