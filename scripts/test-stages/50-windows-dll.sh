#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Windows DLLs, 32-bit (win32) and 64-bit (win64). For each: cross-builds
# ro3dizorev.dll and its import libraries, checks the DLL's export table,
# imports and version resource and the import libraries' symbols, and runs
# Windows programs under Wine that must give what the Linux build gives:
#   - the DCT tables the DLL's objects build;
#   - the PCM of every conformance stream on every code path the build and
#     the processor have (the line printed names the one the library picks
#     for itself, which is the DLL's);
#   - the PCM of every conformance stream through the DLL, loaded by name
#     and resolved by name and by ordinal, in random pieces and capacities,
#     and the frames get_audio_statistics counts (by name, by ordinal 12);
#   - the same through a program linked with each import library.
# Each of these hosts also decodes four MPEG-2 Layer II streams at low
# sampling frequencies (LSF), made here by twolame from a generated WAV
# (tests/windows/make_lsf_streams.sh), with LSF switched on
# (enable_audio_lsf by name and by ordinal 13, and the control message
# AUDIO_CTL_ACCEPT_LSF), after checking that a decoder not switched on
# refuses them and gives no PCM; their PCM too must be Linux's, on every
# code path. (Layer I LSF frames: no encoder writes them; the library's
# tests cover them.)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib.sh"

add_i386_architecture
ensure_packages ca-certificates cmake ninja-build llvm g++-mingw-w64-i686 binutils-mingw-w64-i686 \
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine32:i386 wine64 twolame python3

out=${RO3DIZOREV_TEST_BUILD_DIR:-$root/build/test}/windows-dll
conformance=${RO3DIZOREV_CONFORMANCE_DIR:-$root/../shared/conformance}
conformance=$(cd "$conformance" 2>/dev/null && pwd || echo "$conformance")
mkdir -p "$out"


# Runs a command with its output in a log, shown only when it fails.
quietly() {
  local log=$1; shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "FAIL: $* (log: $log)" >&2
    exit 1
  fi
}

# The Windows name of an absolute path, through Wine's drive Z:.
windows_path() {
  printf 'Z:%s' "${1//\//\\}"
}

