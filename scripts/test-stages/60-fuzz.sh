#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Fuzz stage: the libFuzzer targets, built with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer, from a starting corpus made here, each run
# for RO3DIZOREV_FUZZ_SECONDS (60 by default), all at once. Fails on any
# finding: a crash, a sanitizer report, a broken promise of the library, a
# leak, a hang or running out of memory. scripts/fuzz-long runs them longer.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib.sh"
. "$root/fuzz/fuzz-lib.sh"

out=${RO3DIZOREV_TEST_BUILD_DIR:-$root/build}/fuzz
fuzz_build "$out"
fuzz_starting_corpus "$out" "$out/corpus/start"
rm -rf "$out/corpus/run" "$out/findings"
fuzz_run "$out" "$out/corpus" "${RO3DIZOREV_FUZZ_SECONDS:-60}" "$out/findings"
