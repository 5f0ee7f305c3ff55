// SPDX-License-Identifier: BSD-2-Clause
// The player page: an input from a file, a URL (fetched as it downloads) or
// a WebSocket (a live transport stream), decoded by the package's Decoder as
// its bytes arrive and played through an AudioWorklet from the first PCM on.
// The PCM is kept for the waveform and for seeking; the worklet is fed a
// little ahead of what it plays, live feeds as they come.
import { Decoder, decode, info, load, toAudioBuffer } from '../index.js';

const $ = (id) => document.getElementById(id);

const pieceBytes = 4096;          // the Decoder is given at most this much at once, for the muted-frame marks
const earlyInfoBytes = 256 << 10;  // described before the whole input has come
const blockSamples = 384;          // the waveform's resolution: a Layer I frame, a third of a Layer II frame
const workletUrl = new URL('pcm-player-worklet.js', import.meta.url);

function clock(seconds) {
  const s = Math.max(0, seconds);
  const minutes = Math.floor(s / 60);
  return `${minutes}:${(s - 60 * minutes).toFixed(3).padStart(6, '0')}`;
}

function joined(parts, length) {
  const all = new Uint8Array(length);
  let at = 0;
  for (const p of parts) {
    all.set(p, at);
    at += p.length;
  }
  return all;
}

// One input being decoded: its PCM so far, the peaks of the waveform, the
// frames found muted, and its description.
class Session {
  constructor(name, live) {
    this.name = name;
    this.live = live;
    this.decoder = new Decoder({ name, live });
    this.chunks = [];       // [Float32Array per channel], in order
    this.chunkStarts = [];  // the first sample frame of each
    this.frames = 0;        // sample frames decoded
    this.sampleRate = 0;
    this.channels = 0;
    this.peaks = [];        // per block of blockSamples: [min, max] over the channels
    this.muted = [];        // { from, to, count }: MPEG frames [from, to) of which `count` were muted
    this.statistics = null;
    this.bytes = [];        // every byte of a file or download; the first ones of a live feed
    this.byteCount = 0;
    this.description = null;
    this.describedAll = false;
    this.done = false;
    this.error = null;
    this.started = performance.now();
    this.firstPcmAt = 0;
    this.listeners = new Set();
  }

  samplesPerFrame() {
    const s = this.statistics;
    return s && s.frames > 0 ? Math.round(s.samples_per_channel / s.frames) : 1152;
  }

  push(bytes) {
    if (this.error)
      return;
    if (!this.live || this.byteCount < earlyInfoBytes)
      this.bytes.push(bytes.slice());
    this.byteCount += bytes.length;
    try {
      for (let at = 0; at < bytes.length; at += pieceBytes)
        this.add(this.decoder.push(bytes.subarray(at, at + pieceBytes)));
    } catch (e) {
      this.fail(e);
      return;
    }
    if (!this.description && this.byteCount >= earlyInfoBytes)
      this.describe(false);
    this.changed();
  }

  finish() {
    if (this.error || this.done)
      return;
    try {
      this.add(this.decoder.finish());
    } catch (e) {
      this.fail(e);
      return;
    }
    this.done = true;
    this.decoder.close();
    this.describe(!this.live || this.byteCount <= earlyInfoBytes);
    this.changed();
  }

  fail(e) {
    this.error = e;
    this.decoder.close();
    this.changed();
  }

  add(planes) {
    const before = this.statistics;
    this.statistics = this.decoder.statistics;
    if (before && this.statistics.muted_frames > before.muted_frames)
      this.muted.push({ from: before.frames, to: this.statistics.frames, count: this.statistics.muted_frames - before.muted_frames });
    else if (!before && this.statistics.muted_frames > 0)
      this.muted.push({ from: 0, to: this.statistics.frames, count: this.statistics.muted_frames });
    if (planes.length === 0 || planes[0].length === 0)
      return;
    if (!this.sampleRate) {
      this.sampleRate = this.decoder.sampleRate;
      this.channels = this.decoder.channels;
      this.firstPcmAt = performance.now();
    }
    this.chunkStarts.push(this.frames);
    this.chunks.push(planes);
    const first = this.frames;
    this.frames += planes[0].length;
    for (let f = first; f < this.frames; ++f) {
      const block = Math.floor(f / blockSamples);
      const i = f - first;
      let lo = 1, hi = -1;
      for (const plane of planes) {
        lo = Math.min(lo, plane[i]);
        hi = Math.max(hi, plane[i]);
      }
      const p = this.peaks[block];
      if (p) {
        p[0] = Math.min(p[0], lo);
        p[1] = Math.max(p[1], hi);
      } else {
        this.peaks[block] = [lo, hi];
      }
    }
  }

