// What the end-to-end scripts read from their children, from tshark and from the bridge.
import { spawn } from 'node:child_process';
import { createSocket } from 'node:dgram';
import { request } from 'node:http';
import { createInterface } from 'node:readline';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The lines a stream gives, and a way to wait for the first that matches.
export function lines(stream) {
  const seen = [];
  const waiting = [];
  createInterface({ input: stream }).on('line', (line) => {
    seen.push(line);
    for (const w of waiting.splice(0)) w.test(line) ? w.resolve(line) : waiting.push(w);
  });
  return {
    seen,
    next: (test) =>
      new Promise((resolve) => {
        const found = seen.find(test);
        if (found !== undefined) resolve(found);
        else waiting.push({ test, resolve });
      }),
  };
}

// dumpcap writing every sACN packet on lo to `file` (optionally pinned to `cores`), once it says
// it captures. `stop()` ends it and waits; `dropped()` is what it said of packets it lost.
export async function capturePcap(file, { bufferMiB, cores } = {}) {
  const args = [
    '-i',
    'lo',
    '-f',
    'udp port 5568',
    '-P',
    '-s',
    '160',
    '-B',
    String(bufferMiB),
    '-q',
    '-w',
    file,
  ];
  const options = { stdio: ['ignore', 'ignore', 'pipe'] };
  const child = cores
    ? spawn('taskset', ['-c', cores, 'dumpcap', ...args], options)
    : spawn('dumpcap', args, options);
  const said = lines(child.stderr);
  const ended = new Promise((resolve) => child.on('exit', resolve));
  await Promise.race([said.next((l) => l.startsWith('Capturing on')), sleep(10000)]);
  return {
    stop: () => {
      child.kill('SIGINT');
      return ended;
    },
    dropped: () => said.seen.filter((l) => /dropped/i.test(l)).join(' '),
  };
}

// An sACN data packet given as hex: its universe and whether the stream-terminated option is
// set; null for anything else.
export function sacnPacket(hex) {
  const b = Buffer.from(hex, 'hex');
  if (b.length < 126 || b.readUInt32BE(18) !== 4 || b.readUInt32BE(40) !== 2) return null;
  return { universe: b.readUInt16BE(113), terminated: (b[112] & 0x40) !== 0 };
}

// Datagrams to this port on lo mark a point in a capture. lo hands datagrams to the capture in
// the order they were sent, so once a capture shows a mark it holds everything sent before it.
export const MARK_PORT = 9;

// Sends marks with this tag until `seen()`, the capture's lines so far, shows one. This also
// tells when a capture that is starting up has begun.
export async function mark(seen, tag, timeout = 30000) {
  const payload = Buffer.from(`quillmark-probe-${tag}`);
  const hex = payload.toString('hex');
  const socket = createSocket('udp4');
  try {
    for (const until = performance.now() + timeout; performance.now() < until;) {
      socket.send(payload, MARK_PORT, '127.0.0.1');
      await sleep(50);
      if (seen().some((line) => line.includes(hex))) return;
    }
  } finally {
    socket.close();
  }
  throw new Error(`the capture never showed mark ${tag}`);
}

// The stream-terminated flags of a universe's sACN packets captured, read once three terminated
// ones have come (or ten seconds have passed) and the capture has caught up with lo, so that a
// packet sent after them would be seen too. Call it once the stream's sender has ended.
export async function terminationFlags(captured, universe) {
  const flags = () =>
    captured.seen
      .map(sacnPacket)
      .filter((packet) => packet?.universe === universe)
      .map((packet) => packet.terminated);
  for (let i = 0; i < 100 && flags().filter((f) => f).length < 3; i++) await sleep(100);
  await captured.catchUp();
  return flags();
}

// A line of a capture taken with `times`: when the packet was seen (milliseconds since the
// epoch, as Date.now() counts) and the packet as `sacnPacket` reads it; null for anything else.
export function timedSacnPacket(line) {
  const [time, hex] = line.split('\t');
  const packet = hex ? sacnPacket(hex) : null;
  return packet && { at: Number(time) * 1000, ...packet };
}

