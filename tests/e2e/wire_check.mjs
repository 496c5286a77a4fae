// Watches what wire_sender sends on lo and checks it with peers of nobody here: tshark's
// E1.31 and Art-Net dissectors and, for sACN, the npm sacn receiver. Discovery, which tshark
// does not decode, is checked from the captured bytes. Run by wire_test.sh in a private
// network namespace: node wire_check.mjs sacn|artnet <wire_sender>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import sacn from 'sacn';
import { mark, MARK_PORT } from './capture.mjs';

const [protocol, sender] = process.argv.slice(2);
const port = protocol === 'sacn' ? 5568 : 6454;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const CID = '514d0001-0203-4405-8607-08090a0b0c0d';
const SOURCE = 'Quillmark wire test';
const pattern = (length, seed) => Array.from({ length }, (_, i) => (seed + i) & 0xff);

// A live tshark on lo, printing the fields of every datagram. Marks show the start and the
// end, so nothing is missed while tshark starts up or shuts down.

class Capture {
  constructor(fields) {
    this.fields = fields;
    this.lines = [];
    this.waiters = [];
    const args = [
      '-l',
      '-i',
      'lo',
      '-f',
      `udp port ${port} or udp dst port ${MARK_PORT}`,
      '--enable-heuristic',
      'acn',
      '-o',
      'acn.dmx_enable:TRUE',
      '-T',
      'fields',
      '-E',
      'separator=|',
    ];
    for (const field of ['udp.dstport', 'ip.dst', 'udp.srcport', 'udp.payload', ...fields]) {
      args.push('-e', field);
    }
    this.tshark = spawn('tshark', args, { stdio: ['ignore', 'pipe', 'pipe'] });
    this.log = '';
    this.tshark.stderr.on('data', (chunk) => (this.log += chunk));
    let pending = '';
    this.tshark.stdout.on('data', (chunk) => {
      pending += chunk;
      const complete = pending.split('\n');
      pending = complete.pop();
      this.lines.push(...complete.filter(Boolean));
    });
  }

  mark(tag) {
    return mark(() => this.lines, tag).catch((error) => {
      throw new Error(`${error.message}:\n${this.log}`);
    });
  }

  async stop() {
    await this.mark('end');
    const exited = new Promise((done) => this.tshark.on('exit', done));
    this.tshark.kill('SIGINT');
    await exited;
    return this.lines
      .map((line) => line.split('|'))
      .filter(([dstport]) => Number(dstport) === port)
      .map(([, dst, srcport, payload, ...rest]) => ({
        dst,
        srcport: Number(srcport),
        dstport: port,
        bytes: Buffer.from(payload, 'hex'),
        fields: rest,
      }));
  }
}

async function capture(fields, during) {
  const live = new Capture(fields);
  await live.mark('start');
  await during();
  return live.stop();
}

function runSender() {
  execFileSync(sender, [protocol], { stdio: 'inherit' });
}

