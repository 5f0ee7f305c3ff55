#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The README's main command, as written: builds everything and decodes the
# sample stream to a WAV file, which must then be there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${RO3DIZOREV_TEST_BUILD_DIR:-$root/build/test}/sample
rm -f "$out/tone.wav"
RO3DIZOREV_SAMPLE_BUILD_DIR="$out" "$root/scripts/decode-sample"
test "$(head -c 4 "$out/tone.wav")" = RIFF
echo "sample decoded: $out/tone.wav"
