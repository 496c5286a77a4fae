// The update path end to end. A loopback HTTPS server with a certificate authority made here
// offers version 0.2.0, signed with a minisign key made here; the "new" program is a copy of
// the update test program with its version slot rewritten. While a chase runs:
// - what an install cut short left (a partial download, a staged copy) is gone once the program
//   has started, and nothing else is;
// - a download that trickles on past its deadline fails with its text, and the next install
//   starts;
// - signed installers that are no whole program here (a text file, a bare ELF header, the
//   program cut short, a shared library) or that do not start as the offered version (a program
//   that exits 1 at once, one that prints another version) are refused with their texts: the
//   program runs on, its file unchanged, no staged copy left;
// - an installer whose bytes do not match its signature is refused: the program runs on, its
//   file unchanged;
// - the good installer replaces the file, the stream ends (three terminated packets) and the
//   process that runs afterwards is the new program, started from the installed file.
// Runs inside a network namespace of its own holding only lo.
//
//   node update.mjs <path to quillmark-update-test>
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { request } from 'node:http';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { captureSacn, lines, sacnPacket, terminationFlags } from './capture.mjs';

const testProgram = process.argv[2];
if (process.env.QM_IN_NETNS !== '1') {
  console.error('update.mjs runs a program that sends packets: run it inside tools/in-netns');
  process.exit(2);
}

const dir = mkdtempSync(join(tmpdir(), 'quillmark-update-e2e-'));
const quiet = { stdio: ['ignore', 'ignore', 'pipe'] };
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The test's certificate authority and the server's certificate for 127.0.0.1.
const file = (name) => join(dir, name);
execFileSync(
  'openssl',
  [
    'req',
    '-x509',
    '-newkey',
    'ec',
    '-pkeyopt',
    'ec_paramgen_curve:P-256',
    '-nodes',
    '-days',
    '2',
    '-subj',
    '/CN=Quillmark update test CA',
    '-addext',
    'basicConstraints=critical,CA:TRUE',
    '-addext',
    'keyUsage=critical,keyCertSign',
    '-keyout',
    file('ca.key'),
    '-out',
    file('ca.crt'),
  ],
  quiet,
);
execFileSync(
  'openssl',
  [
    'req',
    '-newkey',
    'ec',
    '-pkeyopt',
    'ec_paramgen_curve:P-256',
    '-nodes',
    '-subj',
    '/CN=127.0.0.1',
    '-addext',
    'subjectAltName=IP:127.0.0.1',
    '-keyout',
    file('server.key'),
    '-out',
    file('server.csr'),
  ],
  quiet,
);
execFileSync(
  'openssl',
  [
    'x509',
    '-req',
    '-days',
    '2',
    '-copy_extensions',
    'copy',
    '-CAcreateserial',
    '-in',
    file('server.csr'),
    '-CA',
    file('ca.crt'),
    '-CAkey',
    file('ca.key'),
    '-out',
    file('server.crt'),
  ],
  quiet,
);

// The release key, and the installed program with the new one signed by it.
execFileSync('minisign', ['-G', '-W', '-p', file('release.pub'), '-s', file('release.key')], quiet);
const installed = join(dir, 'bin', 'quillmark');
mkdirSync(join(dir, 'bin'));
copyFileSync(testProgram, installed);
chmodSync(installed, 0o755);
const oldBytes = readFileSync(installed);
const slot = (version) => Buffer.from(`quillmark-version-slot:${version}\0`);
const at = oldBytes.indexOf(slot('0.1.1'));
assert.ok(at > 0 && oldBytes.indexOf(slot('0.1.1'), at + 1) < 0, 'one version slot in the program');
const newBytes = Buffer.from(oldBytes);
slot('0.2.0').copy(newBytes, at);
writeFileSync(file('new'), newBytes);
execFileSync(
  'minisign',
  ['-S', '-s', file('release.key'), '-m', file('new'), '-x', file('new.minisig')],
  quiet,
);
const tampered = Buffer.from(newBytes);
tampered[tampered.length - 1] ^= 0xff;
// Installers signed with the release key.
const signed = (name, bytes) => {
  writeFileSync(file(name), bytes);
  execFileSync(
    'minisign',
    ['-S', '-s', file('release.key'), '-m', file(name), '-x', file(`${name}.minisig`)],
    quiet,
  );
  return { bytes, signature: readFileSync(file(`${name}.minisig`), 'utf8') };
};
const otherVersion = Buffer.from(oldBytes);
slot('0.3.0').copy(otherVersion, at);

// What an install cut short leaves (the names the updater gives its files), beside files the
// program must not touch.
const tmp = file('tmp');
mkdirSync(tmp);
const leftovers = [
  join(tmp, 'quillmark-update-Ab12Cd'),
  join(dir, 'bin', '.quillmark.update-Xy34Zw'),
];
const bystanders = [
  join(tmp, 'quillmark-update-notes.txt'),
  join(dir, 'bin', '.quillmark.update-X'),
  join(tmp, 'other-update-Ab12Cd'),
];
for (const path of [...leftovers, ...bystanders]) {
  writeFileSync(path, 'partial');
}
symlinkSync(file('new'), join(tmp, 'quillmark-update-Li56Nk'));

