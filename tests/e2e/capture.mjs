// What the end-to-end scripts read from their children and from tshark.
import { createInterface } from 'node:readline';

// The lines a stream gives, and a way to wait for the first that matches.
export function lines(stream) {
  const seen = [];
  const waiting = [];
  createInterface({ input: stream }).on('line', (line) => {
    seen.push(line);
    for (const w of waiting.splice(0)) (w.test(line) ? w.resolve(line) : waiting.push(w));
  });
  return {
    seen,
    next: (test) => new Promise((resolve) => {
      const found = seen.find(test);
      if (found !== undefined) resolve(found);
      else waiting.push({ test, resolve });
    }),
  };
}

// An sACN data packet given as hex: its universe and whether the stream-terminated option is
// set; null for anything else.
export function sacnPacket(hex) {
  const b = Buffer.from(hex, 'hex');
  if (b.length < 126 || b.readUInt32BE(18) !== 4 || b.readUInt32BE(40) !== 2) return null;
  return { universe: b.readUInt16BE(113), terminated: (b[112] & 0x40) !== 0 };
}

// The stream-terminated flags of a universe's sACN packets captured so far, read once three
// terminated ones have come (or ten seconds have passed) and a moment later, so that a packet
// sent after them would be seen too.
export async function terminationFlags(captured, universe) {
  const flags = () => captured.seen.map(sacnPacket)
    .filter((packet) => packet?.universe === universe).map((packet) => packet.terminated);
  for (let i = 0; i < 100 && flags().filter((f) => f).length < 3; i++) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await new Promise((resolve) => setTimeout(resolve, 300));
  return flags();
}
