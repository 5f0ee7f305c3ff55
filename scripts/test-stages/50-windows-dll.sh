#!/usr/bin/env bash
# The 32-bit Windows DLL: cross-builds ro3dizorev.dll, checks its export
# table, imports and version resource, and runs a Windows host program under
# Wine that loads it and must decode every conformance stream to PCM
# byte-identical to the Linux build's, and build the same DCT tables.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib.sh"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  unset RO3DIZOREV_APT_UPDATED  # the i386 package lists are still to be fetched
fi
ensure_packages ca-certificates cmake ninja-build g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386

out=${RO3DIZOREV_TEST_BUILD_DIR:-$root/build/test}/windows-dll
conformance=${RO3DIZOREV_CONFORMANCE_DIR:-$root/../shared/conformance}
mkdir -p "$out"

echo "-- DLL image"
dll=$("$root/scripts/build-dll" "$out/dll")
bash "$root/tests/windows/check_dll_image.sh" "$dll"

echo "-- host programs"
cross_flags=(-O2 -msse2 -mfpmath=sse -ffp-contract=off -Wall -Wextra -Wpedantic -Werror -I"$root/include" -static)
mkdir -p "$out/windows"
i686-w64-mingw32-gcc -std=c99 "${cross_flags[@]}" "$root/tests/windows/dll_host.c" "$root/tests/windows/host_decode.c" \
  -o "$out/windows/dll_host.exe" -lversion
# Linked with the DLL's own objects, through the static library made of them.
i686-w64-mingw32-g++ -std=c++17 "${cross_flags[@]}" -I"$root/src" "$root/tests/windows/trig_table_dump.cpp" \
  "$out/dll/src/libro3dizorev_internal.a" -o "$out/windows/trig_table_dump.exe"
cmake -S "$root" -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out/linux" -j "$(jobs)" --target linux_host trig_table_dump

export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
run_wine() {
  timeout 600 wine "$@" | tr -d '\r'
}
failed=0

echo "-- DCT tables"
"$out/linux/tests/windows/trig_table_dump" >"$out/tables-linux.txt"
run_wine "$out/windows/trig_table_dump.exe" >"$out/tables-windows.txt"
if ! diff "$out/tables-linux.txt" "$out/tables-windows.txt"; then
  echo "FAIL: the DLL's objects build other DCT tables than the Linux build" >&2
  failed=1
fi

echo "-- conformance streams through the DLL under Wine"
rm -rf "$out/pcm-linux" "$out/pcm-windows"
mkdir -p "$out/pcm-linux" "$out/pcm-windows"
set +e
"$out/linux/tests/windows/linux_host" "$conformance" "$out/pcm-linux" >"$out/summary-linux.txt"
linux_status=$?
run_wine "$out/windows/dll_host.exe" "$(winepath -w "$dll")" "$(winepath -w "$conformance")" \
  "$(winepath -w "$out/pcm-windows")" >"$out/summary-windows.txt"
windows_status=$?
set -e
grep '^version resource' "$out/summary-windows.txt" || true
if [ "$linux_status" -eq 77 ] && [ "$windows_status" -eq 77 ]; then
  echo "conformance streams not found in $conformance: PCM comparison skipped"
elif [ "$linux_status" -ne 0 ] || [ "$windows_status" -ne 0 ]; then
  echo "FAIL: host programs exited with $linux_status (Linux) and $windows_status (Windows)" >&2
  failed=1
else
  if ! diff "$out/summary-linux.txt" <(grep -v '^version resource' "$out/summary-windows.txt"); then
    echo "FAIL: the two hosts saw other formats or made other calls" >&2
    failed=1
  fi
  compared=0
  for pcm in "$out"/pcm-linux/*.pcm; do
    name=$(basename "$pcm")
    if cmp "$pcm" "$out/pcm-windows/$name"; then
      compared=$((compared + 1))
    else
      failed=1
    fi
  done
  echo "$compared streams byte-identical under Wine"
  [ "$compared" -eq 15 ] || failed=1
fi
wineserver -w || true

[ "$failed" -eq 0 ] || { echo "FAIL: Windows DLL stage" >&2; exit 1; }
echo "Windows DLL stage passed"
