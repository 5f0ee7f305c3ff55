#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks an import library of ro3dizorev.dll (libro3dizorev.dll.a or
# ro3dizorev.lib): it is made for the architecture's machine and defines,
# for each of the eleven entry points, the import pointer __imp_NAME and the
# call thunk NAME, with the leading underscore of cdecl names on 32-bit x86
# (__imp__NAME, _NAME). Given a program linked through it, also checks that
# the program imports the eleven undecorated names from ro3dizorev.dll and
# nothing else from it.
#   check_import_library.sh LIBRARY win32|win64 [LINKED_EXE]
set -euo pipefail
library=$1
arch=$2
exe=${3:-}
case "$arch" in
  win32) prefix=_ machine="Arch: i386" objdump=i686-w64-mingw32-objdump ;;
  win64) prefix="" machine="Arch: x86_64" objdump=x86_64-w64-mingw32-objdump ;;
  *) echo "check_import_library.sh: architecture win32 or win64, not '$arch'" >&2; exit 2 ;;
esac
readobj=$(command -v llvm-readobj || command -v llvm-readobj-14)
nm=$(command -v llvm-nm || command -v llvm-nm-14)
names="enable_audio_lsf free_audio_decoder get_audio_header get_audio_samples get_audio_state get_audio_statistics
init_audio_decoder new_audio_decoder open_VADIdu_Audio_stream open_VADIdu_Audio_stream_ex reset_audio_decoder"
failed=0
fail() {
  echo "FAIL: $library: $*" >&2
  failed=1
}

machines=$("$readobj" "$library" | sed -n 's/^\(Arch: .*\)/\1/p' | sort -u)
[ "$machines" = "$machine" ] || fail "made for $(tr '\n' ' ' <<<"$machines"), not $machine"

symbols=$("$nm" --defined-only -j "$library" | sort -u)
for name in $names; do
  for symbol in "__imp_$prefix$name" "$prefix$name"; do
    grep -qxF "$symbol" <<<"$symbols" || fail "no symbol $symbol"
  done
done
# No other entry point: every import pointer is one of the eleven.
extra=$(grep '^__imp_' <<<"$symbols" | sed "s/^__imp_$prefix//" | grep -vxF -f <(tr ' ' '\n' <<<"$names" | grep .) || true)
[ -z "$extra" ] || fail "further import pointers: $(tr '\n' ' ' <<<"$extra")"

if [ -n "$exe" ]; then
  # The hint/name entries under "DLL Name: ro3dizorev.dll" in the import tables.
  imported=$("$objdump" -p "$exe" | awk '
    /^[ \t]*DLL Name:/ { in_dll = ($3 == "ro3dizorev.dll"); next }
    in_dll && /^[ \t]*$/ { in_dll = 0 }
    in_dll && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }' | sort | tr '\n' ' ')
  [ "$imported" = "$(tr '\n' ' ' <<<"$names" | tr -s ' ' | sed 's/ *$/ /')" ] ||
    fail "$exe imports from ro3dizorev.dll: $imported"
fi

[ "$failed" -eq 0 ] || exit 1
echo "$(basename "$library"): $machine, eleven entry points (__imp_${prefix}get_audio_samples, ${prefix}get_audio_samples, ...)${exe:+; the linked program imports them by name}"
