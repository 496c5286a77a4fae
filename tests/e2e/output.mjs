// The output thread on the wire, inside a private network namespace holding only lo:
// 40 frames a second per universe (no more, and as many as a plain loop paced the same way got
// from the machine meanwhile), unbroken sequence numbers, universe discovery, and the stream
// ends at stop (three terminated sACN packets, one all-zero ArtDmx per universe).
// Then a run with no route at all shows the send failure in its first status.
//
//   node output.mjs <output_probe> <tools/in-netns>
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createRequire } from 'node:module';
import { lines, mark, MARK_PORT } from './capture.mjs';

const require = createRequire(import.meta.url);
const { Receiver } = require('sacn');

const [probe, inNetns] = process.argv.slice(2);
const universes = [1, 2, 3];
// A busy machine delays the output thread's ticks as it delays the control loop's; a sender
// that lost ticks of its own falls well below this share of the control's rate.
const controlShare = 0.8;
const failures = [];
const check = (ok, what) => {
  if (!ok) failures.push(what);
};

if (process.env.QM_IN_NETNS !== '1') {
  console.error('output.mjs sends packets: run it inside tools/in-netns');
  process.exit(2);
}

function run(command, args, env = process.env) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (err += d));
    child.on('error', reject);
    child.on('close', (code) => resolve({ code, out, err }));
  });
}