// The release server: the manifest, and whichever installer the test serves now; a trickled
// one sends 1 MiB, then two bytes a second.
let installer = { bytes: newBytes, trickle: true };
// Far longer than any whole download here takes on a busy machine, and waited out once, by the
// trickle.
const downloadDeadline = 20;
let signature = readFileSync(file('new.minisig'), 'utf8');
const trickles = new Set();
const target = `linux-${{ x64: 'x86_64', arm64: 'aarch64' }[process.arch] ?? process.arch}`;
const server = createServer(
  { key: readFileSync(file('server.key')), cert: readFileSync(file('server.crt')) },
  (req, res) => {
    if (req.url === '/latest.json') {
      res.setHeader('Content-Type', 'application/json');
      res.end(
        JSON.stringify({
          version: '0.2.0',
          notes: 'Test release',
          platforms: {
            [target]: { url: `https://127.0.0.1:${server.address().port}/dl/quillmark`, signature },
          },
        }),
      );
    } else if (req.url === '/dl/quillmark') {
      res.setHeader('Content-Type', 'application/octet-stream');
      res.setHeader('Content-Length', installer.bytes.length);
      if (!installer.trickle) {
        res.end(installer.bytes);
        return;
      }
      const bytes = installer.bytes;
      let sent = 1 << 20;
      res.write(bytes.subarray(0, sent));
      const timer = setInterval(() => {
        res.write(bytes.subarray(sent, sent + 2));
        sent += 2;
      }, 1000);
      trickles.add(timer);
      res.on('close', () => clearInterval(timer));
    } else {
      res.statusCode = 404;
      res.end();
    }
  },
);
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

const captured = await captureSacn();

const child = spawn(installed, ['--serve'], {
  env: {
    ...process.env,
    XDG_DATA_HOME: file('data'),
    TMPDIR: tmp,
    QM_TEST_UPDATE_DEADLINE_S: String(downloadDeadline),
    QM_TEST_UPDATE_ENDPOINT: `https://127.0.0.1:${server.address().port}/latest.json`,
    QM_TEST_UPDATE_PUBKEY: readFileSync(file('release.pub')).toString('base64'),
    QM_TEST_UPDATE_CA_FILE: file('ca.crt'),
  },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const exited = new Promise((resolve) =>
  child.on('exit', (code, signal) => resolve({ code, signal })),
);
let running = true;
exited.then(() => {
  running = false;
});
const printed = lines(child.stdout);

function http(port, path, token, args) {
  return new Promise((resolve, reject) => {
    const req = request(
      {
        host: '127.0.0.1',
        port,
        method: 'POST',
        path,
        headers: {
          'Content-Type': 'application/json',
          'X-Quillmark-Token': token,
          Origin: `http://127.0.0.1:${port}`,
        },
      },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () =>
          resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString('utf8') }),
        );
      },
    );
    req.on('error', reject);
    req.end(JSON.stringify(args));
  });
}

// The bridge of the process that printed the n-th address line (each restart prints one).
const address = /^http:\/\/127\.0\.0\.1:(\d+)\/index\.html#token=([0-9a-f]{64})$/;
async function bridge(n) {
  let count = 0;
  const found = await Promise.race([
    printed.next((l) => address.test(l) && ++count === n),
    exited.then(() => {
      throw new Error(`the program ended before printing address ${n}`);
    }),
  ]);
  const [, port, token] = address.exec(found);
  return (name, args = {}) => http(Number(port), '/ipc/' + encodeURIComponent(name), token, args);
}
const answer = async (command, name, args) => {
  const res = await command(name, args);
  assert.equal(res.status, 200, `${name}: ${res.body}`);
  return JSON.parse(res.body);
};
// The update check answers at once, pending while it runs; asked again until it is known.
const checked = async (command) => {
  for (;;) {
    const found = await answer(command, 'update_check');
    if (found?.pending !== true) return found;
    await new Promise((r) => setTimeout(r, 100));
  }
};

