// SPDX-License-Identifier: BSD-2-Clause
// The package in node against the native tool: the same PCM, descriptions
// and messages on every conformance stream and every container file, in
// both forms of the module, whole and pushed in pieces.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { test } from 'node:test';

import { decode, Decoder, info, load } from '../index.js';
import {
  conformanceStreams, fixtureFiles, missingInputs, nativeDecode, nativeInfo,
} from './native_reference.js';

const missing = missingInputs();
const forms = ['simd', 'plain'];

// Every input, and the streams of it to decode: the second stream too of
// files that have two.
function cases() {
  const all = [];
  for (const path of [...conformanceStreams(), ...fixtureFiles()]) {
    const streams = nativeInfo(path)?.streams.length === 2 ? ['0', '1'] : ['0'];
    for (const stream of streams)
      all.push({ path, stream });
  }
  return all;
}

// A small generator of its own, so that a failure repeats.
function pieceSizes(variant) {
  let x = variant >>> 0 || 1;
  return () => {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    const kind = x % 4;  // single bytes, small pieces, packets, large reads
    return kind === 0 ? 1 : kind === 1 ? 1 + (x >>> 8) % 200 : kind === 2 ? 188 * (1 + (x >>> 8) % 8) : 1 + (x >>> 8) % 70000;
  };
}

function int16Bytes(pcm) {
  return Buffer.from(pcm.buffer, pcm.byteOffset, pcm.byteLength);
}

// The planar Float32 PCM of pushes, interleaved back to 16 bits; every value
// must be an exact multiple of 1 / 32768.
function interleaved(blocks, channels) {
  const frames = blocks.reduce((n, planes) => n + (planes[0]?.length ?? 0), 0);
  const pcm = new Int16Array(frames * channels);
  let at = 0;
  for (const planes of blocks) {
    const n = planes[0]?.length ?? 0;
    for (let i = 0; i < n; ++i)
      for (let c = 0; c < channels; ++c) {
        const v = planes[c][i] * 32768;
        assert.ok(Number.isInteger(v), `sample ${v / 32768} is not a multiple of 1/32768`);
        pcm[at++] = v;
      }
  }
  return pcm;
}

function pushed(bytes, options, nextSize) {
  const decoder = new Decoder(options);
  try {
    const blocks = [];
    for (let at = 0; at < bytes.length;) {
      const n = Math.min(nextSize(), bytes.length - at);
      blocks.push(decoder.push(bytes.subarray(at, at + n)));
      at += n;
    }
    blocks.push(decoder.finish());
    return { pcm: interleaved(blocks, decoder.channels), channels: decoder.channels,
      sampleRate: decoder.sampleRate, statistics: decoder.statistics };
  } finally {
    decoder.close();
  }
}

test('every input decodes to the native PCM, with the native description, in both forms', { skip: missing ?? false }, async () => {
  let decoded = 0, refused = 0;
  for (const form of forms)
    await load({ form });
  for (const { path, stream } of cases()) {
    const bytes = readFileSync(path);
    const native = nativeDecode(path, stream);
    const description = stream === '0' ? nativeInfo(path) : undefined;
    for (const form of forms) {
      const options = { name: path, stream, form };
      if (native.pcm) {
        const r = await decode(bytes, options);
        assert.ok(int16Bytes(r.pcm).equals(native.pcm), `${form}: ${basename(path)} stream ${stream}: PCM differs`);
        assert.equal(r.statistics.samples_per_channel * r.channels, r.pcm.length, basename(path));
      } else {
        await assert.rejects(decode(bytes, options), (e) => e instanceof Error && e.message === native.message,
          `${form}: ${basename(path)}`);
      }
      if (description)
        assert.deepEqual(await info(bytes, options), description, `${form}: info of ${basename(path)}`);
      else if (description === null)
        await assert.rejects(info(bytes, options), Error);
    }
    native.pcm ? ++decoded : ++refused;
  }
  assert.ok(decoded >= 15 && refused >= 5, `${decoded} decoded, ${refused} refused`);
});

test('bytes pushed in pieces of any size give the PCM and counts of one decode', { skip: missing ?? false }, async () => {
  await load({ form: 'simd' });
  let variant = 1;
  for (const { path, stream } of cases()) {
    const native = nativeDecode(path, stream);
    if (!native.pcm)
      continue;
    const bytes = readFileSync(path);
    const whole = await decode(bytes, { name: path, stream });
    const r = pushed(bytes, { name: path, stream }, pieceSizes(variant++));
    assert.ok(int16Bytes(r.pcm).equals(native.pcm), `${basename(path)} stream ${stream}: pushed PCM differs`);
    assert.deepEqual([r.channels, r.sampleRate, r.statistics], [whole.channels, whole.sampleRate, whole.statistics],
      basename(path));
  }
});

test('refusals throw Errors with the tool\'s messages and their kind', { skip: missing ?? false }, async () => {
  const path = conformanceStreams()[0];
  const bytes = readFileSync(path);
  const rows = [
    // [input, options, what the package must throw]
    [bytes, { name: path, stream: '3' }, { message: nativeDecode(path, '3').message, code: 'no_such_stream' }],
    [bytes, { name: path, stream: 'pid:0x2b6' }, { message: nativeDecode(path, 'pid:0x2b6').message, code: 'no_such_stream' }],
  ];
  for (const name of ['refused-empty.mp2', 'refused-layer3.mp3', 'refused-mpeg25.mp3', 'refused-movie.mkv', 'refused-pcm.wav', 'refused-text.mp2']) {
    const file = fixtureFiles().find((f) => basename(f) === name);
    assert.ok(file, `${name} among the container files`);
    rows.push([readFileSync(file), { name: file }, { message: nativeDecode(file).message }]);
  }
  for (const [input, options, expected] of rows) {
    await assert.rejects(decode(input, options), (e) => {
      assert.equal(e.message, expected.message);
      if (expected.code)
        assert.equal(e.code, expected.code);
      return e instanceof Error;
    });
  }
  await assert.rejects(decode(bytes, { stream: 'lang:english' }), TypeError);
  await assert.rejects(decode(bytes, { form: 'sse9' }), TypeError);

  // Pushed bytes: a container that needs seeking is refused by name, and
  // every later call gives the same refusal.
  const movie = fixtureFiles().find((f) => basename(f) === 'refused-movie.mkv');
  const decoder = await Decoder.create({ name: movie });
  const pushAll = () => { decoder.push(readFileSync(movie)); decoder.finish(); };
  const message = `${movie}: a Matroska file is read from a file or from bytes in memory, not from bytes pushed as they arrive`;
  assert.throws(pushAll, { message, code: 'not_read' });
  assert.throws(() => decoder.finish(), { message });
  decoder.close();
  assert.throws(() => decoder.push(bytes), /closed/);
});
