#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Python stage: the package installed as the README says
# (scripts/install-python: Debian's packages, a virtual environment made from
# /usr/bin/python3, pip offline; built with g++), the extension built once
# more by the project's CMake with clang and the project's warnings as
# errors, then pytest (python/tests) against the tool, the example host (the
# library's PCM) and the conformance streams in every container the tool
# reads, with the archive job on a LocalCluster of two worker processes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib.sh"
ensure_packages ca-certificates cmake ninja-build g++ clang pkg-config libsndfile1-dev libavformat-dev twolame ffmpeg \
  python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest

out=${RO3DIZOREV_TEST_BUILD_DIR:-$root/build/test}/python
n=$(jobs)
mkdir -p "$out"
lap
cmake -S "$root" -B "$out/clang" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DRO3DIZOREV_BUILD_TESTS=OFF -DPython_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build "$out/clang" -j "$n" --target ro3dizorev_tool ro3dizorev_host_example ro3dizorev_python >/dev/null
test -f "$out"/clang/python/_native.*.so
g++ -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -I"$root/tests" "$root/tests/tool/container_files.cpp" \
  "$root/tests/support/stream_muxers.cpp" "$root/tests/support/tag_builders.cpp" -o "$out/container_files"
lap
echo "-- the tool, the example host and the extension built with clang ($took)"

RO3DIZOREV_PYTHON_BUILD_DIR="$out/package" "$root/scripts/install-python" "$out/venv"
lap
echo "-- the package installed in $out/venv ($took)"

# From a folder of the build: neither the checkout's python/ nor its tests
# folder is then importable as ro3dizorev, the installed package is.
cd "$out"
RO3DIZOREV_TOOL="$out/clang/tools/ro3dizorev" RO3DIZOREV_HOST="$out/clang/examples/ro3dizorev-host" \
  RO3DIZOREV_CONTAINER_FILES="$out/container_files" \
  "$out/venv/bin/python" -m pytest -p no:cacheprovider -q "$root/python/tests"
lap
echo "-- pytest ($took)"
