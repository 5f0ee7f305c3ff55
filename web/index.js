// SPDX-License-Identifier: BSD-2-Clause
// ro3dizorev for JavaScript: MPEG-1 and MPEG-2 LSF audio Layer I and II
// decoded by the library compiled to WebAssembly, with the front end's
// containers (elementary streams with tags, program and system streams,
// Video CD, transport streams, WAV and Broadcast WAV), in node and in
// browsers (a Worker too). The PCM is that of the native library, bit for
// bit.
//
// Two forms of the module come with the package: one with WebAssembly SIMD
// and one without, for engines that lack it; load() picks one.

// (module (func (result v128) i32.const 0 i8x16.splat i8x16.popcnt)): the
// engine validates it where it has the final SIMD instructions.
const simdProbe = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11,
]);

const loaders = {
  simd: () => import('./dist/ro3dizorev-simd.js'),
  plain: () => import('./dist/ro3dizorev-plain.js'),
};

const modules = new Map();  // form -> Promise of the module
const loaded = new Map();   // form -> the module, once loaded

const isNode = typeof process === 'object' && typeof process.versions?.node === 'string';

// The kinds of refusal, as error.code.
const refusalCodes = ['unreadable', 'no_audio', 'not_decoded', 'no_such_stream', 'not_read', 'failed'];

/** Whether this engine runs the SIMD form. */
export function simdSupported() {
  return typeof WebAssembly === 'object' && WebAssembly.validate(simdProbe);
}