# compare_pcm DIR: sets identical and lsf_identical to how many of the
# Linux PCM files of the conformance streams and of the LSF streams DIR
# holds byte for byte; anything short of all 15 and all the LSF streams
# fails the stage.
compare_pcm() {
  local dir=$1 pcm
  identical=0 lsf_identical=0
  for pcm in "$out"/pcm-linux/*.pcm; do
    if ! cmp -s "$pcm" "$dir/$(basename "$pcm")"; then
      fail "$dir/$(basename "$pcm") differs from the Linux PCM"
    elif [[ $(basename "$pcm") == lsf-* ]]; then
      lsf_identical=$((lsf_identical + 1))
    else
      identical=$((identical + 1))
    fi
  done
  [ "$identical" -eq 15 ] || fail "$dir: $identical of 15 streams byte-identical"
  [ "$lsf_identical" -eq "$lsf_count" ] || fail "$dir: $lsf_identical of $lsf_count LSF streams byte-identical"
}

# run_host STATUS_VAR SUMMARY PROGRAM ARGS...: runs a Windows program under
# the architecture's Wine with its standard output in SUMMARY.
run_host() {
  local status_var=$1 summary=$2; shift 2
  set +e
  timeout 600 "$wine" "$@" | tr -d '\r' >"$summary"
  printf -v "$status_var" '%s' "${PIPESTATUS[0]}"
  set -e
}

echo "-- Linux reference"
bash "$root/tests/windows/make_lsf_streams.sh" "$out/lsf" >"$out/lsf.log" 2>&1 ||
  { cat "$out/lsf.log" >&2; fail "the LSF streams could not be made"; }
lsf_count=$(find "$out/lsf" -name 'lsf-*.mp2' 2>/dev/null | wc -l) || true
quietly "$out/linux-build.log" cmake -S "$root" -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release
quietly "$out/linux-build.log" cmake --build "$out/linux" -j "$(jobs)" --target linux_host trig_table_dump
rm -rf "$out/pcm-linux"
mkdir -p "$out/pcm-linux"
set +e
"$out/linux/tests/windows/linux_host" "$conformance" "$out/pcm-linux" "$out/lsf" >"$out/summary-linux.txt"
linux_status=$?
set -e
"$out/linux/tests/windows/trig_table_dump" >"$out/tables-linux.txt"
have_streams=1
case "$linux_status" in
  0) lap; echo "15 streams and $lsf_count LSF streams made by twolame decoded ($took)" ;;
  77) lap; have_streams=0; echo "conformance streams not found in $conformance: PCM comparisons skipped ($took)" ;;
  *) fail "the Linux host exited with $linux_status" ;;
esac

# test_architecture ARCH TRIPLET DLL_BUILD_DIR WINE WINEPREFIX [FLAGS...]
test_architecture() {
  local arch=$1 triplet=$2 dll_dir=$3 wine=$4
  export WINEPREFIX=$5
  shift 5
  local flags=(-O2 "$@" -ffp-contract=off -Wall -Wextra -Wpedantic -Werror -I"$root/include" -static)
  local bin=$out/$arch dll status lib report
  echo "-- $arch"
  rm -rf "$bin"
  mkdir -p "$bin"

  dll=$("$root/scripts/build-dll" --arch "$arch" "$dll_dir" 2>"$bin/build-dll.log" | tail -n 1) ||
    { tail -n 40 "$bin/build-dll.log" >&2; fail "$arch: build-dll failed"; return; }
  if report=$(bash "$root/tests/windows/check_dll_image.sh" "$dll" "$arch" 2>&1); then
    lap
    echo "$report ($took)"
  else
    echo "$report" >&2
    failed=1
  fi

  quietly "$bin/host_decode.log" "$triplet-gcc" -std=c99 "${flags[@]}" -c "$root/tests/windows/host_decode.c" \
    -o "$bin/host_decode.o"
  quietly "$bin/dll_host.log" "$triplet-gcc" -std=c99 "${flags[@]}" "$root/tests/windows/dll_host.c" \
    "$bin/host_decode.o" -o "$bin/dll_host.exe" -lversion
  # Linked with the DLL's own objects, through the static library made of them.
  quietly "$bin/trig_table_dump.log" "$triplet-g++" -std=c++17 "${flags[@]}" -I"$root/src" \
    "$root/tests/windows/trig_table_dump.cpp" "$dll_dir/src/libro3dizorev_internal.a" -o "$bin/trig_table_dump.exe"
  quietly "$bin/code_path_probe.log" "$triplet-g++" -std=c++17 "${flags[@]}" -I"$root/src" -DRO3DIZOREV_BUILDING \
    "$root/tests/windows/code_path_probe.cpp" "$bin/host_decode.o" "$dll_dir/src/libro3dizorev_internal.a" \
    -o "$bin/code_path_probe.exe"
  # Linked through each import library; the DLL lies beside them, where the
  # loader looks first.
  for lib in libro3dizorev.dll.a ro3dizorev.lib; do
    quietly "$bin/import_host.log" "$triplet-gcc" -std=c99 "${flags[@]}" "$root/tests/windows/import_host.c" \
      "$bin/host_decode.o" "$dll_dir/src/$lib" -o "$bin/import_host-$lib.exe"
  done
  cp "$dll" "$bin/ro3dizorev.dll"
  lap
  echo "host programs built ($took)"
  for lib in libro3dizorev.dll.a ro3dizorev.lib; do
    bash "$root/tests/windows/check_import_library.sh" "$dll_dir/src/$lib" "$arch" "$bin/import_host-$lib.exe" ||
      failed=1
  done

  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot.exe --init >"$bin/wineboot.log" 2>&1 || true
    lap
    echo "Wine prefix made ($took)"
  fi
  keep_wineserver || fail "$arch: no wineserver could be started"

  run_host status "$bin/tables.txt" "$bin/trig_table_dump.exe"
  if [ "$status" -ne 0 ] || ! diff "$out/tables-linux.txt" "$bin/tables.txt" >"$bin/tables.diff"; then
    head -n 5 "$bin/tables.diff" >&2
    fail "$arch: the DLL's objects build other DCT tables than the Linux build (exit $status)"
  else
    lap
    echo "DCT tables equal to Linux ($took)"
  fi

  if [ "$have_streams" -eq 0 ]; then
    run_host status "$bin/probe.txt" "$bin/code_path_probe.exe"
    lap
    echo "$(head -n 1 "$bin/probe.txt") ($took)"
    return
  fi

  run_host status "$bin/probe.txt" "$bin/code_path_probe.exe" "$(windows_path "$conformance")" \
    "$(windows_path "$bin/pcm-paths")" "$(windows_path "$out/lsf")"
  [ "$status" -eq 0 ] || fail "$arch: code_path_probe.exe exited with $status"
  local paths path counts="" lsf_counts=""
  paths=$(sed -n 's/^code paths: \(.*\), chosen .*/\1/p' "$bin/probe.txt")
  [ -n "$paths" ] || fail "$arch: code_path_probe.exe named no code paths"
  for path in $paths; do
    awk -v p="-- $path" '$0 ~ /^-- / { on = ($0 == p); next } on' "$bin/probe.txt" >"$bin/summary-$path.txt"
    diff -q "$out/summary-linux.txt" "$bin/summary-$path.txt" >/dev/null ||
      fail "$arch: the $path path saw other formats or made other calls than Linux"
    compare_pcm "$bin/pcm-paths/$path"
    counts+="${counts:+, }$path $identical"
    lsf_counts+="${lsf_counts:+, }$path $lsf_identical"
  done
  lap
  echo "$(head -n 1 "$bin/probe.txt"); streams byte-identical: $counts; LSF streams: $lsf_counts ($took)"

  mkdir -p "$bin/pcm-dll"
  run_host status "$bin/summary-dll.txt" "$bin/dll_host.exe" "$(windows_path "$dll")" \
    "$(windows_path "$conformance")" "$(windows_path "$bin/pcm-dll")" "$(windows_path "$out/lsf")"
  [ "$status" -eq 0 ] || fail "$arch: dll_host.exe exited with $status"
  diff -q "$out/summary-linux.txt" <(grep -v '^version resource' "$bin/summary-dll.txt") >/dev/null ||
    fail "$arch: the DLL host saw other formats or made other calls than Linux"
  compare_pcm "$bin/pcm-dll"
  lap
  echo "DLL by name and by ordinal ($(grep '^version resource' "$bin/summary-dll.txt" || echo "no version resource")):" \
    "$identical streams and $lsf_identical LSF streams (enable_audio_lsf by name and by ordinal 13," \
    "AUDIO_CTL_ACCEPT_LSF) byte-identical ($took)"

  for lib in libro3dizorev.dll.a ro3dizorev.lib; do
    mkdir -p "$bin/pcm-$lib"
    run_host status "$bin/summary-$lib.txt" "$bin/import_host-$lib.exe" "$(windows_path "$conformance")" \
      "$(windows_path "$bin/pcm-$lib")" "$(windows_path "$out/lsf")"
    [ "$status" -eq 0 ] || fail "$arch: the host linked through $lib exited with $status"
    diff -q "$out/summary-linux.txt" "$bin/summary-$lib.txt" >/dev/null ||
      fail "$arch: the host linked through $lib saw other formats or made other calls than Linux"
    compare_pcm "$bin/pcm-$lib"
    lap
    echo "linked through $lib: $identical streams and $lsf_identical LSF streams byte-identical ($took)"
  done
}

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64=$(command -v wine64)
# The build trees are those scripts/package-windows takes (the package stage
# reuses them).
test_architecture win32 i686-w64-mingw32 "$out/build/win32" wine "$out/wine" -msse2 -mfpmath=sse
test_architecture win64 x86_64-w64-mingw32 "$out/build/win64" "$wine64" "$out/wine64"
for prefix in "$out/wine" "$out/wine64"; do
  WINEPREFIX=$prefix wineserver -k || true
done

[ "$failed" -eq 0 ] || { echo "FAIL: Windows DLL stage" >&2; exit 1; }
echo "Windows DLL stage passed"
