// Four dotted decimal numbers 0-255, no leading zeros, nothing else.
const PART = '(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])';
const IPV4 = new RegExp(`^${PART}\\.${PART}\\.${PART}\\.${PART}$`);

export function isIPv4(text) {
  return IPV4.test(text);
}

// What the "Send to" field sends: undefined when nothing may be sent.
export function artnetTarget(committed) {
  const trimmed = committed.trim();
  if (trimmed === '') return null;
  return isIPv4(trimmed) ? trimmed : undefined;
}