  async describe(whole) {
    const bytes = joined(this.bytes, this.bytes.reduce((n, b) => n + b.length, 0));
    try {
      this.description = await info(bytes, { name: this.name });
      this.describedAll = whole;
    } catch (e) {
      if (!this.description)
        this.description = { error: e.message };
    }
    if (this.live)
      this.bytes = [];
    this.changed();
  }

  // Planar PCM of sample frames [from, to).
  slice(from, to) {
    const planes = Array.from({ length: this.channels }, () => new Float32Array(to - from));
    let c = this.chunkStarts.findLastIndex((start) => start <= from);
    for (let at = from; at < to; ++c) {
      const chunk = this.chunks[c];
      const offset = at - this.chunkStarts[c];
      const n = Math.min(to - at, chunk[0].length - offset);
      chunk.forEach((plane, k) => planes[k].set(plane.subarray(offset, offset + n), at - from));
      at += n;
    }
    return planes;
  }

  duration() {
    const d = this.description?.streams?.[0];
    if (this.describedAll && d?.duration_seconds)
      return d.duration_seconds;
    return this.sampleRate ? this.frames / this.sampleRate : 0;
  }

  changed() {
    for (const f of this.listeners)
      f();
  }
}

// The AudioContext and the worklet node that play a session.
class Playback {
  constructor(session) {
    this.session = session;
    this.base = 0;      // the sample frame the worklet started from at its last reset
    this.played = 0;    // frames the worklet has played since
    this.fedTo = 0;     // the next frame to hand it
    this.queued = 0;
    this.peaks = [0, 0];
    this.underruns = 0;
    this.context = null;
    this.node = null;
    this.lead = session.live ? Infinity : 1.5;  // seconds handed on ahead
  }

  async start() {
    const s = this.session;
    this.context = new AudioContext({ sampleRate: s.sampleRate, latencyHint: 'interactive' });
    await this.context.audioWorklet.addModule(workletUrl);
    this.node = new AudioWorkletNode(this.context, 'pcm-player', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [s.channels],
    });
    this.node.port.onmessage = (event) => {
      const m = event.data;
      this.played = m.played;
      this.queued = m.queued;
      this.peaks = m.peaks;
      this.underruns = m.underruns;
      this.feed();
    };
    this.node.connect(this.context.destination);
    await this.context.resume();
    this.feed();
  }

  position() {
    return this.base + this.played;
  }

  feed() {
    const s = this.session;
    if (!this.node)
      return;
    const most = this.position() + this.lead * s.sampleRate;
    while (this.fedTo < s.frames && this.fedTo < most) {
      const to = Math.min(s.frames, this.fedTo + Math.round(s.sampleRate / 4));
      const chunk = s.slice(this.fedTo, to);
      this.node.port.postMessage({ chunk }, chunk.map((p) => p.buffer));
      this.queued += to - this.fedTo;
      this.fedTo = to;
    }
  }

  seek(frame) {
    const f = Math.max(0, Math.min(frame, this.session.frames));
    this.node?.port.postMessage({ reset: true });
    this.base = f;
    this.played = 0;
    this.fedTo = f;
    this.feed();
  }

  async toggle() {
    if (this.context.state === 'running')
      await this.context.suspend();
    else
      await this.context.resume();
  }

  close() {
    this.context?.close();
  }
}

let session = null;
let playback = null;

function setStatus(text, error = false) {
  $('status').textContent = text;
  $('status').className = error ? 'error' : '';
}

function describeStreams(description) {
  const body = $('streams').tBodies[0];
  body.replaceChildren();
  for (const s of description?.streams ?? []) {
    const row = body.insertRow();
    const layer = ['', 'I', 'II', 'III'][s.layer] ?? '';
    const cells = s.decoded || s.layer
      ? [s.index, s.label, `${s.version} Layer ${layer}, ${s.sample_rate} Hz, ${s.mode}`,
        s.free_format ? 'free format' : `${s.bitrate_kbps} kbit/s`, s.frames ?? '–',
        s.duration_seconds !== undefined ? clock(s.duration_seconds) : '–', s.muted_frames ?? '–']
      : [s.index, s.label, s.reason ?? 'not decoded', '', '', '', ''];
    for (const c of cells)
      row.insertCell().textContent = String(c);
  }
}

