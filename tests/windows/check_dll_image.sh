#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks the image of ro3dizorev.dll: its export table holds exactly the
# eleven entry points, by name, at ordinals 2 to 9 and 11 to 13; it imports system DLLs
# only (the C++ and gcc runtimes are linked in); its version resource carries
# the description and the file name. The 64-bit DLL must also be free of
# aligned 32-byte moves to and from the stack, which would fault there.
#   check_dll_image.sh DLL [win32|win64]      (default win32)
set -euo pipefail
dll=$1
arch=${2:-win32}
case "$arch" in
  win32) triplet=i686-w64-mingw32 format=pei-i386 ;;
  win64) triplet=x86_64-w64-mingw32 format=pei-x86-64 ;;
  *) echo "check_dll_image.sh: architecture win32 or win64, not '$arch'" >&2; exit 2 ;;
esac
objdump=$triplet-objdump
strings=$triplet-strings
failed=0
fail() {
  echo "FAIL: $dll: $*" >&2
  failed=1
}

"$objdump" -f "$dll" | grep -q "file format $format\$" || fail "not a $format image"
headers=$("$objdump" -p "$dll")

# "ORDINAL NAME" for every exported name, and the ordinals that have an address.
named=$(awk '
  /^Ordinal Base/ { base = $3 }
  /^\[Ordinal\/Name Pointer\] Table/ { in_names = 1; next }
  in_names && /^[ \t]*$/ { in_names = 0 }
  in_names && match($0, /\[ *[0-9]+\]/) {
    index_ = substr($0, RSTART + 1, RLENGTH - 2) + 0
    print index_ + base, $NF
  }' <<<"$headers" | sort -n)
addressed=$(awk '
  /^Export Address Table -- Ordinal Base/ { in_table = 1; next }
  in_table && /^[ \t]*$/ { in_table = 0 }
  in_table && match($0, /\+base\[ *[0-9]+\]/) { print substr($0, RSTART + 6, RLENGTH - 7) + 0 }' <<<"$headers" |
  tr '\n' ' ')

expected_named="2 open_VADIdu_Audio_stream
3 new_audio_decoder
4 free_audio_decoder
5 init_audio_decoder
6 get_audio_samples
7 get_audio_state
8 get_audio_header
9 reset_audio_decoder
11 open_VADIdu_Audio_stream_ex
12 get_audio_statistics
13 enable_audio_lsf"
[ "$named" = "$expected_named" ] || fail "exported names and ordinals are
$named"
[ "$addressed" = "2 3 4 5 6 7 8 9 11 12 13 " ] || fail "ordinals with an address: $addressed"

imports=$(sed -n 's/^[ \t]*DLL Name: //p' <<<"$headers")
[ -n "$imports" ] || fail "no imports found"
while read -r name; do
  case "${name,,}" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
    *) fail "imports $name, which is not a system DLL" ;;
  esac
done <<<"$imports"

resource_strings=$("$strings" -e l "$dll")
for text in "MPEG Audio Decoder" "ro3dizorev.dll"; do
  grep -qxF "$text" <<<"$resource_strings" || fail "no \"$text\" in the version resource"
done

if [ "$arch" = win64 ]; then
  aligned=$("$objdump" -d "$dll" | grep -E '\svmov(aps|apd|dqa|dqa32|dqa64)\s.*%[yz]mm.*\(%r[sb]p\)|\svmov(aps|apd|dqa|dqa32|dqa64)\s.*\(%r[sb]p\).*%[yz]mm' || true)
  [ -z "$aligned" ] || fail "aligned vector moves on the stack:
$(head -5 <<<"$aligned")"
fi

[ "$failed" -eq 0 ] || exit 1
echo "$dll: $format, exports 2-9 and 11-13 by name, imports $(paste -sd ' ' <<<"$imports")"
