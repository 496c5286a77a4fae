// Texts built from the View and the output status.

export function sendingText(output, status) {
  const universes = status?.universes ?? [];
  if (!universes.length) return 'Not sending';
  const protocols = [];
  if (output?.sacn) protocols.push('sACN');
  if (output?.artnet) protocols.push('Art-Net');
  const plural = universes.length > 1 ? 's' : '';
  return `${protocols.join(' + ')}: universe${plural} ${universes.join(', ')}`;
}

// The ways the sending status can be shown, longest first: the whole text, then with the
// protocols left out (the tooltip still names them). `must` is what has to fit for a form to be
// worth showing: up to the first universe, with room for the ellipsis when more follow.
export function sendingForms(output, status) {
  const universes = status?.universes ?? [];
  const text = sendingText(output, status);
  if (!universes.length) return [{ text, must: text }];
  const more = universes.length > 1 ? '…' : '';
  const word = universes.length > 1 ? 'universes' : 'universe';
  const protocols = text.slice(0, text.indexOf(': '));
  return [
    { text, must: `${protocols}: ${word} ${universes[0]}${more}` },
    { text: `${word} ${universes.join(', ')}`, must: `${word} ${universes[0]}${more}` },
  ];
}

// The first form whose `must` fits in `width` by `measure` (text → width), else the last.
export function fittingText(forms, width, measure) {
  const form = forms.find((f) => measure(f.must) <= width) ?? forms[forms.length - 1];
  return form.text;
}

// The error notice: command error first, then the output error, then the rig's problem.
export function errorNotice(commandError, status, view) {
  if (commandError) return { text: commandError, closable: true };
  if (status?.error) return { text: status.error, closable: false };
  if (view?.problem) return { text: view.problem, closable: false };
  return null;
}

export function patchText(patch) {
  return patch ? `${patch.universe}/${patch.address}` : 'not patched';
}

export function releaseCaption(heldCount) {
  return heldCount > 0 ? `Release ${heldCount} held` : 'Release held';
}
