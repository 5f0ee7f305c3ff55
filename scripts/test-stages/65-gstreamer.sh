#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# GStreamer stage: the plugin of the gcc build found by gst-inspect-1.0 from
# the build tree with its own rank, the element's pipeline tests (also part
# of the CTest suite), and two pipelines under valgrind memcheck.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib.sh"
"$root/scripts/install-deps"
ensure_packages valgrind

out=${RO3DIZOREV_TEST_BUILD_DIR:-$root/build/test}/gstreamer
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc \
  -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build "$out" -j "$(jobs)" --target gstro3dizorev gstreamer_element_test ro3dizorev_tool

export GST_PLUGIN_PATH="$out/gstreamer"
export GST_REGISTRY="$out/gst-registry.bin"
unset GST_PLUGIN_FEATURE_RANK
rm -f "$GST_REGISTRY"

echo "gstreamer: gst-inspect-1.0 ro3dizorevdec"
inspect=$(gst-inspect-1.0 ro3dizorevdec)
grep -q "marginal (64)" <<<"$inspect" || { echo "ro3dizorevdec is not registered with rank marginal"; exit 1; }
grep -q "$out/gstreamer/libgstro3dizorev.so" <<<"$inspect" || { echo "the plugin was not loaded from the build tree"; exit 1; }
grep -q "muted-frames" <<<"$inspect" || { echo "no muted-frames property"; exit 1; }

echo "gstreamer: the installed plugin finds the installed library"
rm -rf "$out/installed"
cmake --install "$out" --prefix "$out/installed" >/dev/null
plugin_dir=$(find "$out/installed" -type d -name gstreamer-1.0 | head -n 1)
# The output is captured first: grep -q in a pipe exits at its first match,
# and gst-inspect-1.0's next write would then die of SIGPIPE.
installed_inspect=$(GST_PLUGIN_PATH="$plugin_dir" GST_REGISTRY="$out/gst-registry-installed.bin" \
  gst-inspect-1.0 ro3dizorevdec) || { echo "gst-inspect-1.0 failed on the installed plugin"; exit 1; }
grep -q "Filename *$plugin_dir/libgstro3dizorev.so" <<<"$installed_inspect" ||
  { echo "the installed plugin does not load"; exit 1; }
rm -f "$out/gst-registry-installed.bin"

echo "gstreamer: pipeline tests"
(cd "$out/tests/gstreamer" && ./gstreamer_element_test --gtest_brief=1)

# Pipelines under memcheck: an encoder-made stream with CRC words, some of
# them damaged, so that muted frames are counted and warned about too, and
# one of MPEG-2 at a low sampling frequency. Any memory error and any block
# definitely lost fails the stage (except GLib's load-time blocks).
material=$(mktemp -d)
trap 'rm -rf "$material"' EXIT
tone() {
  python3 - "$1" "$2" <<'PY'
import math, struct, sys
rate = int(sys.argv[2])
with open(sys.argv[1], 'wb') as f:
    for i in range(rate * 2):
        v = int(9000 * math.sin(2 * math.pi * 440 * i / rate))
        f.write(struct.pack('<hh', v, -v))
PY
}
tone "$material/tone.raw" 48000
twolame --quiet -r -s 48000 -N 2 -b 192 -p "$material/tone.raw" "$material/tone.mp2"
tone "$material/lsf.raw" 22050
twolame --quiet -r -s 22050 -N 2 -m j -b 64 "$material/lsf.raw" "$material/lsf.mp2"
python3 - "$material/tone.mp2" <<'PY'
import sys
p = sys.argv[1]
d = bytearray(open(p, 'rb').read())
for k in (5, 30, 60):
    d[k * 576 + 7] ^= 0x5A
open(p, 'wb').write(d)
PY
# GLib allocates blocks at load time that it never frees.
cat >"$material/glib.supp" <<'SUPP'
{
   glib-load-time
   Memcheck:Leak
   match-leak-kinds: definite
   ...
   fun:_dl_init
}
SUPP
for stream in tone lsf; do
  echo "gstreamer: valgrind memcheck on filesrc ! mpegaudioparse ! ro3dizorevdec ! filesink ($stream.mp2)"
  G_SLICE=always-malloc valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite \
    --suppressions="$material/glib.supp" \
    gst-launch-1.0 -q filesrc location="$material/$stream.mp2" ! mpegaudioparse ! ro3dizorevdec ! \
    filesink location="$material/$stream.pcm"
  "$out/tools/ro3dizorev" decode -f raw "$material/$stream.mp2" -o "$material/$stream.tool.pcm" 2>/dev/null
  cmp "$material/$stream.pcm" "$material/$stream.tool.pcm"
done
echo "gstreamer: stage passed"
