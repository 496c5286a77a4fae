// Small helpers that several cards share.
import { LAST_UNIVERSE } from './universeLimits.js';

// The most pixels a strip may have, as the core allows.
export const MAX_STRIP_PIXELS = 100000;

// Four-channel orders first: those are the strips most rigs use.
export const colorOrders = ['rgbw', 'grbw', 'rgb', 'grb', 'rbg', 'gbr', 'brg', 'bgr'];

// Channels a fixture body takes.
export function bodyFootprint(body) {
  if (!body) return 0;
  if (body.type === 'dmx') return body.mode?.channels?.length ?? 0;
  return (body.shape?.count ?? 0) * (body.color_order?.length ?? 0);
}

export function pixelCount(fixture) {
  const body = fixture?.body;
  if (!body || body.type === 'dmx') return 1;
  return body.shape?.count ?? 0;
}

export function patchErrorText(error) {
  switch (error?.type) {
    case 'invalid_start':
      return `${error.universe}/${error.address} is not a valid start`;
    case 'does_not_fit':
      return (
        `${error.footprint} channels from address ${error.address} ` +
        `run past the end of universe ${error.universe}`
      );
    case 'past_last_universe':
      return `runs past universe ${LAST_UNIVERSE}`;
    case 'too_wide':
      return `${error.footprint} channels won't fit in one universe`;
    default:
      return '';
  }
}

// The text shown for the reason of a rejected promise.
export function errorText(reason) {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error || (reason && typeof reason.message === 'string')) {
    return reason.message;
  }
  return String(reason);
}