async function wasmBytes(name) {
  const url = new URL(`./dist/${name}`, import.meta.url);
  if (isNode && url.protocol === 'file:') {
    const { readFile } = await import(/* webpackIgnore: true */ 'node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok)
    throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

function formOf(options) {
  const form = options.form ?? (simdSupported() ? 'simd' : 'plain');
  if (!(form in loaders))
    throw new TypeError(`form: 'simd' or 'plain', not '${form}'`);
  return form;
}

async function moduleFor(options) {
  const form = formOf(options);
  if (!modules.has(form)) {
    const made = (async () => {
      const [{ default: createModule }, wasmBinary] = await Promise.all([
        loaders[form](),
        wasmBytes(`ro3dizorev-${form}.wasm`),
      ]);
      const m = await createModule({ wasmBinary, print: () => {}, printErr: () => {} });
      loaded.set(form, m);
      return m;
    })();
    modules.set(form, made);
    made.catch(() => modules.delete(form));
  }
  return modules.get(form);
}

/**
 * Loads the module (once per form) and tells which form runs.
 * options.form: 'simd' or 'plain'; default: SIMD where the engine has it.
 */
export async function load(options = {}) {
  await moduleFor(options);
  return formOf(options);
}

const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder();

function stringAt(m, pointer) {
  const heap = m.HEAPU8;
  let end = pointer;
  while (heap[end] !== 0)
    ++end;
  return fromUtf8.decode(heap.subarray(pointer, end));
}

// Calls work(...pointers) with each string in the module's memory.
function withStrings(m, strings, work) {
  const pointers = strings.map((s) => {
    const bytes = utf8.encode(s);
    const p = m._malloc(bytes.length + 1);
    m.HEAPU8.set(bytes, p);
    m.HEAPU8[p + bytes.length] = 0;
    return p;
  });
  try {
    return work(...pointers);
  } finally {
    for (const p of pointers)
      m._free(p);
  }
}

function withBytes(m, bytes, work) {
  const p = m._malloc(Math.max(1, bytes.length));
  m.HEAPU8.set(bytes, p);
  try {
    return work(p, bytes.length);
  } finally {
    m._free(p);
  }
}

function asBytes(bytes) {
  if (bytes instanceof Uint8Array)
    return bytes;
  if (bytes instanceof ArrayBuffer)
    return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes))
    return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new TypeError('bytes: a Uint8Array, an ArrayBuffer or another view of one');
}

// "N", "pid:0x2b6" or "pid:694", "lang:deu", as the tool's --stream.
function streamText(m, stream) {
  const text = stream === undefined ? '0' : String(stream);
  if (!withStrings(m, [text], (p) => m._web_stream_choice_valid(p)))
    throw new TypeError(`stream: a number from 0 on, pid:PID or lang:CODE, not '${text}'`);
  return text;
}

function refusalError(message, kind) {
  const error = new Error(message);
  error.code = refusalCodes[kind] ?? 'failed';
  return error;
}

function resultPcm(m, r) {
  const pcm = new Int16Array(m._web_result_pcm_samples(r));
  for (let b = 0, at = 0, blocks = m._web_result_pcm_blocks(r); b < blocks; ++b) {
    const block = new Int16Array(m.HEAP16.buffer, m._web_result_pcm_block(r, b), m._web_result_pcm_block_samples(r, b));
    pcm.set(block, at);
    at += block.length;
  }
  return pcm;
}

/**
 * Decodes one audio stream of a whole input.
 * options.stream: which one, as the tool's --stream ("1", "pid:0x2b6",
 * "lang:deu"; default the first); options.name: the input's name in
 * messages (default "input"); options.form: as load().
 * Resolves to { pcm: Int16Array (interleaved), channels, sampleRate,
 * statistics }; rejects with an Error whose message is the tool's.
 */
export async function decode(bytes, options = {}) {
  const m = await moduleFor(options);
  const input = asBytes(bytes);
  const stream = streamText(m, options.stream);
  const r = withBytes(m, input, (p, n) =>
    withStrings(m, [options.name ?? 'input', stream], (name, choice) => m._web_decode(p, n, name, choice)));
  try {
    const kind = m._web_result_refusal_kind(r);
    if (kind >= 0)
      throw refusalError(stringAt(m, m._web_result_refusal(r)), kind);
    return {
      pcm: resultPcm(m, r),
      channels: m._web_result_channels(r),
      sampleRate: m._web_result_sample_rate(r),
      statistics: JSON.parse(stringAt(m, m._web_result_text(r))),
    };
  } finally {
    m._web_result_free(r);
  }
}

/**
 * Describes every audio stream of an input: the fields of
 * `ro3dizorev info --json`. options.name and options.form as decode().
 */
export async function info(bytes, options = {}) {
  const m = await moduleFor(options);
  const input = asBytes(bytes);
  const r = withBytes(m, input, (p, n) =>
    withStrings(m, [options.name ?? 'input'], (name) => m._web_info(p, n, name)));
  try {
    const kind = m._web_result_refusal_kind(r);
    if (kind >= 0)
      throw refusalError(stringAt(m, m._web_result_refusal(r)), kind);
    return JSON.parse(stringAt(m, m._web_result_text(r)));
  } finally {
    m._web_result_free(r);
  }
}

/**
 * Decodes one audio stream of an input whose bytes are pushed as they
 * arrive (fetch, a WebSocket): the PCM decode() gives for the same bytes,
 * as planar Float32Arrays (sample / 32768) ready for Web Audio. Matroska,
 * MP4 and AVI files are refused. Made by Decoder.create(options), or by
 * `new Decoder(options)` once load() has resolved; options as decode(),
 * and options.live for a feed without end (a broadcast over a WebSocket):
 * its PCM comes within a frame or two of its bytes, where otherwise the
 * newest 64 KiB wait for more (tags at the end of a file are known by
 * their end). The PCM of an intact stream is the same either way.
 */
export class Decoder {
  static async create(options = {}) {
    const m = await moduleFor(options);
    return new Decoder(options, m);
  }

  constructor(options = {}, module = undefined) {
    const m = module ?? loaded.get(formOf(options));
    if (!m)
      throw new Error('the module is not loaded: await load() first, or use Decoder.create()');
    this._m = m;
    this._buffer = 0;
    this._capacity = 0;
    this._d = withStrings(m, [options.name ?? 'input', streamText(m, options.stream)],
      (name, choice) => m._web_decoder_new(name, choice, options.live ? 1 : 0));
  }

  /** The output's sampling rate in Hz; 0 until decoding has started. */
  get sampleRate() {
    return this._live()._web_decoder_sample_rate(this._d);
  }

  /** The output's channels (1 or 2); 0 until decoding has started. */
  get channels() {
    return this._live()._web_decoder_channels(this._d);
  }

  /**
   * What the frame walk has found so far: frames, samples_per_channel,
   * muted_frames, crc_errors, too_long_frames, refused_headers,
   * left_out_frames.
   */
  get statistics() {
    const m = this._live();
    return JSON.parse(stringAt(m, m._web_decoder_statistics(this._d)));
  }

  /**
   * The input's next bytes; returns the PCM they complete, one
   * Float32Array per channel (empty before the format is known). Throws
   * the refusal, and again on every later call.
   */
  push(chunk) {
    const m = this._live();
    const bytes = asBytes(chunk);
    if (bytes.length > this._capacity) {
      m._free(this._buffer);
      this._capacity = Math.max(bytes.length, 65536);
      this._buffer = m._malloc(this._capacity);
    }
    m.HEAPU8.set(bytes, this._buffer);
    return this._after(m._web_decoder_push(this._d, this._buffer, bytes.length));
  }

  /** The end of the input: the rest of the PCM. */
  finish() {
    return this._after(this._live()._web_decoder_finish(this._d));
  }

  /** Releases the decoder's memory; the decoder is of no use after it. */
  close() {
    if (!this._d)
      return;
    this._m._free(this._buffer);
    this._m._web_decoder_free(this._d);
    this._d = 0;
  }

  _live() {
    if (!this._d)
      throw new Error('the decoder is closed');
    return this._m;
  }

  _after(ok) {
    const m = this._m;
    if (!ok)
      throw refusalError(stringAt(m, m._web_decoder_refusal(this._d)), m._web_decoder_refusal_kind(this._d));
    const channels = m._web_decoder_channels(this._d);
    const samples = m._web_decoder_pcm_samples(this._d);
    const planar = planarFloat32(new Int16Array(m.HEAP16.buffer, m._web_decoder_pcm(this._d), samples), channels);
    m._web_decoder_pcm_taken(this._d);
    return planar;
  }
}

/** Interleaved 16-bit samples as one Float32Array per channel, sample / 32768. */
export function planarFloat32(pcm, channels) {
  const frames = channels ? Math.floor(pcm.length / channels) : 0;
  const planes = [];
  for (let c = 0; c < channels; ++c) {
    const plane = new Float32Array(frames);
    for (let i = 0, j = c; i < frames; ++i, j += channels)
      plane[i] = pcm[j] / 32768;
    planes.push(plane);
  }
  return planes;
}

/** A Web Audio AudioBuffer of a decode() result, made by `context`. */
export function toAudioBuffer(context, result) {
  const planes = planarFloat32(result.pcm, result.channels);
  const buffer = context.createBuffer(result.channels, planes[0].length || 1, result.sampleRate);
  planes.forEach((plane, c) => buffer.copyToChannel(plane, c));
  return buffer;
}