// tshark on lo printing every sACN payload (and every mark) as hex, once it shows a mark (its
// "Capturing on" can come a moment before it captures): its lines, with `catchUp` to wait until
// it holds everything sent so far and `stop` to end it. With `times` each line starts with the
// packet's capture time and a tab (read it with `timedSacnPacket`).
export async function captureSacn({ times = false } = {}) {
  const fields = times ? ['-e', 'frame.time_epoch', '-e', 'udp.payload'] : ['-e', 'udp.payload'];
  const tshark = spawn(
    'tshark',
    [
      '-i',
      'lo',
      '-l',
      '-n',
      '-f',
      `udp port 5568 or udp dst port ${MARK_PORT}`,
      '-T',
      'fields',
      ...fields,
    ],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const captured = lines(tshark.stdout);
  await lines(tshark.stderr).next((l) => l.startsWith('Capturing on'));
  let marks = 0;
  captured.catchUp = () => mark(() => captured.seen, `caught-up-${++marks}`);
  await captured.catchUp();
  captured.stop = () => {
    // tshark's capture child can outlive it holding the pipes: let go of them.
    tshark.kill('SIGINT');
    tshark.stdout.destroy();
    tshark.stderr.destroy();
    tshark.unref();
  };
  return captured;
}

// One HTTP request to the program on loopback; the whole answer with its body as bytes. `sent`
// is called once the whole request is handed to the system.
export function http(method, path, { port, headers = {}, body, agent, sent } = {}) {
  return new Promise((resolve, reject) => {
    const req = request(
      { host: '127.0.0.1', port, method, path, headers, agent, setHost: !('Host' in headers) },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () =>
          resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }),
        );
      },
    );
    req.on('error', reject);
    if (sent) req.on('finish', sent);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

// The sACN data packets (stream ends among them, not discovery) of a classic pcap capture of lo
// (Ethernet framing, cut to 160 bytes or more), each as its capture time in seconds since the
// epoch, its universe, its sequence number and whether the stream-terminated option is set.
export function* sacnInPcap(pcap) {
  const little = pcap.readUInt32LE(0) === 0xa1b2c3d4;
  const u32 = (at) => (little ? pcap.readUInt32LE(at) : pcap.readUInt32BE(at));
  for (let at = 24; at + 16 <= pcap.length;) {
    const time = u32(at) + u32(at + 4) / 1e6;
    const kept = u32(at + 8);
    const packet = pcap.subarray(at + 16, at + 16 + kept);
    at += 16 + kept;
    if (packet.length < 14 + 20 || packet.readUInt16BE(12) !== 0x0800) continue;
    const udp = 14 + (packet[14] & 0x0f) * 4;
    const sacn = udp + 8;
    if (packet.length < sacn + 115 || packet.readUInt32BE(sacn + 18) !== 4) continue;
    if (packet.readUInt32BE(sacn + 40) !== 2) continue;
    yield {
      time,
      universe: packet.readUInt16BE(sacn + 113),
      sequence: packet[sacn + 111],
      terminated: (packet[sacn + 112] & 0x40) !== 0,
    };
  }
}

// The same without the stream ends: each data packet's capture time, universe and sequence
// number.
export function* sacnDataInPcap(pcap) {
  for (const { time, universe, sequence, terminated } of sacnInPcap(pcap)) {
    if (!terminated) yield { time, universe, sequence };
  }
}

// What `quillmark --serve` prints first: the page's address. Its port, the run's token and the
// headers a command over the bridge needs.
export async function pageAddress(child) {
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', () => reject(new Error('the program ended before printing its address')));
  });
  const match = /^http:\/\/127\.0\.0\.1:(\d+)\/index\.html#token=([0-9a-f]{64})$/.exec(line);
  if (!match) throw new Error(`the first line is not the page address with a token: ${line}`);
  const port = Number(match[1]);
  const token = match[2];
  const headers = {
    'Content-Type': 'application/json',
    'X-Quillmark-Token': token,
    Origin: `http://127.0.0.1:${port}`,
  };
  return { port, token, headers };
}
