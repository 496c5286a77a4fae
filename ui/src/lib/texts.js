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