function showSession() {
  const s = session;
  $('input-name').textContent = s.name;
  const d = s.description;
  $('container').textContent = d?.error ?? (d ? d.container + (s.describedAll ? '' : ` (from its first ${Math.round(s.byteCount / 1024)} KiB)`) : '…');
  describeStreams(d);
  if (s.sampleRate)
    $('format').textContent = `${s.sampleRate} Hz, ${s.channels === 1 ? 'one channel' : 'two channels'}` +
      (s.live ? ', live' : '') + (s.firstPcmAt ? `; first PCM ${Math.round(s.firstPcmAt - s.started)} ms after the first bytes` : '');
  const st = s.statistics;
  if (st)
    $('counts').textContent = `${st.frames} frames, ${st.muted_frames} muted (CRC errors ${st.crc_errors}, ` +
      `refused headers ${st.refused_headers}, too long ${st.too_long_frames})` + (s.done ? '' : ', decoding…');
  if (s.error)
    setStatus(s.error.message, true);
  else
    setStatus(s.done ? `Decoded ${s.name}.` : `Receiving ${s.name}: ${Math.round(s.byteCount / 1024)} KiB…`);
}

function drawWaveform() {
  const canvas = $('waveform');
  const g = canvas.getContext('2d');
  const w = canvas.width, h = canvas.height;
  g.fillStyle = '#101522';
  g.fillRect(0, 0, w, h);
  const s = session;
  if (!s || !s.sampleRate)
    return;
  const total = Math.max(s.duration() * s.sampleRate, s.frames, 1);
  const perPixel = total / w;
  const spf = s.samplesPerFrame();
  g.fillStyle = 'rgba(230, 60, 60, 0.55)';
  for (const m of s.muted) {
    const x0 = Math.floor(m.from * spf / perPixel);
    const x1 = Math.ceil(m.to * spf / perPixel);
    g.fillRect(x0, 0, Math.max(1, x1 - x0), h);
  }
  g.fillStyle = '#5c9cff';
  for (let x = 0; x < w; ++x) {
    const b0 = Math.floor(x * perPixel / blockSamples);
    const b1 = Math.max(b0 + 1, Math.floor((x + 1) * perPixel / blockSamples));
    let lo = 1, hi = -1;
    for (let b = b0; b < b1 && b < s.peaks.length; ++b) {
      const p = s.peaks[b];
      if (p) {
        lo = Math.min(lo, p[0]);
        hi = Math.max(hi, p[1]);
      }
    }
    if (hi >= lo)
      g.fillRect(x, (1 - hi) * h / 2, 1, Math.max(1, (hi - lo) * h / 2));
  }
  if (playback) {
    g.fillStyle = '#fff';
    g.fillRect(Math.floor(playback.position() / perPixel), 0, 2, h);
  }
}

function showPosition() {
  const s = session;
  if (!s || !s.sampleRate)
    return;
  const spf = s.samplesPerFrame();
  const at = playback ? playback.position() : 0;
  $('position').textContent = `${clock(at / s.sampleRate)} / ${clock(s.duration())}` +
    ` · frame ${Math.floor(at / spf)} of ${Math.ceil(Math.max(s.duration() * s.sampleRate, s.frames) / spf)}`;
  const bars = document.querySelectorAll('#levels .bar');
  const peaks = playback?.peaks ?? [0, 0];
  bars.forEach((bar, c) => {
    const p = peaks[Math.min(c, s.channels - 1)] ?? 0;
    const db = p > 0 ? 20 * Math.log10(p) : -60;
    bar.style.height = `${Math.max(0, Math.min(100, (db + 60) / 60 * 100))}%`;
  });
}

function frame() {
  drawWaveform();
  showPosition();
  requestAnimationFrame(frame);
}

function enableTransport(on) {
  for (const id of ['play', 'previous-frame', 'next-frame', 'frame', 'seek'])
    $(id).disabled = !on;
}

function seekToFrame(n) {
  if (!playback)
    return;
  const spf = session.samplesPerFrame();
  playback.seek(Math.max(0, n) * spf);
  $('frame').value = String(Math.max(0, n));
}

