// SPDX-License-Identifier: BSD-2-Clause
// The player page in a real browser: headless Chromium (Debian's, at
// /usr/bin/chromium or CHROMIUM) driven by puppeteer-core. The test serves
// web/ on 127.0.0.1 with the container files and the native tool's PCM, and
// a WebSocket that pushes a transport stream in packets at the pace it
// plays; it starts and stops its own server and browser. It checks what the
// page shows, renders the decoded audio offline through an
// AudioBufferSourceNode and through the page's AudioWorklet and compares it
// with the native PCM / 32768 exactly, plays a live stream, and keeps a
// screenshot (RO3DIZOREV_WEB_SCREENSHOT, default build/test/web/player.png).
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { basename, dirname, extname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { conformanceStreams, fixtureFiles, missingInputs, nativeDecode, nativeInfo } from './native_reference.js';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';
const screenshot = process.env.RO3DIZOREV_WEB_SCREENSHOT ?? resolve(web, '../build/test/web/player.png');
const missing = missingInputs() ?? (existsSync(chromium) ? null : `no Chromium at ${chromium} (CHROMIUM)`) ??
  (existsSync(join(web, 'dist/ro3dizorev-simd.wasm')) ? null : 'the package is not built (scripts/build-web)');

const fileName = 'l2-fl10.transport2.ts';   // two streams, of 32 and 44.1 kHz
const liveName = 'l2-fl16.transport.ts';   // 48 kHz, 1.5 s
const damagedName = 'l2-fl10.damaged.mp2';   // with CRC words; some frames hit

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

function fixture(name) {
  const path = fixtureFiles().find((f) => basename(f) === name);
  assert.ok(path, `${name} among the container files`);
  return path;
}

// A Layer II stream with CRC words, frames of 864 bytes: the conformance
// stream eight times over (14 s), its check word hit in frames 100 to 102
// and 250: four frames muted.
function damagedStream() {
  const once = readFileSync(conformanceStreams().find((f) => basename(f) === 'l2-fl10.bit'));
  const bytes = Buffer.concat(Array(8).fill(once));
  for (const frame of [100, 101, 102, 250])
    bytes[frame * 864 + 4] ^= 0x55;
  return bytes;
}

function conformance(name) {
  const path = conformanceStreams().find((f) => basename(f) === name);
  assert.ok(path, `${name} among the conformance streams`);
  return path;
}

let server, browser, page, port, profile, damagedPath;

function serve(request, response) {
  const url = new URL(request.url, 'http://127.0.0.1');
  const send = (status, body, type = 'application/octet-stream') => {
    response.writeHead(status, { 'content-type': type, 'cache-control': 'no-store' });
    response.end(body);
  };
  if (url.pathname.startsWith('/fixtures/')) {
    const name = url.pathname.slice('/fixtures/'.length);
    return send(200, name === damagedName ? readFileSync(damagedPath) : readFileSync(fixture(name)));
  }
  if (url.pathname.startsWith('/conformance/'))
    return send(200, readFileSync(conformance(url.pathname.slice('/conformance/'.length))));
  if (url.pathname.startsWith('/native/')) {
    const name = url.pathname.slice('/native/'.length);
    const path = name === damagedName ? damagedPath : name.endsWith('.bit') ? conformance(name) : fixture(name);
    const native = nativeDecode(path, url.searchParams.get('stream') ?? '0');
    return native.pcm ? send(200, native.pcm) : send(422, native.message);
  }
  const path = resolve(web, '.' + decodeURIComponent(url.pathname) + (url.pathname.endsWith('/') ? 'index.html' : ''));
  if (!path.startsWith(web) || !existsSync(path))
    return send(404, 'not found', 'text/plain');
  send(200, readFileSync(path), types[extname(path)] ?? 'application/octet-stream');
}

// The WebSocket of /live/NAME: the file in messages of 16 packets, at about
// the pace it plays (its bytes over its duration), then a close frame.
function live(request, socket) {
  const name = new URL(request.url, 'http://127.0.0.1').pathname.slice('/live/'.length);
  const bytes = readFileSync(fixture(name));
  const accept = createHash('sha1').update(request.headers['sec-websocket-key'] + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11')
    .digest('base64');
  socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
    `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
  const frame = (opcode, payload) => {
    const head = payload.length < 126 ? Buffer.from([0x80 | opcode, payload.length])
      : Buffer.from([0x80 | opcode, 126, payload.length >> 8, payload.length & 255]);
    socket.write(Buffer.concat([head, payload]));
  };
  const message = 188 * 16;
  const seconds = nativeInfo(fixture(name)).streams[0].duration_seconds;
  const interval = Math.max(5, Math.round(1000 * seconds * message / bytes.length));
  let at = 0;
  const timer = setInterval(() => {
    if (socket.destroyed || at >= bytes.length) {
      clearInterval(timer);
      if (!socket.destroyed) {
        frame(0x8, Buffer.alloc(0));
        socket.end();
      }
      return;
    }
    frame(0x2, bytes.subarray(at, at + message));
    at += message;
  }, interval);
  socket.on('error', () => clearInterval(timer));
}

before(async () => {
  if (missing)
    return;
  profile = mkdtempSync(join(tmpdir(), 'ro3dizorev-chromium-'));
  damagedPath = join(profile, damagedName);
  writeFileSync(damagedPath, damagedStream());
  server = createServer(serve);
  server.on('upgrade', live);
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  port = server.address().port;
  const { default: puppeteer } = await import('puppeteer-core');
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: join(profile, 'profile'),
    protocolTimeout: 60000,
    args: [
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      '--autoplay-policy=no-user-gesture-required', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  page = await browser.newPage();
  // What goes wrong in the page shows in the test's output.
  page.on('pageerror', (e) => console.error(`page: ${e.message}`));
  page.on('console', (m) => m.type() === 'error' && console.error(`page console: ${m.text()}`));
  page.setDefaultTimeout(30000);
  await page.setViewport({ width: 1040, height: 720 });
  await page.goto(`http://127.0.0.1:${port}/player/`);
  await page.waitForFunction(() => window.player !== undefined);
});

after(async () => {
  await browser?.close();
  await new Promise((done) => (server ? server.close(done) : done()));
  if (profile)
    rmSync(profile, { recursive: true, force: true });
});

// In the page: the session's PCM, the offline renders through either way,
// each against the native PCM / 32768, sample for sample.
async function compareInPage(name, stream) {
  return page.evaluate(async (name, stream) => {
    const response = await fetch(`/native/${name}?stream=${stream}`);
    const native = new Int16Array(await response.arrayBuffer());
    const s = window.player.session;
    const against = (planes) => {
      let wrong = 0;
      const frames = planes[0].length;
      if (frames * s.channels !== native.length)
        return `length ${frames * s.channels}, native ${native.length}`;
      for (let c = 0; c < s.channels; ++c)
        for (let i = 0; i < frames; ++i)
          if (planes[c][i] !== native[i * s.channels + c] / 32768)
            ++wrong;
      return wrong === 0 ? 'equal' : `${wrong} samples differ`;
    };
    const result = { session: against(s.slice(0, s.frames)) };
    if (!s.live) {
      result.buffer = against(await window.player.renderOffline('buffer'));
      result.worklet = against(await window.player.renderOffline('worklet'));
    }
    return result;
  }, name, stream);
}

const text = (selector) => page.$eval(selector, (e) => e.textContent);

test('the page describes a transport stream, plays it and renders the native PCM exactly', { skip: missing ?? false, timeout: 120000 }, async () => {
  await page.evaluate((url) => { window.player.openUrl(url); }, `/fixtures/${fileName}`);
  await page.waitForFunction(() => window.player.session?.done && window.player.session.describedAll);
  assert.equal(await text('#container'), 'MPEG transport stream');
  assert.equal(await page.$$eval('#streams tbody tr', (rows) => rows.length), 2);
  assert.match(await text('#streams tbody tr'), /PID 0x02B6.*MPEG-1 Layer II, 32000 Hz, stereo.*192 kbit\/s.*49/);
  assert.match(await text('#format'), /^32000 Hz, two channels/);
  assert.deepEqual(await compareInPage(fileName, '0'), { session: 'equal', buffer: 'equal', worklet: 'equal' });
  // The AudioContext plays: its worklet's position moves on.
  await page.waitForFunction(() => window.player.playback?.position() > 4000);
});

test('seeking by frames moves the playback to the frame', { skip: missing ?? false, timeout: 60000 }, async () => {
  await page.evaluate((url) => { window.player.openUrl(url); }, `/fixtures/${damagedName}`);
  await page.waitForFunction(() => window.player.session?.done && window.player.playback?.node);
  const muted = await page.evaluate(() => window.player.session.statistics.muted_frames);
  assert.equal(muted, 4);
  assert.ok(await page.evaluate(() => window.player.session.muted.length > 0));
  await page.evaluate(() => window.player.seekToFrame(40));
  const at = await page.evaluate(() => window.player.playback.base);
  assert.equal(at, 40 * 1152);
  await page.waitForFunction(() => window.player.playback.position() > 40 * 1152);
  assert.deepEqual(await compareInPage(damagedName, '0'), { session: 'equal', buffer: 'equal', worklet: 'equal' });
  mkdirSync(dirname(screenshot), { recursive: true });
  await page.screenshot({ path: screenshot });
});

test('a transport stream pushed over a WebSocket plays as it arrives', { skip: missing ?? false, timeout: 60000 }, async () => {
  await page.evaluate((port, name) => { window.player.openUrl(`ws://127.0.0.1:${port}/live/${name}`); }, port, liveName);
  // Sound comes out before the feed has ended.
  await page.waitForFunction(() => window.player.playback?.position() > 0 && !window.player.session.done);
  await page.waitForFunction(() => window.player.session.done);
  assert.equal(await page.evaluate(() => window.player.session.error?.message ?? null), null);
  assert.match(await text('#format'), /^48000 Hz, two channels, live/);
  assert.equal(await text('#container'), 'MPEG transport stream');
  assert.deepEqual(await compareInPage(liveName, '0'), { session: 'equal' });
});

test('in a Worker, every input decodes to the native PCM in both forms', { skip: missing ?? false, timeout: 120000 }, async () => {
  const inputs = [
    ...conformanceStreams().map((f) => `/conformance/${basename(f)}`),
    ...fixtureFiles().filter((f) => !basename(f).startsWith('refused-')).map((f) => `/fixtures/${basename(f)}`),
  ];
  const report = await page.evaluate(async (inputs) => {
    const source = `import { decode } from '${location.origin}/index.js';
      onmessage = async ({ data: inputs }) => {
        const wrong = [];
        try {
          for (const [url, nativeUrl] of inputs) {
            const [bytes, native] = await Promise.all([url, nativeUrl].map(
              async (u) => new Uint8Array(await (await fetch(u)).arrayBuffer())));
            for (const form of ['simd', 'plain']) {
              const r = await decode(bytes, { form, name: url });
              const pcm = new Uint8Array(r.pcm.buffer);
              if (pcm.length !== native.length || pcm.some((b, i) => b !== native[i]))
                wrong.push(form + ' ' + url);
            }
          }
          postMessage({ decoded: inputs.length, wrong });
        } catch (e) {
          postMessage({ error: e.message });
        }
      };`;
    const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })), { type: 'module' });
    const answer = new Promise((resolve, reject) => {
      worker.onmessage = (event) => resolve(event.data);
      worker.onerror = (event) => reject(new Error(event.message));
    });
    worker.postMessage(inputs.map((u) => [location.origin + u, location.origin + u.replace(/^\/[a-z]+\//, '/native/')]));
    const result = await answer;
    worker.terminate();
    return result;
  }, inputs);
  assert.deepEqual(report, { decoded: inputs.length, wrong: [] });
  assert.ok(inputs.length > 200, `${inputs.length} inputs`);
});
