// Where dragged fixtures would land: the same rule the core uses for consecutive patching.
import { bodyFootprint } from './helpers.js';
import { CHANNELS_PER_UNIVERSE, FIRST_CHANNEL, LAST_UNIVERSE } from './universeLimits.js';

function unitOf(body) {
  return body.type === 'dmx' ? bodyFootprint(body) : (body.color_order?.length ?? 0);
}

export function placeFixture(fixture, universe, address) {
  const body = fixture.body;
  const segments = [];
  if (body.type === 'dmx') {
    const fp = bodyFootprint(body);
    if (fp > 0)
      segments.push({
        universe,
        start: address,
        end: Math.min(address + fp - 1, CHANNELS_PER_UNIVERSE),
      });
    return segments;
  }
  const w = body.color_order?.length ?? 0;
  if (w <= 0) return segments;
  let pixels = Math.floor(bodyFootprint(body) / w);
  let u = universe;
  let a = address;
  while (pixels > 0 && u <= LAST_UNIVERSE) {
    const fit = Math.floor((CHANNELS_PER_UNIVERSE - a + 1) / w);
    if (fit > 0) {
      const n = Math.min(fit, pixels);
      segments.push({ universe: u, start: a, end: a + n * w - 1 });
      pixels -= n;
    }
    u += 1;
    a = FIRST_CHANNEL;
  }
  return segments;
}

export function placeFixtures(fixtures, universe, address) {
  const out = [];
  let u = universe;
  let a = address;
  for (const fixture of fixtures) {
    const unit = unitOf(fixture.body);
    if (unit > 0 && a + unit - 1 > CHANNELS_PER_UNIVERSE) {
      u += 1;
      a = FIRST_CHANNEL;
    }
    const segments = placeFixture(fixture, u, a);
    if (segments.length) {
      const last = segments[segments.length - 1];
      u = last.universe;
      a = last.end + 1;
    }
    out.push(...segments);
  }
  return out;
}

// The universe named by the carry-on hint, or null when there is no hint.
export function carryOnUniverse(segments, hover) {
  if (!hover || segments.length < 2) return null;
  const last = segments[segments.length - 1];
  return last.universe > hover.universe ? last.universe : null;
}