// A new input: `live` feeds are played as they come.
function begin(name, live) {
  playback?.close();
  playback = null;
  session?.decoder && !session.done && !session.error && session.decoder.close();
  session = new Session(name, live);
  const mine = session;
  enableTransport(false);
  mine.listeners.add(() => {
    if (mine !== session)
      return;
    showSession();
    if (mine.sampleRate && !playback) {
      playback = new Playback(mine);
      playback.start().then(() => enableTransport(true), (e) => setStatus(`cannot play: ${e.message}`, true));
    }
    playback?.feed();
  });
  showSession();
  return mine;
}

// A file or bytes already in memory, handed on in pieces so that playback
// starts before the whole input has been decoded.
async function openBytes(bytes, name) {
  await load();
  const s = begin(name, false);
  const step = 256 << 10;
  for (let at = 0; at < bytes.length && !s.error && s === session; at += step) {
    s.push(bytes.subarray(at, at + step));
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  s.finish();
  return s;
}

async function openUrl(url) {
  await load();
  const name = decodeURIComponent(new URL(url, location.href).pathname.split('/').pop() || url);
  if (/^wss?:/.test(url))
    return openLive(url, name);
  const s = begin(name, false);
  try {
    const response = await fetch(url);
    if (!response.ok)
      throw new Error(`${url}: ${response.status} ${response.statusText}`);
    const reader = response.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done || s !== session)
        break;
      s.push(value);
    }
    s.finish();
  } catch (e) {
    s.fail(e);
  }
  return s;
}

function openLive(url, name) {
  const s = begin(name, true);
  const socket = new WebSocket(url);
  socket.binaryType = 'arraybuffer';
  socket.onmessage = (event) => s === session && s.push(new Uint8Array(event.data));
  socket.onclose = () => s.finish();
  socket.onerror = () => s.fail(new Error(`${url}: the connection failed`));
  s.socket = socket;
  return s;
}

// The whole decoded audio rendered offline, exactly as played: through an
// AudioBufferSourceNode of decode()'s result ('buffer'), or through the
// page's worklet fed with the PCM the Decoder gave ('worklet').
async function renderOffline(way) {
  const s = session;
  const context = new OfflineAudioContext(s.channels, s.frames, s.sampleRate);
  if (way === 'buffer') {
    const result = await decode(joined(s.bytes, s.byteCount), { name: s.name });
    const source = context.createBufferSource();
    source.buffer = toAudioBuffer(context, result);
    source.connect(context.destination);
    source.start(0);
  } else {
    await context.audioWorklet.addModule(workletUrl);
    const node = new AudioWorkletNode(context, 'pcm-player', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [s.channels],
      processorOptions: { chunks: s.chunks },
    });
    node.connect(context.destination);
  }
  const rendered = await context.startRendering();
  return Array.from({ length: rendered.numberOfChannels }, (_, c) => rendered.getChannelData(c));
}

$('file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  if (file)
    openBytes(new Uint8Array(await file.arrayBuffer()), file.name);
});
$('url-form').addEventListener('submit', (event) => {
  event.preventDefault();
  if ($('url').value)
    openUrl($('url').value);
});
document.body.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.body.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.body.addEventListener('drop', async (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const file = event.dataTransfer.files[0];
  if (file)
    openBytes(new Uint8Array(await file.arrayBuffer()), file.name);
});
$('play').addEventListener('click', () => playback?.toggle());
$('previous-frame').addEventListener('click', () => seekToFrame(Math.floor(playback.position() / session.samplesPerFrame()) - 1));
$('next-frame').addEventListener('click', () => seekToFrame(Math.floor(playback.position() / session.samplesPerFrame()) + 1));
$('seek').addEventListener('click', () => seekToFrame(Number($('frame').value)));
$('waveform').addEventListener('click', (event) => {
  if (!session?.sampleRate || !playback)
    return;
  const rect = event.target.getBoundingClientRect();
  const total = Math.max(session.duration() * session.sampleRate, session.frames);
  seekToFrame(Math.floor((event.clientX - rect.left) / rect.width * total / session.samplesPerFrame()));
});
requestAnimationFrame(frame);

// For scripts and tests: the page's own entry points and state.
window.player = {
  openBytes, openUrl, renderOffline, seekToFrame,
  get session() { return session; },
  get playback() { return playback; },
};