// A live tshark on lo printing time, port, destination and payload of every datagram (and of
// every mark), once it shows a mark: its "Capturing on" can come a moment before it captures.
async function startCapture() {
  const tshark = spawn(
    'tshark',
    [
      '-i',
      'lo',
      '-l',
      '-n',
      '-f',
      `udp port 5568 or udp port 6454 or udp dst port ${MARK_PORT}`,
      '-T',
      'fields',
      '-E',
      'separator=,',
      '-e',
      'frame.time_epoch',
      '-e',
      'udp.dstport',
      '-e',
      'ip.dst',
      '-e',
      'udp.payload',
    ],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const captured = lines(tshark.stdout);
  const log = lines(tshark.stderr);
  const started = log.next((l) => l.startsWith('Capturing on'));
  const ended = once(tshark, 'close').then(([code]) => {
    throw new Error(`tshark ended (${code}): ${log.seen.join('\n')}`);
  });
  await Promise.race([started.then(() => mark(() => captured.seen, 'start')), ended]);
  ended.catch(() => {});
  captured.exited = once(tshark, 'close');
  captured.stop = () => tshark.kill('SIGINT');
  captured.dropped = () =>
    log.seen
      .map((l) => /(\d+) packets? dropped/i.exec(l))
      .reduce((n, m) => n + (m ? Number(m[1]) : 0), 0);
  return captured;
}

const statusLines = (out) =>
  out
    .trim()
    .split('\n')
    .filter((line) => line.startsWith('{'))
    .map((line) => JSON.parse(line));

function capturedPackets(captured) {
  return captured.seen.map((line) => {
    const [time, port, dst, hex] = line.split(',');
    return { time: Number(time), port: Number(port), dst, bytes: Buffer.from(hex, 'hex') };
  });
}

async function wireRun() {
  const capture = await startCapture();

  const received = new Map(universes.map((u) => [u, 0]));
  let outOfOrder = 0;
  const receiver = new Receiver({ universes, reuseAddr: true });
  receiver.on('packet', (packet) =>
    received.set(packet.universe, received.get(packet.universe) + 1),
  );
  receiver.on('PacketOutOfOrder', () => outOfOrder++);
  receiver.on('error', (error) => failures.push(`receiver: ${error.message}`));
  // The receiver joins its groups as it starts listening.
  await once(receiver.socket, 'listening');

  const result = await run(probe, ['--seconds', '3']);
  check(result.code === 0, `probe exit ${result.code}: ${result.err}`);
  const [first, stopped, control] = statusLines(result.out);
  check(
    JSON.stringify(first?.universes) === '[1,2,3]',
    `first status universes ${JSON.stringify(first)}`,
  );
  check(first?.error === null, `first status error ${first?.error}`);
  check(
    JSON.stringify(stopped?.universes) === '[1,2,3]',
    `status after stop ${JSON.stringify(stopped)}`,
  );

  // The probe has ended: the capture holds all it sent once it shows a later mark.
  await mark(() => capture.seen, 'end');
  receiver.close();
  capture.stop();
  await capture.exited;
  const packets = capturedPackets(capture);
  // Packets the capture lost leave holes in the sequence that the sender did not make.
  const dropped = capture.dropped();
  if (dropped)
    console.log(`output: the capture dropped ${dropped} packets: only what it kept is judged`);
  const controlRate = control?.ticks / control?.seconds;
  check(controlRate > 0, `no control loop figures: ${JSON.stringify(control)}`);

  for (const u of universes) {
    check(received.get(u) > 0, `the sacn receiver heard nothing on universe ${u}`);
  }
  check(outOfOrder === 0, `the sacn receiver saw ${outOfOrder} packets out of order`);

  const sacn = packets.filter((p) => p.port === 5568);
  const discovery = sacn.filter((p) => p.bytes.readUInt32BE(18) === 8);
  check(discovery.length >= 1, 'no universe discovery');
  if (discovery.length >= 1) {
    const d = discovery[0].bytes;
    const list = [];
    for (let i = 120; i + 1 < d.length; i += 2) list.push(d.readUInt16BE(i));
    check(JSON.stringify(list) === '[1,2,3]', `discovery lists ${JSON.stringify(list)}`);
    check(discovery[0].dst === '239.255.250.214', `discovery sent to ${discovery[0].dst}`);
  }

  const artnet = packets.filter(
    (p) => p.port === 6454 && p.bytes.toString('latin1', 0, 7) === 'Art-Net',
  );
  for (const u of universes) {
    const stream = sacn.filter(
      (p) => p.bytes.readUInt32BE(18) === 4 && p.bytes.readUInt16BE(113) === u,
    );
    const data = stream.filter((p) => (p.bytes[112] & 0x40) === 0);
    const ends = stream.filter((p) => (p.bytes[112] & 0x40) !== 0);
    // Packets sent between the first and the last data packet kept: the sequence tells.
    let sent = 0;
    for (let i = 1; i < data.length; i++)
      sent += (data[i].bytes[111] - data[i - 1].bytes[111]) & 0xff;
    const rate = sent / (data.at(-1).time - data[0].time);
    console.log(
      `output: universe ${u}: ${rate.toFixed(2)} packets a second, the control loop ${controlRate.toFixed(2)}`,
    );
    check(
      rate <= 41 && rate >= controlShare * controlRate,
      `universe ${u}: ${rate.toFixed(2)} packets a second, the control loop ${controlRate.toFixed(2)} ticks a second`,
    );
    let gaps = 0;
    for (let i = 1; i < stream.length; i++) {
      if (stream[i].bytes[111] !== ((stream[i - 1].bytes[111] + 1) & 0xff)) gaps++;
    }
    check(
      stream[0].bytes[111] === 0 || dropped > 0,
      `universe ${u}: first sequence ${stream[0].bytes[111]}`,
    );
    check(gaps === 0 || dropped > 0, `universe ${u}: ${gaps} sequence gaps`);
    const tailEnded =
      ends.length === 0 || stream.slice(-ends.length).every((p) => p.bytes[112] & 0x40);
    check(
      (dropped > 0 ? ends.length <= 3 : ends.length === 3) && tailEnded,
      `universe ${u}: ${ends.length} terminated packets, not the last three`,
    );
    check(
      ends.every((p) => p.bytes.length === 126),
      `universe ${u}: terminated packets carry data`,
    );

    const art = artnet.filter((p) => p.bytes.readUInt16LE(14) === u - 1);
    const last = art.at(-1);
    check(art.length > 0 && last.dst === '127.0.0.1', `universe ${u}: Art-Net to ${last?.dst}`);
    check(
      last && last.bytes.length === 530 && last.bytes.subarray(18).every((b) => b === 0),
      `universe ${u}: the last ArtDmx is not all zero`,
    );
    check(
      art.slice(0, -1).filter((p) => p.bytes.subarray(18).every((b) => b === 0)).length <
        art.length - 1,
      `universe ${u}: Art-Net never carried a level`,
    );
  }
}

async function unroutedRun() {
  // A namespace of its own with lo up and no route at all.
  const env = { ...process.env, QM_NETNS_NO_ROUTES: '1' };
  delete env.QM_IN_NETNS;
  const result = await run(inNetns, [probe, '--first'], env);
  check(result.code === 0, `unrouted probe exit ${result.code}: ${result.err}`);
  const [first] = statusLines(result.out);
  check(
    first?.error === 'Sending failed: Network is unreachable (os error 101)',
    `unrouted first status ${JSON.stringify(first)}`,
  );
}

await wireRun();
await unroutedRun();
if (failures.length) {
  for (const failure of failures) console.error(`FAIL ${failure}`);
  process.exit(1);
}
console.log('output on the wire: ok');
