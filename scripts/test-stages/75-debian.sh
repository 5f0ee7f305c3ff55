#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Debian packages: scripts/build-deb makes them from the working tree (no
# lintian error or warning), apt-get installs them on this machine, the
# installed pieces are checked from their system paths, and the packages go
# again with whatever apt pulled in for them, leaving dpkg's database as it
# was. The reference is a Release build of the same tree:
#   - /usr/bin/ro3dizorev decodes the sample, every conformance stream and
#     the sample in Matroska (libavformat, loaded at run time) to its raw PCM
#     byte for byte, and the sample to the same WAV (libsndfile);
#   - examples/host.c built with `pkg-config --cflags --libs ro3dizorev` and
#     with find_package(ro3dizorev) runs on the system library and writes
#     the Release host's PCM for the same streams;
#   - gst-inspect-1.0 finds ro3dizorevdec in the system plugin folder, with
#     no GST_PLUGIN_PATH, and a pipeline through it gives the tool's PCM;
#   - /usr/bin/python3 imports ro3dizorev from /usr/lib/python3/dist-packages,
#     its read() of every stream gives the tool's PCM and its info() what
#     the tool's info --json says.
# Anything of the project already on the machine's search paths (an
# earlier install under /usr/local, a package left installed) would stand
# in for the packages or be removed with them: the stage then fails before
# installing, naming it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib.sh"
"$root/scripts/install-deps"  # the Release build, ffmpeg, gst-inspect-1.0 and mpegaudioparse among it

out=${RO3DIZOREV_TEST_BUILD_DIR:-$root/build/test}/debian
conformance=${RO3DIZOREV_CONFORMANCE_DIR:-$root/../shared/conformance}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=/usr/lib/$multiarch
packages=(libro3dizorev1 libro3dizorev-dev ro3dizorev gstreamer1.0-ro3dizorev python3-ro3dizorev)
rm -rf "$out"
mkdir -p "$out"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Only the system's own paths: nothing from the environment points elsewhere.
unset LD_LIBRARY_PATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH GST_PLUGIN_PATH GST_PLUGIN_PATH_1_0 \
  GST_PLUGIN_SYSTEM_PATH GST_PLUGIN_SYSTEM_PATH_1_0 GST_PLUGIN_FEATURE_RANK
export GST_REGISTRY=$out/gst-registry.bin

echo "-- nothing of the project installed before"
present=""
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  case $status in "" | un*) ;; *) present+=" package $p ($status)" ;; esac
done
found=$(find /usr/local /usr/bin /usr/include /usr/lib /usr/share/man/man1 "$HOME/.local/share/gstreamer-1.0" \
  \( -name 'ro3dizorev*' -o -name 'libro3dizorev*' -o -name 'libgstro3dizorev*' \) -print 2>/dev/null | sort) || true
[ -z "$found" ] || present+=" $(echo "$found" | paste -sd ' ')"
if ldconfig -p | grep libro3dizorev >/dev/null; then
  present+=" libro3dizorev in the dynamic loader's cache"
fi
if [ -n "$present" ]; then
  echo "FAIL: already on this machine, where the packages would go or be shadowed:$present" >&2
  echo "FAIL: Debian package stage (remove those first)" >&2
  exit 1
fi

echo "-- packages"
"$root/scripts/build-deb" --worktree --out "$out/dist"
lap
echo "(built and checked in $took)"

echo "-- Release build of the same tree (the reference)"
reference=$out/release
cmake -S "$root" -B "$reference" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRO3DIZOREV_BUILD_TESTS=OFF \
  -DRO3DIZOREV_GSTREAMER=OFF >"$out/release.log" 2>&1 &&
  cmake --build "$reference" -j "$(jobs)" --target ro3dizorev_tool ro3dizorev_host_example >>"$out/release.log" 2>&1 ||
  { tail -n 40 "$out/release.log" >&2; echo "FAIL: the Release build failed" >&2; exit 1; }
