// SPDX-License-Identifier: BSD-2-Clause
// Types of the ro3dizorev package (index.js).

/** The module's two forms: with WebAssembly SIMD, and without. */
export type Form = 'simd' | 'plain';

export interface Options {
  /** Which audio stream, as the tool's --stream: "1", "pid:0x2b6", "pid:694", "lang:deu"; default the first. */
  stream?: string | number;
  /** The input's name in messages and in info()'s "input"; default "input". */
  name?: string;
  /** The form of the module; default SIMD where the engine has it. */
  form?: Form;
}

export interface DecoderOptions extends Options {
  /** A feed without end: PCM within a frame or two of its bytes, rather than 64 KiB behind. */
  live?: boolean;
}

/** The counts of the frame walk; the names are those of `ro3dizorev info --json`. */
export interface Statistics {
  /** Frames output, muted ones included. */
  frames: number;
  samples_per_channel: number;
  /** Frames output as silence: CRC failures, refused header words, audio data longer than the frame. */
  muted_frames: number;
  crc_errors: number;
  too_long_frames: number;
  refused_headers: number;
  /** Silence of refused header words beyond what their bytes would play, left out of the output. */
  left_out_frames: number;
}

export interface DecodeResult {
  /** Interleaved signed 16-bit samples. */
  pcm: Int16Array;
  channels: number;
  /** In Hz. */
  sampleRate: number;
  statistics: Statistics;
}

/** An Error of a refused input: its message is the tool's ("NAME: reason"). */
export interface RefusalError extends Error {
  code: 'unreadable' | 'no_audio' | 'not_decoded' | 'no_such_stream' | 'not_read' | 'failed';
}

/** Whether this engine runs the SIMD form. */
export function simdSupported(): boolean;

/** Loads the module (once per form); resolves to the form loaded. */
export function load(options?: { form?: Form }): Promise<Form>;

/** Decodes one audio stream of a whole input; rejects with a RefusalError. */
export function decode(bytes: Uint8Array | ArrayBuffer | ArrayBufferView, options?: Options): Promise<DecodeResult>;

/** The fields of `ro3dizorev info --json` for the input. */
export function info(bytes: Uint8Array | ArrayBuffer | ArrayBufferView, options?: Omit<Options, 'stream'>): Promise<InfoReport>;

export interface InfoReport {
  input: string;
  container: string;
  streams: Array<Record<string, unknown> & { index: number; label: string; decoded: boolean }>;
  [field: string]: unknown;
}

/**
 * Decodes one stream of an input pushed as it arrives: the PCM decode()
 * gives for the same bytes, one Float32Array per channel (sample / 32768).
 */
export class Decoder {
  static create(options?: DecoderOptions): Promise<Decoder>;
  /** Needs load() (of the same form) to have resolved. */
  constructor(options?: DecoderOptions);
  /** In Hz; 0 until decoding has started. */
  readonly sampleRate: number;
  /** 1 or 2; 0 until decoding has started. */
  readonly channels: number;
  /** The counts so far. */
  readonly statistics: Statistics;
  /** The PCM the chunk completes; throws a RefusalError once refused. */
  push(chunk: Uint8Array | ArrayBuffer | ArrayBufferView): Float32Array[];
  /** The end of the input: the rest of the PCM. */
  finish(): Float32Array[];
  close(): void;
}

/** Interleaved 16-bit samples as one Float32Array per channel, sample / 32768. */
export function planarFloat32(pcm: Int16Array, channels: number): Float32Array[];

/** What toAudioBuffer() needs of a Web Audio AudioBuffer and of its context. */
export interface AudioBufferLike {
  copyToChannel(source: Float32Array, channel: number): void;
}
export interface AudioBufferMaker<B extends AudioBufferLike> {
  createBuffer(channels: number, length: number, sampleRate: number): B;
}

/** An AudioBuffer of a decode() result, made by an AudioContext or OfflineAudioContext. */
export function toAudioBuffer<B extends AudioBufferLike>(context: AudioBufferMaker<B>, result: DecodeResult): B;
