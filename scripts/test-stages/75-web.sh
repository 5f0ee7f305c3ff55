#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The browser package (web/): builds it with scripts/build-web (both forms
# of the WebAssembly module), runs the kernel equality test of the code
# paths compiled to WebAssembly SIMD under node (the SSE2 kernels through
# emscripten's translation against the plain ones, bit for bit), builds the
# native tool without libavformat and the container files of the tool
# tests, then runs
#   - node --test web/test/: the package's PCM, descriptions and messages
#     against the native tool's on every conformance stream, every container
#     file and encoder-made streams, whole and pushed in random pieces, in
#     both forms;
#   - the browser test (web/test/browser/): the player page in headless
#     Chromium, driven by puppeteer-core (npm ci in web/), rendering through
#     an OfflineAudioContext and the page's AudioWorklet, and a transport
#     stream over a local WebSocket; the screenshot is kept in
#     build/test/web/player.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib.sh"
ensure_packages ca-certificates cmake ninja-build g++ pkg-config emscripten nodejs chromium twolame python3 googletest

out=${RO3DIZOREV_TEST_BUILD_DIR:-$root/build/test}/web
conformance=${RO3DIZOREV_CONFORMANCE_DIR:-$root/../shared/conformance}
conformance=$(cd "$conformance" 2>/dev/null && pwd || echo "$conformance")
mkdir -p "$out"

package=$("$root/scripts/build-web" "$out/build" | tail -n 1)
lap
echo "-- package $(basename "$package"): $(stat -c %s "$package") bytes packed;" \
  "modules $(stat -c %s "$root/web/dist/ro3dizorev-simd.wasm") (SIMD) and" \
  "$(stat -c %s "$root/web/dist/ro3dizorev-plain.wasm") (plain) bytes ($took)"

# The kernels' test, linked with the SIMD form's objects of the library.
gtest=/usr/src/googletest/googletest
NODE_PATH=/usr/share/nodejs em++ -std=c++17 -O2 -msimd128 -msse2 -mbulk-memory -ffp-contract=off -fno-fast-math \
  -Wall -Wextra -Werror -DRO3DIZOREV_BUILDING -I"$root/src" -I"$root/include" -I"$root/tests" -I"$gtest/include" \
  -I"$gtest" "$gtest/src/gtest-all.cc" "$gtest/src/gtest_main.cc" "$root/tests/code_path/kernel_equality_test.cpp" \
  "$out/build/simd/src/libro3dizorev_internal.a" -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1 -sENVIRONMENT=node \
  -o "$out/kernel_equality_test.js" >"$out/kernel_test.log" 2>&1 || { cat "$out/kernel_test.log" >&2; fail "the kernel test does not build"; }
if [ -f "$out/kernel_equality_test.js" ]; then
  node "$out/kernel_equality_test.js" --gtest_filter='*sse2*:*scalar*' >"$out/kernel_test.log" 2>&1 ||
    { tail -n 30 "$out/kernel_test.log" >&2; fail "the WebAssembly SIMD kernels differ from the plain ones"; }
  lap
  echo "-- WebAssembly SIMD kernels against the plain ones: $(grep -c '^\[       OK' "$out/kernel_test.log") tests passed ($took)"
fi

cmake -S "$root" -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRO3DIZOREV_LIBAVFORMAT=OFF \
  -DRO3DIZOREV_BUILD_TESTS=OFF >/dev/null
cmake --build "$out/native" -j "$(jobs)" --target ro3dizorev_tool >/dev/null
rm -rf "$out/files"
mkdir -p "$out/files"
if ls "$conformance"/*.bit >/dev/null 2>&1; then
  g++ -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -I"$root/tests" "$root/tests/tool/container_files.cpp" \
    "$root/tests/support/stream_muxers.cpp" "$root/tests/support/tag_builders.cpp" -o "$out/container_files"
  "$out/container_files" "$conformance" "$out/files" >/dev/null
else
  echo "conformance streams not found in $conformance: the tests of their PCM skip"
fi
bash "$root/tests/windows/make_lsf_streams.sh" "$out/lsf" >"$out/lsf.log" 2>&1 ||
  { cat "$out/lsf.log" >&2; fail "the LSF streams could not be made"; }
cp "$out"/lsf/*.mp2 "$out/files/" 2>/dev/null || true
lap
echo "-- native tool and $(find "$out/files" -type f | wc -l) input files ($took)"

# puppeteer-core, pinned by the lockfile; it downloads no browser.
(cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error >"$out/npm-ci.log" 2>&1) ||
  { cat "$out/npm-ci.log" >&2; fail "npm ci in web/"; }
lap
echo "-- npm ci ($took)"

export RO3DIZOREV_TOOL=$out/native/tools/ro3dizorev RO3DIZOREV_WEB_FIXTURES=$out/files \
  RO3DIZOREV_CONFORMANCE_DIR=$conformance RO3DIZOREV_WEB_SCREENSHOT=$out/player.png CHROMIUM=/usr/bin/chromium
rm -f "$out/player.png"
(cd "$root/web" && timeout 600 node --test test/package.test.js) || fail "node --test web/test/package.test.js"
lap
echo "-- node tests ($took)"
(cd "$root/web" && timeout 300 node --test test/browser.test.js) || fail "node --test web/test/browser.test.js"
lap
[ -f "$out/player.png" ] && echo "-- browser test; the screenshot: $out/player.png ($took)"

[ "$failed" -eq 0 ] || { echo "FAIL: web stage" >&2; exit 1; }
echo "web stage passed"