streams=("$root/examples/tone.mp2")
if [ -d "$conformance" ]; then
  streams+=("$conformance"/*.bit)
else
  echo "conformance streams not found in $conformance: the sample alone is compared"
fi
mkdir -p "$out/material"
ffmpeg -loglevel error -i "$root/examples/tone.mp2" -c copy "$out/material/tone.mkv"
mkdir -p "$out/reference"
for s in "${streams[@]}" "$out/material/tone.mkv"; do
  name=$(basename "$s")
  "$reference/tools/ro3dizorev" decode -q -f raw "$s" -o "$out/reference/$name.raw"
  case $name in *.mkv) ;; *) "$reference/examples/ro3dizorev-host" "$s" "$out/reference/$name.host.raw" 2>/dev/null ;; esac
done
"$reference/tools/ro3dizorev" decode -q "$root/examples/tone.mp2" -o "$out/reference/tone.mp2.wav"
# Empty references would equal empty output.
for f in "$out"/reference/*; do
  [ -s "$f" ] || { echo "FAIL: the Release build wrote no PCM to $f" >&2; exit 1; }
done
lap
echo "(${#streams[@]} streams and a Matroska file decoded in $took)"

# From here on the packages may be installed: whatever ends the stage
# removes them and what came with them.
dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' | sort >"$out/dpkg-before.txt"
installed=0
remove_packages() {
  [ "$installed" -eq 1 ] || return 0
  installed=0
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' | sort >"$out/dpkg-installed.txt"
  local added
  added=$(comm -13 <(awk '{ print $2 }' "$out/dpkg-before.txt" | sort -u) \
    <(awk '{ print $2 }' "$out/dpkg-installed.txt" | sort -u))
  if [ -n "$added" ]; then
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq $added >"$out/purge.log" 2>&1 ||
      { cat "$out/purge.log" >&2; fail "apt-get purge failed"; }
  fi
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' | sort >"$out/dpkg-after.txt"
  if ! diff "$out/dpkg-before.txt" "$out/dpkg-after.txt" >"$out/dpkg.diff"; then
    cat "$out/dpkg.diff" >&2
    fail "dpkg's database is not as it was before the packages were installed"
  fi
  echo "purged: $(paste -sd ' ' <<<"$added")"
}
trap 'remove_packages' EXIT

echo "-- install"
installed=1
debs=()
for p in "${packages[@]}"; do
  debs+=("$(ls "$out/dist/${p}_"*.deb)")
done
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${debs[@]}" >"$out/install.log" 2>&1 ||
  { cat "$out/install.log" >&2; echo "FAIL: apt-get install of the packages failed" >&2; exit 1; }
changed=$(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' | sort |
  comm -23 "$out/dpkg-before.txt" - || true)
[ -z "$changed" ] || fail "installing the packages changed or removed packages already installed: $changed"
lap
echo "installed: ${packages[*]} ($took)"

echo "-- the tool"
tool=$(command -v ro3dizorev || true)
[ "$tool" = /usr/bin/ro3dizorev ] || fail "ro3dizorev on the PATH is '$tool', not /usr/bin/ro3dizorev"
# The file a path leads to, for paths the loader and GStreamer give by
# another name (/lib is /usr/lib on Debian 12).
system_file() {
  readlink -f "$1"
}
library=$(system_file "$libdir/libro3dizorev.so.1")
loads() {  # BINARY: the file of libro3dizorev.so.1 the dynamic loader gives it
  local path
  path=$(ldd "$1" | awk '$1 == "libro3dizorev.so.1" { print $3 }')
  [ -z "$path" ] || system_file "$path"
}
[ "$(loads /usr/bin/ro3dizorev)" = "$library" ] ||
  fail "/usr/bin/ro3dizorev loads '$(loads /usr/bin/ro3dizorev)', not $library"
[ "$(ro3dizorev --version)" = "ro3dizorev $(dpkg-query -W -f='${Version}' ro3dizorev)" ] ||
  fail "ro3dizorev --version says '$(ro3dizorev --version)'"
[ -f /usr/share/man/man1/ro3dizorev.1.gz ] || fail "no man page /usr/share/man/man1/ro3dizorev.1.gz"
mkdir -p "$out/installed"
identical=0
for s in "${streams[@]}" "$out/material/tone.mkv"; do
  name=$(basename "$s")
  if ! ro3dizorev decode -q -f raw "$s" -o "$out/installed/$name.raw"; then
    fail "ro3dizorev decode $name failed"
  elif ! cmp -s "$out/reference/$name.raw" "$out/installed/$name.raw"; then
    fail "$name: the installed tool's PCM differs from the Release build's"
  else
    identical=$((identical + 1))
  fi
done
ro3dizorev decode -q "$root/examples/tone.mp2" -o "$out/installed/tone.mp2.wav" &&
  cmp -s "$out/reference/tone.mp2.wav" "$out/installed/tone.mp2.wav" ||
  fail "the installed tool's WAV of the sample differs from the Release build's"
lap
echo "$identical of $((${#streams[@]} + 1)) raw decodes (the Matroska file among them) and the sample's WAV" \
  "byte-identical to the Release build's ($took)"

echo "-- the development files"
host_compare() {  # HOST LABEL: runs HOST on every stream against the Release host's PCM
  local host=$1 label=$2 s name same=0
  [ "$(loads "$host")" = "$library" ] || fail "$label: the host loads '$(loads "$host")', not $library"
  for s in "${streams[@]}"; do
    name=$(basename "$s")
    if "$host" "$s" "$out/installed/$name.$label.raw" 2>/dev/null &&
      cmp -s "$out/reference/$name.host.raw" "$out/installed/$name.$label.raw"; then
      same=$((same + 1))
    else
      fail "$label: the host's PCM of $name differs from the Release host's"
    fi
  done
  echo "$label: $same of ${#streams[@]} streams byte-identical to the Release host's"
}
[ "$(pkg-config --modversion ro3dizorev)" = "$(dpkg-query -W -f='${Version}' libro3dizorev-dev)" ] ||
  fail "pkg-config --modversion ro3dizorev says '$(pkg-config --modversion ro3dizorev)'"
# The header and the library lie in the system's own folders: no -I, no -L.
pc_flags=$(pkg-config --cflags --libs ro3dizorev | xargs)
[ "$pc_flags" = "-lro3dizorev" ] || fail "pkg-config --cflags --libs ro3dizorev says '$pc_flags', not -lro3dizorev"
mkdir -p "$out/pkg-config"
# shellcheck disable=SC2046
if cc -std=c99 -Wall -Wextra -Werror "$root/examples/host.c" $(pkg-config --cflags --libs ro3dizorev) \
  -o "$out/pkg-config/host" 2>"$out/pkg-config/build.log"; then
  host_compare "$out/pkg-config/host" pkg-config
else
  cat "$out/pkg-config/build.log" >&2
  fail "examples/host.c does not build with pkg-config --cflags --libs ro3dizorev ($(pkg-config --cflags --libs ro3dizorev))"
fi
mkdir -p "$out/cmake/project"
cat >"$out/cmake/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(installed_host C)
find_package(ro3dizorev 1.0 REQUIRED)
add_executable(host ${HOST_SOURCE})
target_link_libraries(host PRIVATE ro3dizorev::ro3dizorev)
CMAKE
if cmake -S "$out/cmake/project" -B "$out/cmake/build" -G Ninja -DHOST_SOURCE="$root/examples/host.c" \
  >"$out/cmake/build.log" 2>&1 && cmake --build "$out/cmake/build" >>"$out/cmake/build.log" 2>&1; then
  found_at=$(sed -n 's/^ro3dizorev_DIR:PATH=//p' "$out/cmake/build/CMakeCache.txt")
  [ "$found_at" = "$libdir/cmake/ro3dizorev" ] || fail "find_package(ro3dizorev) found it in '$found_at'"
  host_compare "$out/cmake/build/host" cmake
else
  cat "$out/cmake/build.log" >&2
  fail "examples/host.c does not build with find_package(ro3dizorev)"
fi
lap
echo "($took)"

echo "-- the GStreamer element"
rm -f "$GST_REGISTRY"
if inspect=$(gst-inspect-1.0 ro3dizorevdec 2>&1); then
  plugin=$(sed -n 's/^ *Filename *//p' <<<"$inspect")
  [ -n "$plugin" ] && [ "$(system_file "$plugin")" = "$(system_file "$libdir/gstreamer-1.0/libgstro3dizorev.so")" ] ||
    fail "gst-inspect-1.0 ro3dizorevdec: loaded from '$plugin', not from $libdir/gstreamer-1.0"
  grep -Eq "^ *Version +$(dpkg-query -W -f='${Version}' gstreamer1.0-ro3dizorev)\$" <<<"$inspect" ||
    fail "gst-inspect-1.0 ro3dizorevdec: $(grep -E '^ *Version' <<<"$inspect")"
else
  echo "$inspect" >&2
  fail "gst-inspect-1.0 does not find ro3dizorevdec"
fi
gst-launch-1.0 -q filesrc location="$root/examples/tone.mp2" ! mpegaudioparse ! ro3dizorevdec ! \
  filesink location="$out/installed/tone.mp2.gst.raw" >"$out/gst-launch.log" 2>&1 &&
  cmp -s "$out/reference/tone.mp2.raw" "$out/installed/tone.mp2.gst.raw" ||
  { cat "$out/gst-launch.log" >&2; fail "the pipeline through the installed element does not give the tool's PCM"; }
rm -f "$GST_REGISTRY"
lap
echo "ro3dizorevdec from $libdir/gstreamer-1.0, the sample's PCM through mpegaudioparse byte-identical ($took)"

echo "-- the Python module"
# Debian's interpreter in isolated mode: no PYTHONPATH, no user site, not
# the current folder; a pyenv python3 first on the PATH sees no Debian
# package.
python=(/usr/bin/python3 -I)
mkdir -p "$out/python"
if where=$("${python[@]}" -c 'import ro3dizorev, importlib.metadata as m; print(ro3dizorev.__file__, m.version("ro3dizorev"))' 2>&1); then
  [ "$where" = "/usr/lib/python3/dist-packages/ro3dizorev/__init__.py $(dpkg-query -W -f='${Version}' python3-ro3dizorev)" ] ||
    fail "import ro3dizorev: '$where'"
  # Every stream as the Release tool's raw PCM, and info() as the installed
  # tool's info --json.
  if compared=$("${python[@]}" - "$out/reference" "${streams[@]}" "$out/material/tone.mkv" <<'PY' 2>&1
import json, os, subprocess, sys
import ro3dizorev
reference, streams = sys.argv[1], sys.argv[2:]
same = 0
for s in streams:
    name = os.path.basename(s)
    data, rate = ro3dizorev.read(s)
    with open(os.path.join(reference, name + ".raw"), "rb") as f:
        if data.tobytes() != f.read():
            sys.exit(f"{name}: read() differs from the Release tool's PCM")
    tool = json.loads(subprocess.run(["/usr/bin/ro3dizorev", "info", "--json", s], check=True,
                                     capture_output=True, text=True).stdout)
    module = [dict(st) for st in ro3dizorev.info(s)]
    if [st.pop("container") for st in module] != [tool["container"]] * len(tool["streams"]) or \
            module != tool["streams"]:
        sys.exit(f"{name}: info() says otherwise than ro3dizorev info --json")
    same += 1
print(f"{same} of {len(streams)}")
PY
  ); then
    echo "read() gives the Release tool's PCM and info() what info --json says on $compared inputs"
  else
    fail "the installed module: $compared"
  fi
else
  fail "/usr/bin/python3 cannot import ro3dizorev: $where"
fi
lap
echo "ro3dizorev from /usr/lib/python3/dist-packages with /usr/bin/python3 ($took)"

echo "-- remove"
remove_packages
trap - EXIT
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  case $status in "" | un*) ;; *) fail "$p is still known to dpkg ($status)" ;; esac
done
[ ! -e /usr/bin/ro3dizorev ] && [ ! -e "$libdir/libro3dizorev.so.1" ] &&
  [ ! -e "$libdir/gstreamer-1.0/libgstro3dizorev.so" ] && [ ! -e /usr/lib/python3/dist-packages/ro3dizorev ] ||
  fail "files of the packages are left"
lap
echo "($took)"

[ "$failed" -eq 0 ] || { echo "FAIL: Debian package stage" >&2; exit 1; }
echo "Debian package stage passed"
