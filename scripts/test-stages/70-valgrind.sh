#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Valgrind stage: the end-to-end decode tests (the conformance streams and the
# damaged streams through the entry points) once under memcheck, in a gcc
# build of their own. Fails on any memory error or leak.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib.sh"
"$root/scripts/install-deps"
ensure_packages valgrind

out=${RO3DIZOREV_TEST_BUILD_DIR:-$root/build}/valgrind
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc \
  -DCMAKE_CXX_COMPILER=g++ >/dev/null
suites="conformance/conformance_test robustness/robustness_test"
targets=""
for suite in $suites; do targets="$targets ${suite#*/}"; done
# shellcheck disable=SC2086
cmake --build "$out" -j "$(jobs)" --target $targets
for suite in $suites; do
  echo "valgrind: $suite"
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    "$out/tests/$suite" --gtest_brief=1
done