try {
  const old = await bridge(1);
  assert.equal(await answer(old, 'plugin:app|version'), '0.1.1');

  // A strip chased on universe 3, on the wire.
  const universe = 3;
  const strip = (await answer(old, 'fixture_add', { dimmer: false, count: 10 })).project
    .fixtures[0];
  await answer(old, 'fixtures_patch', { ids: [strip.id], universe, address: 1 });
  await answer(old, 'source_set', { source: { type: 'chase', chase: 'rainbow' } });
  await captured.next((l) => sacnPacket(l)?.universe === universe);

  assert.deepEqual(await checked(old), { version: '0.2.0', notes: 'Test release' });

  // The start removed what the cut-short install left, and only that.
  for (const path of leftovers) {
    assert.ok(!existsSync(path), `${path} is removed at start`);
  }
  for (const path of [...bystanders, join(tmp, 'quillmark-update-Li56Nk'), file('new')]) {
    assert.ok(existsSync(path), `${path} stays`);
  }

  const refusedWith = async (text, what) => {
    const res = await old('update_install');
    assert.equal(res.status, 400, what);
    assert.equal(JSON.parse(res.body), text, what);
    assert.ok(running, `the program still runs after ${what}`);
    assert.equal(
      sha256(readFileSync(installed)),
      sha256(oldBytes),
      `the program file is unchanged after ${what}`,
    );
    assert.equal(await answer(old, 'plugin:app|version'), '0.1.1');
    assert.deepEqual(
      readdirSync(join(dir, 'bin')).sort(),
      ['.quillmark.update-X', 'quillmark'],
      `no staged copy is left after ${what}`,
    );
  };
  // A download that trickles on ends at its deadline; the next install then starts.
  await refusedWith(
    `Couldn't download the update: it took longer than ${downloadDeadline} seconds`,
    'a trickle',
  );

  // Signed, and no program that starts here as the offered version.
  const notAProgram = 'The update is not a program for this computer';
  const didNotStart = "The update didn't start, so nothing was installed";
  const library = readFileSync(`/proc/${child.pid}/maps`, 'utf8')
    .split('\n')
    .map((l) => l.split(/\s+/)[5])
    .find((path) => /\/libcurl[^/]*\.so/.test(path ?? ''));
  assert.ok(library, 'the program has a shared library loaded');
  assert.ok(oldBytes.length > 1 << 20, 'the program is larger than what is cut from it');
  const refusals = [
    ['a signed text file', Buffer.from('Release notes for 0.2.0\n'), notAProgram],
    ['a bare ELF header of 20 bytes', oldBytes.subarray(0, 20), notAProgram],
    ['a bare ELF header of 40 bytes', oldBytes.subarray(0, 40), notAProgram],
    ['a bare ELF header of 64 bytes', oldBytes.subarray(0, 64), notAProgram],
    ['the program cut to its first MiB', oldBytes.subarray(0, 1 << 20), notAProgram],
    ['a shared library', readFileSync(library), notAProgram],
    ['a program that exits 1 at once', readFileSync('/bin/false'), didNotStart],
    ['a program that prints another version', otherVersion, didNotStart],
  ];
  for (const [n, [what, bytes, text]] of refusals.entries()) {
    ({ signature } = signed(`refused-${n}`, bytes));
    installer = { bytes };
    await refusedWith(text, what);
  }
  signature = readFileSync(file('new.minisig'), 'utf8');
  installer = { bytes: tampered };

  // Bytes that do not match the signature: refused, the program runs on unchanged.
  const refused = await old('update_install');
  assert.equal(refused.status, 400);
  assert.equal(
    JSON.parse(refused.body),
    "The update's signature does not match the downloaded installer",
  );
  assert.ok(running, 'the program still runs');
  assert.equal(sha256(readFileSync(installed)), sha256(oldBytes), 'the program file is unchanged');
  assert.equal(await answer(old, 'plugin:app|version'), '0.1.1');
  assert.ok(!captured.seen.map(sacnPacket).some((p) => p?.terminated), 'the stream runs on');

  // The good installer: no answer comes, the file is replaced, and the new program starts.
  installer = { bytes: newBytes };
  old('update_install').then(
    (res) => assert.fail(`update_install answered ${res.status} ${res.body}`),
    () => {},
  );
  const restarted = await bridge(2);
  assert.equal(await answer(restarted, 'plugin:app|version'), '0.2.0');
  assert.equal(
    readlinkSync(`/proc/${child.pid}/exe`),
    installed,
    'started from the installed file',
  );
  assert.equal(
    sha256(readFileSync(installed)),
    sha256(newBytes),
    'the installed file is the new one',
  );
  assert.equal(await checked(restarted), null, 'the new program is up to date');

  // The old process ended its stream before the new one started: three terminated packets.
  const terminated = await terminationFlags(captured, universe);
  const first = terminated.indexOf(true);
  assert.ok(first > 0, 'the stream was ended');
  assert.deepEqual(
    terminated.slice(first),
    [true, true, true],
    'three terminated packets, then nothing',
  );

  child.kill('SIGTERM');
  const { code, signal } = await exited;
  assert.equal(signal, null, 'the new program ended by itself');
  assert.equal(code, 0);
  console.log('update: ok');
} catch (error) {
  child.kill('SIGKILL');
  throw error;
} finally {
  trickles.forEach(clearInterval);
  server.close();
  server.closeAllConnections?.();
  captured.stop();
  rmSync(dir, { recursive: true, force: true });
}
