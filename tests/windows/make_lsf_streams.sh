#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Makes the MPEG-2 Layer II streams at low sampling frequencies (LSF) that
# the Windows stages decode (tests/windows/host_decode.c knows them by
# name): twolame encodes 3 s of a generated signal (signal_wav.py) into
# DIR/NAME.mp2 for each line below. Needs twolame and python3.
#   make_lsf_streams.sh DIR
# (Layer I LSF frames: no encoder writes them; the library's tests cover
# them with a bit writer.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:?make_lsf_streams.sh: the output folder}

# NAME RATE CHANNELS TWOLAME-OPTIONS
streams="lsf-16000-m-32 16000 1 -m m -b 32
lsf-22050-j-64-crc 22050 2 -m j -b 64 -p
lsf-24000-s-96 24000 2 -m s -b 96
lsf-22050-d-80-pad 22050 2 -m d -b 80 -d"

rm -rf "$dir"
mkdir -p "$dir"
while read -r name rate channels options; do
  python3 "$here/signal_wav.py" "$dir/$name.wav" "$rate" "$channels" 3
  # shellcheck disable=SC2086 # the encoder's options
  twolame --quiet $options "$dir/$name.wav" "$dir/$name.mp2"
  rm -f "$dir/$name.wav"
done <<<"$streams"
