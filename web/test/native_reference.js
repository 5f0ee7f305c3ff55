// SPDX-License-Identifier: BSD-2-Clause
// The inputs of the package's tests and the native tool's answers for them.
//   RO3DIZOREV_TOOL            the native command-line tool, built without
//                              libavformat (as the module is)
//   RO3DIZOREV_WEB_FIXTURES    a folder of inputs: the conformance streams in
//                              every container (tests/tool/container_files),
//                              refused-* files, encoder-made streams
//   RO3DIZOREV_CONFORMANCE_DIR the conformance streams, read in place
//                              (default ../shared/conformance from the repository)
// scripts/test-stages/75-web.sh sets them; a test whose inputs are missing
// skips with a message naming what is missing.
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

export const conformanceDir = process.env.RO3DIZOREV_CONFORMANCE_DIR ?? resolve(root, '../shared/conformance');
export const tool = process.env.RO3DIZOREV_TOOL ?? join(root, 'build/test/web/native/tools/ro3dizorev');
export const fixturesDir = process.env.RO3DIZOREV_WEB_FIXTURES ?? join(root, 'build/test/web/files');

export function conformanceStreams() {
  if (!existsSync(conformanceDir))
    return [];
  return readdirSync(conformanceDir).filter((f) => f.endsWith('.bit')).sort().map((f) => join(conformanceDir, f));
}

export function fixtureFiles() {
  if (!existsSync(fixturesDir))
    return [];
  return readdirSync(fixturesDir).sort().map((f) => join(fixturesDir, f));
}

// Why the tests of native references cannot run, or null.
export function missingInputs() {
  if (!existsSync(tool))
    return `no native tool at ${tool} (RO3DIZOREV_TOOL)`;
  if (conformanceStreams().length === 0)
    return `conformance streams not found in ${conformanceDir}`;
  if (fixtureFiles().length === 0)
    return `no container files in ${fixturesDir} (RO3DIZOREV_WEB_FIXTURES)`;
  return null;
}

// The tool's raw PCM of a stream of `path`, or its refusal:
// { pcm: Buffer } or { message: 'NAME: reason' } (without the program's name).
export function nativeDecode(path, stream = '0') {
  const run = spawnSync(tool, ['decode', '-q', '-t', '1', '--stream', stream, '-f', 'raw', '-o', '-', path],
    { maxBuffer: 1 << 30 });
  if (run.status === 0)
    return { pcm: run.stdout };
  if (run.status !== 1)
    throw new Error(`${tool} exited with ${run.status} on ${path}: ${run.stderr}`);
  return { message: run.stderr.toString().trim().replace(/^ro3dizorev: /, '') };
}

export function nativeInfo(path) {
  const run = spawnSync(tool, ['info', '--json', path]);
  return run.status === 0 ? JSON.parse(run.stdout) : null;
}

export function nativeStreamCount(path) {
  return nativeInfo(path)?.streams.length ?? 0;
}
