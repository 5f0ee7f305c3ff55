// SPDX-License-Identifier: BSD-2-Clause
// node bench/compare-web.mjs [--runs N] TOOL FILE...
//
// The npm package's decode() in node (web/, built by scripts/build-web)
// against the native tool on one thread (TOOL decode -q -t 1 -f raw, PCM
// thrown away), in the same run, in turn: node SIMD, node plain, tool, ...
// N rounds (default 7) after one that is not counted. Per file: the median
// time of each (the package's decode() of bytes already in memory, PCM
// copied out; the tool's whole process, wall clock) and the median of the
// pairwise ratios package / tool. The PCM of each form is checked against
// the tool's once.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';

import { decode, load } from '../web/index.js';

const args = process.argv.slice(2);
let runs = 7;
if (args[0] === '--runs') {
  runs = Number(args[1]);
  args.splice(0, 2);
}
const [tool, ...files] = args;
if (!tool || files.length === 0) {
  console.error('usage: node bench/compare-web.mjs [--runs N] TOOL FILE...');
  process.exit(2);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const forms = ['simd', 'plain'];
for (const form of forms)
  await load({ form });

function native(file, output) {
  const started = process.hrtime.bigint();
  const run = spawnSync(tool, ['decode', '-q', '-t', '1', '-f', 'raw', '-o', output, file],
    { maxBuffer: 1 << 30, stdio: ['ignore', output === '-' ? 'pipe' : 'ignore', 'inherit'] });
  if (run.status !== 0)
    throw new Error(`${tool} exited with ${run.status} on ${file}`);
  return { seconds: Number(process.hrtime.bigint() - started) / 1e9, pcm: run.stdout };
}

async function ours(bytes, form) {
  const started = process.hrtime.bigint();
  const r = await decode(bytes, { form });
  return { seconds: Number(process.hrtime.bigint() - started) / 1e9, pcm: r.pcm };
}

console.log(`node ${process.version}, ${runs} rounds; times in ms, median; ratio: median of package / tool pair by pair`);
console.log('file                            tool  simd plain  simd/tool plain/tool');
for (const file of files) {
  const bytes = readFileSync(file);
  const reference = native(file, '-').pcm;
  for (const form of forms) {
    const pcm = (await ours(bytes, form)).pcm;
    if (!Buffer.from(pcm.buffer).equals(reference))
      throw new Error(`${form}: the PCM of ${file} differs from the tool's`);
  }
  const times = { tool: [], simd: [], plain: [] };
  const ratios = { simd: [], plain: [] };
  for (let round = 0; round <= runs; ++round) {
    const t = { simd: (await ours(bytes, 'simd')).seconds, plain: (await ours(bytes, 'plain')).seconds,
      tool: native(file, '/dev/null').seconds };
    if (round === 0)
      continue;
    for (const k of Object.keys(times))
      times[k].push(t[k]);
    for (const form of forms)
      ratios[form].push(t[form] / t.tool);
  }
  const ms = (xs) => (1000 * median(xs)).toFixed(0).padStart(5);
  console.log(`${basename(file).padEnd(30)} ${ms(times.tool)} ${ms(times.simd)} ${ms(times.plain)}` +
    `  ${median(ratios.simd).toFixed(2).padStart(9)} ${median(ratios.plain).toFixed(2).padStart(10)}`);
}
