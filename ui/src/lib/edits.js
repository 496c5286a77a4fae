// A record the page sends whole with one key replaced (the output settings) must be built on the
// edits still on their way: built on the View alone, a second edit made before the first one's
// answer would send the first key back as it was.
export function createEdits() {
  let open = 0;
  let latest = null;

  return {
    // What the next edit starts from: the last record sent while any is on its way, else the View's.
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