async function checkSacn() {
  const universes = [1, 2, 300, 63999];
  const receiver = new sacn.Receiver({ universes, reuseAddr: true });
  const heard = [];
  const problems = [];
  receiver.on('packet', (p) => heard.push(p));
  receiver.on('PacketCorruption', (e) => problems.push(`corrupt: ${e.message}`));
  receiver.on('PacketOutOfOrder', (e) => problems.push(`out of order: ${e.message}`));
  receiver.on('error', (e) => problems.push(`error: ${e.message}`));
  await once(receiver.socket, 'listening'); // it joins its groups as it starts listening

  const packets = await capture(
    [
      'acn.cid',
      'acn.dmx.source_name',
      'acn.dmx.priority',
      'acn.dmx.seq_number',
      'acn.dmx.options',
      'acn.dmx.universe',
      'acn.dmx.count',
    ],
    async () => runSender(),
  );

  const data = {
    1: pattern(512, 0),
    2: pattern(10, 1),
    300: Array(512).fill(0x80),
    63999: pattern(512, 0xff),
  };
  const group = (u) => `239.255.${u >> 8}.${u & 0xff}`;
  const expected = [];
  const discovery = (page, last, list) => ({ kind: 'discovery', page, last, list });
  expected.push(discovery(0, 0, [1, 2, 300, 63999]));
  for (const seq of [0, 1]) {
    for (const u of universes)
      expected.push({ kind: 'data', u, seq, options: 0, channels: data[u] });
  }
  for (const seq of [2, 3, 4])
    expected.push({ kind: 'data', u: 2, seq, options: 0x40, channels: [] });
  expected.push(
    discovery(
      0,
      1,
      Array.from({ length: 512 }, (_, i) => i + 1),
    ),
  );
  expected.push(discovery(1, 1, [513]));

  // The sender has ended, so all it sent is on its way to the receiver: wait (bounded) until
  // the receiver has heard as many data packets as it should.
  const wantHeard = expected.filter((e) => e.kind === 'data').length;
  for (let i = 0; i < 200 && heard.length + problems.length < wantHeard; i++) await sleep(50);
  await new Promise((done) => receiver.close(done));

  assert.equal(packets.length, expected.length, 'number of datagrams captured');
  packets.forEach((p, i) => {
    const want = expected[i];
    const where = `datagram ${i + 1}`;
    assert.equal(p.dstport, 5568, where);
    if (want.kind === 'data') {
      const [cid, source, priority, seq, options, universe, count] = p.fields;
      assert.equal(p.dst, group(want.u), where);
      assert.deepEqual(
        [
          cid,
          source,
          Number(priority),
          Number(seq),
          Number(options),
          Number(universe),
          Number(count),
        ],
        [CID, SOURCE, 150, want.seq, want.options, want.u, want.channels.length + 1],
        where,
      );
      assert.equal(p.bytes.length, 126 + want.channels.length, where);
      assert.deepEqual([...p.bytes.subarray(126)], want.channels, where);
    } else {
      // tshark leaves discovery undecoded: check the bytes against the layout.
      const b = p.bytes;
      const n = want.list.length;
      assert.equal(p.dst, '239.255.250.214', where);
      assert.equal(b.length, 120 + 2 * n, where);
      assert.equal(b.subarray(4, 16).toString('latin1'), 'ASC-E1.17\0\0\0', where);
      assert.deepEqual(
        [b.readUInt16BE(16), b.readUInt32BE(18)],
        [0x7000 | (b.length - 16), 8],
        where,
      );
      assert.equal(b.subarray(22, 38).toString('hex'), CID.replaceAll('-', ''), where);
      assert.deepEqual([b.readUInt16BE(38), b.readUInt32BE(40)], [0x7000 | (2 * n + 82), 2], where);
      assert.equal(b.subarray(44, 108).toString('latin1').replace(/\0+$/, ''), SOURCE, where);
      assert.deepEqual(
        [b.readUInt32BE(108), b.readUInt16BE(112), b.readUInt32BE(114)],
        [0, 0x7000 | (2 * n + 8), 1],
        where,
      );
      assert.deepEqual([b[118], b[119]], [want.page, want.last], where);
      const list = [];
      for (let at = 120; at < b.length; at += 2) list.push(b.readUInt16BE(at));
      assert.deepEqual(list, want.list, where);
    }
  });

  // The npm receiver heard every data packet of its universes, in order, with our fields.
  assert.deepEqual(problems, [], 'sacn receiver problems');
  const got = heard.map((p) => ({
    u: p.universe,
    seq: p.sequence,
    priority: p.priority,
    source: p.sourceName.replace(/\0+$/, ''),
    cid: p.cid.toString('hex'),
    terminated: (p.options & 0x40) !== 0,
    channels: [...(p.payloadAsBuffer ?? [])].slice(0, p.propertyValueCount - 1),
  }));
  const want = expected
    .filter((e) => e.kind === 'data')
    .map((e) => ({
      u: e.u,
      seq: e.seq,
      priority: 150,
      source: SOURCE,
      cid: CID.replaceAll('-', ''),
      terminated: e.options === 0x40,
      channels: e.channels,
    }));
  got.sort((a, b) => a.u - b.u || a.seq - b.seq);
  want.sort((a, b) => a.u - b.u || a.seq - b.seq);
  assert.deepEqual(got, want, 'packets heard by the sacn receiver');
}

async function checkArtnet() {
  const packets = await capture(
    [
      'artnet.header.id',
      'artnet.header.opcode',
      'artnet.header.protver',
      'artnet.output.sequence',
      'artnet.output.physical',
      'artnet.output.universe',
      'artnet.output.length',
    ],
    async () => runSender(),
  );

  const frame = (seq) =>
    [
      { port: 0, seq, data: pattern(512, 3) },
      { port: 299, seq, data: [...pattern(511, 4), 0] },
      { port: 32767, seq, data: [0x99, 0] },
      { port: 4, seq, data: [0, 0] },
    ].map((p) => ({ ...p, dst: '255.255.255.255' }));
  const expected = [
    ...frame(1),
    ...frame(2),
    { port: 0, seq: 1, data: pattern(512, 3), dst: '127.0.0.1' },
    { port: 1, seq: 1, data: pattern(512, 3), dst: '127.0.0.1' },
  ];

  assert.equal(packets.length, expected.length, 'number of datagrams captured');
  packets.forEach((p, i) => {
    const want = expected[i];
    const where = `datagram ${i + 1}`;
    const [id, opcode, protver, seq, physical, universe, length] = p.fields;
    assert.deepEqual([p.dst, p.dstport], [want.dst, 6454], where);
    assert.deepEqual(
      [
        id,
        Number(opcode),
        Number(protver),
        Number(seq),
        Number(physical),
        Number(universe),
        Number(length),
      ],
      ['Art-Net', 0x5000, 14, want.seq, 0, want.port, want.data.length],
      where,
    );
    assert.deepEqual([...p.bytes.subarray(18)], want.data, where);
  });
  // The first sender holds the Art-Net port, so the second one sends from another.
  assert.equal(packets[0].srcport, 6454, 'broadcast sender port');
  assert.notEqual(packets[8].srcport, 6454, 'second sender falls back to another port');
}

try {
  await (protocol === 'sacn' ? checkSacn() : checkArtnet());
  console.log(`${protocol} on the wire: ok`);
} catch (error) {
  console.error(error.message);
  process.exitCode = 1;
}
