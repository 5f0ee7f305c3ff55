#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Thread stage: the thread test (decoders created, used and released on many
# threads at once) under ThreadSanitizer, in a clang build of its own,
# several times over. Fails on any data race or failed check.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib.sh"
"$root/scripts/install-deps"  # clang with its sanitizer runtimes among it

out=${RO3DIZOREV_TEST_BUILD_DIR:-$root/build}/threads
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$out" -j "$(jobs)" --target threads_test
TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$out/tests/threads/threads_test" --gtest_repeat=5 --gtest_brief=1
