// A record the page sends whole with one key replaced (the output settings) must be built on the
// edits still on their way: built on the View alone, a second edit made before the first one's
// answer would send the first key back as it was.
export function createEdits() {
  let open = 0;
  let latest = null;

  return {
    // What the next edit starts from: the last record sent while any is on its way, else the
    // View's.
    base(fromView) {
      return open > 0 ? latest : fromView;
    },
    // Notes `record` as sent; `settled` is the promise of its command, which must not reject.
    sent(record, settled) {
      open++;
      latest = record;
      return settled.finally(() => open--);
    },
  };
}

// The same for records whose command may wait behind others that move them (a check step moves
// the check's position): a builder for the command queue (see commandQueue.js) that makes the
// whole record as the command goes out, from the core's last answer, with one change made.
// `shown` stands in when that answer has no such record.
function editOn(pick, shown, change) {
  return (answer) => change(pick(answer) ?? shown);
}

// The check with one key replaced.
export function checkEdit(shown, key, value) {
  return editOn(
    (answer) => answer?.check,
    shown,
    (check) => ({ ...check, [key]: value }),
  );
}

// The fixture with `change` made to it; an edit of a fixture no longer in the rig goes out on the
// shown one, for the core to refuse.
export function fixtureEdit(shown, change) {
  const pick = (answer) => answer?.project?.fixtures?.find((f) => f.id === shown.id);
  return editOn(pick, shown, change);
}
