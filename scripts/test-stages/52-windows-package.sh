#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Windows packages: runs scripts/package-windows on the build trees of
# the DLL stage and checks each zip: its file list, the DLL's image (exports,
# imports, version strings), the import libraries' symbols, the program's
# architecture and imports, the module definition and the header as in the
# tree, the README of its architecture, SHA256SUMS; and that a second run
# gives the same bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib.sh"
ensure_packages python3 unzip llvm binutils-mingw-w64-i686 binutils-mingw-w64-x86-64

test_build=${RO3DIZOREV_TEST_BUILD_DIR:-$root/build/test}
build=$test_build/windows-dll/build
out=$test_build/windows-package
rm -rf "$out"
mkdir -p "$out"

set +e
"$root/scripts/package-windows" --build-dir "$build" --out "$out/dist" >"$out/package.log" 2>&1
status=$?
set -e
if [ "$status" -eq 3 ]; then
  tail -n 1 "$out/package.log"
  echo "Windows package stage skipped"
  exit 0
elif [ "$status" -ne 0 ]; then
  tail -n 40 "$out/package.log" >&2
  echo "FAIL: scripts/package-windows exited with $status" >&2
  exit 1
fi
lap
echo "-- packages made ($took)"

version=$(sed -n 's/^project(ro3dizorev VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
(cd "$out/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the zips"
[ "$(awk '{ print $2 }' "$out/dist/SHA256SUMS" | tr '\n' ' ')" = \
  "ro3dizorev-$version-win32.zip ro3dizorev-$version-win64.zip " ] || fail "SHA256SUMS names other files"

expected="README-windows.txt
ro3dizorev.dll
ro3dizorev.exe
ro3dizorev.lib
libro3dizorev.dll.a
ro3dizorev.def
include/ro3dizorev.h"
for licence in LICENSE LICENSE.txt LICENSE.md LICENCE LICENCE.txt COPYING COPYING.txt; do
  if [ -f "$root/$licence" ]; then
    expected+=$'\n'$licence
    break
  fi
done

for arch in win32 win64; do
  zip=$out/dist/ro3dizorev-$version-$arch.zip
  unpacked=$out/$arch
  [ -f "$zip" ] || { fail "no $zip"; continue; }
  listing=$(unzip -Z1 "$zip")
  [ "$listing" = "$expected" ] || fail "$(basename "$zip") holds
$listing"
  unzip -q -o "$zip" -d "$unpacked"
  if [ "$arch" = win32 ]; then triplet=i686-w64-mingw32 format=pei-i386; else triplet=x86_64-w64-mingw32 format=pei-x86-64; fi

  bash "$root/tests/windows/check_dll_image.sh" "$unpacked/ro3dizorev.dll" "$arch" >/dev/null || failed=1
  for lib in libro3dizorev.dll.a ro3dizorev.lib; do
    bash "$root/tests/windows/check_import_library.sh" "$unpacked/$lib" "$arch" >/dev/null || failed=1
  done
  "$triplet-objdump" -f "$unpacked/ro3dizorev.exe" | grep -q "file format $format\$" ||
    fail "$arch: ro3dizorev.exe is not a $format image"
  exe_imports=$("$triplet-objdump" -p "$unpacked/ro3dizorev.exe" | sed -n 's/^[ \t]*DLL Name: //p')
  grep -qx ro3dizorev.dll <<<"$exe_imports" || fail "$arch: ro3dizorev.exe does not import ro3dizorev.dll"
  cmp -s "$unpacked/ro3dizorev.def" "$root/exports/ro3dizorev.def" || fail "$arch: ro3dizorev.def differs from the tree's"
  cmp -s "$unpacked/include/ro3dizorev.h" "$root/include/ro3dizorev.h" || fail "$arch: the header differs from the tree's"
  bits=${arch#win}
  head -n 1 "$unpacked/README-windows.txt" | grep -qx "ro3dizorev $version for $bits-bit Windows ($arch)" ||
    fail "$arch: README-windows.txt is not the $bits-bit one"
  echo "$(basename "$zip"): $(wc -l <<<"$listing") files; DLL exports 2-9 and 11-13, imports" \
    "$("$triplet-objdump" -p "$unpacked/ro3dizorev.dll" | sed -n 's/^[ \t]*DLL Name: //p' | paste -sd ' ');" \
    "ro3dizorev.exe imports $(paste -sd ' ' <<<"$exe_imports")"
done
lap
echo "-- contents checked ($took)"

# Again from the same trees: nothing is built, the zips are made anew.
"$root/scripts/package-windows" --build-dir "$build" --out "$out/dist-again" >"$out/package-again.log" 2>&1 ||
  { tail -n 20 "$out/package-again.log" >&2; fail "the second run of scripts/package-windows failed"; }
cmp -s "$out/dist/SHA256SUMS" "$out/dist-again/SHA256SUMS" || fail "a second run gives other zips"
lap
echo "-- a second run gives the same zips ($took)"

[ "$failed" -eq 0 ] || { echo "FAIL: Windows package stage" >&2; exit 1; }
echo "Windows package stage passed"
