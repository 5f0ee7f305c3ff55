#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# ro3dizorev.exe for 32- and 64-bit Windows: cross-builds ro3dizorev.dll and
# the command-line decoder for each, checks that the exe imports nothing but
# system DLLs and ro3dizorev.dll, and runs it under Wine beside the Linux
# tool: on the conformance streams, on the same streams in every container
# the tool reads and on MPEG-2 Layer II streams at low sampling frequencies
# made by twolame (tests/windows/make_lsf_streams.sh), raw PCM and WAV files
# must be byte-identical, info --json identical, exit status and messages
# the same. Then standard input and output through pipes, non-ASCII file
# names, an existing output replaced, error paths that leave no file
# behind, FLAC or AIFF asked for where no libsndfile-1.dll is to be found,
# and decoding on several threads.
set -euo pipefail
started=$(date +%s)
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib.sh"

add_i386_architecture
ensure_packages ca-certificates cmake ninja-build g++ pkg-config libsndfile1-dev \
  g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine32:i386 wine64 \
  twolame python3

out=${RO3DIZOREV_TEST_BUILD_DIR:-$root/build/test}/windows-exe
conformance=${RO3DIZOREV_CONFORMANCE_DIR:-$root/../shared/conformance}
n=$(jobs)
mkdir -p "$out"
if ! ls "$conformance"/*.bit >/dev/null 2>&1; then
  echo "conformance streams not found in $conformance: Windows exe stage skipped"
  exit 0
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8

echo "-- Linux tool and container files"
# Without libavformat, as the Windows tool is built: both refuse Matroska,
# MP4 and AVI files by name, in the same words.
cmake -S "$root" -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRO3DIZOREV_LIBAVFORMAT=OFF >/dev/null
cmake --build "$out/linux" -j "$n" --target ro3dizorev_tool >/dev/null
linux_tool=$out/linux/tools/ro3dizorev
g++ -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -I"$root/tests" "$root/tests/tool/container_files.cpp" \
  "$root/tests/support/stream_muxers.cpp" "$root/tests/support/tag_builders.cpp" -o "$out/container_files"
rm -rf "$out/files"
mkdir -p "$out/files"
cp "$conformance"/*.bit "$out/files/"
"$out/container_files" "$conformance" "$out/files" >/dev/null
bash "$root/tests/windows/make_lsf_streams.sh" "$out/lsf"
cp "$out"/lsf/*.mp2 "$out/files/"
names=$(cd "$out/files" && LC_ALL=C ls)
echo "$(wc -l <<<"$names") input files, $(find "$out/lsf" -name '*.mp2' | wc -l) of them LSF streams made by twolame"

# run_file NAME TOOL...: in the current folder, every run of the tool on
# ../files/NAME, its messages and exit status in NAME.log. Where
# RETRY_LOG names a file, a run that fails without a message (Wine, rarely,
# under load; the tool itself always says why it fails) is made once more
# and noted there.
run_file() {
  set +e
  local name=$1
  shift
  # attempt STDOUT ARGS...
  attempt() {
    local to=$1 status
    shift
    "$@" >"$to" 2>"$name.err"
    status=$?
    if [ "$status" -ne 0 ] && [ ! -s "$name.err" ] && [ -n "${RETRY_LOG:-}" ]; then
      echo "status $status without a message, made again: ${*: -5}" >>"$RETRY_LOG"
      "$@" >"$to" 2>"$name.err"
      status=$?
    fi
    tr -d '\r' <"$name.err"
    rm -f "$name.err"
    echo "status $status"
  }
  {
    echo "== raw"
    attempt /dev/null "$@" decode "../files/$name" -f raw -o "$name.raw"
    echo "== wav"
    attempt /dev/null "$@" decode "../files/$name" -o "$name.wav"
    echo "== info"
    attempt "$name.json" "$@" info --json "../files/$name"
    case $name in
    *.program2.* | *.transport2.*)
      echo "== second stream"
      attempt /dev/null "$@" decode -q -s 1 "../files/$name" -f raw -o "$name.1.raw"
      ;;
    esac
  } >"$name.log"
}

# run_special TOOL...: in the current folder, the runs through pipes, with
# non-ASCII names and into error paths; what they print and leave in
# special.log, their output files beside it. Inputs go through cat to be
# pipes, not files.
# shellcheck disable=SC2002
run_special() {
  set +e
  {
    echo "== pipe, raw"
    cat ../files/l2-fl10.bit | "$@" decode - -o - -f raw >pipe.raw
    echo "status $?"
    echo "== pipe, WAV"
    cat ../files/l1-fl4.bit | "$@" decode - -o - >pipe.wav
    echo "status $?"
    echo "== pipe, info of a program stream"
    cat ../files/l2-fl12.program2.mpg | "$@" info --json - >pipe.json
    echo "status $?"
    echo "== pipe, a transport stream's stream by language"
    cat ../files/l2-fl11.transport2.ts | "$@" decode -q -s lang:eng - -o - -f raw >pipe-eng.raw
    echo "status $?"
    echo "== standard output closed early"
    "$@" decode ../files/l2-fl10.bit -o - -f raw 2>closed.txt | head -c 100 >/dev/null
    echo "status ${PIPESTATUS[0]}"
    tr -d '\r' <closed.txt
    rm -f closed.txt
    echo "== standard input from a file"
    "$@" decode - -f raw -o - <../files/l1-fl1.bit >redirected.raw
    echo "status $?"
    echo "== non-ASCII names"
    cp ../files/l2-fl13.bit "décodé €.mp2"
    "$@" decode -q "décodé €.mp2"
    echo "status $?"
    "$@" decode -q "décodé €.mp2" -o "sortie ü€.raw"
    echo "status $?"
    "$@" info "décodé €.mp2" >unicode-info.txt
    echo "status $?"
    echo "== an existing output replaced"
    printf 'old contents' >replaced.wav
    "$@" decode -q ../files/l1-fl2.bit -o replaced.wav
    echo "status $?"
    echo "== errors"
    mkdir -p adir
    cp ../files/l1-fl3.bit same.mp2
    for args in "decode missing.mp2 -o missing.raw" "info missing.mp2" "decode ../files/refused-layer3.mp3 -o refused.wav" \
      "decode ../files/refused-pcm.wav -o refused.raw" "decode ../files/l2-fl10.bit -o adir" \
      "decode ../files/l2-fl10.bit -o nodir/x.wav" "decode -s 3 ../files/l2-fl10.bit -o nostream.raw" \
      "decode -s lang:fra ../files/l2-fl11.transport2.ts -o nolang.raw" "decode same.mp2 -o same.mp2 -f raw" \
      "decode --bogus x.mp2" "decode -f ogg ../files/l2-fl10.bit" "frobnicate"; do
      echo "-- $args"
      # shellcheck disable=SC2086 # the words of the command line
      "$@" $args 2>&1 >/dev/null
      echo "status $?"
    done
    echo "== files left"
    LC_ALL=C ls -A
  } 2>&1 | tr -d '\r' >special.log
}
export -f run_file run_special

cd "$out"
rm -rf run-linux special-linux
mkdir -p run-linux special-linux
(cd run-linux && xargs -P "$n" -I{} bash -c 'run_file "$@"' _ {} "$linux_tool" <<<"$names")
(cd special-linux && run_special "$linux_tool")

for arch in i686 x86_64; do
  echo "-- $arch: build"
  build=$out/$arch
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch-w64-mingw32.cmake" >/dev/null
  cmake --build "$build" -j "$n" --target ro3dizorev ro3dizorev_tool >/dev/null
  exe=$build/tools/ro3dizorev.exe
  mkdir -p "$out/sndfile-$arch"
  "$arch-w64-mingw32-g++" -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -shared -static -I"$root/tools/output" \
    "$root/tests/tool/sndfile_stand_in.cpp" -o "$out/sndfile-$arch/libsndfile-1.dll"
  [ -f "$build/tools/ro3dizorev.dll" ] || fail "$arch: ro3dizorev.dll is not beside ro3dizorev.exe"
  imports=$("$arch-w64-mingw32-objdump" -p "$exe" | sed -n 's/^[ \t]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
  echo "imports: $imports"
  for dll in $imports; do
    case $dll in
    kernel32.dll | msvcrt.dll | shell32.dll | ro3dizorev.dll) ;;
    *) fail "$arch: ro3dizorev.exe imports $dll" ;;
    esac
  done

  export WINEPREFIX=$build/wine
  if [ "$arch" = i686 ]; then
    wine=(env WINEARCH=win32 wine)
  else
    wine=(/usr/lib/wine/wine64)
  fi
  # The prefix is made by the first run, before the parallel ones.
  "${wine[@]}" "$exe" --version >/dev/null
  keep_wineserver || fail "$arch: no wineserver could be started"
  run=$out/run-$arch
  rm -rf "$run"
  mkdir -p "$run"
  echo "-- $arch: every input under Wine"
  rm -f "$out/retried-$arch.txt"
  (cd "$run" && RETRY_LOG=$out/retried-$arch.txt xargs -P "$n" -I{} bash -c 'run_file "$@"' _ {} "${wine[@]}" "$exe" \
    <<<"$names")
  if [ -s "$out/retried-$arch.txt" ]; then
    cat "$out/retried-$arch.txt"
    [ "$(wc -l <"$out/retried-$arch.txt")" -le 3 ] || fail "$arch: too many runs ended without a message"
  fi
  raw=0 wav=0 json=0 logs=0 second=0 total=0
  while read -r name; do
    total=$((total + 1))
    for kind in raw wav json log 1.raw; do
      l=$out/run-linux/$name.$kind w=$run/$name.$kind
      [ -e "$l" ] || [ -e "$w" ] || continue
      if cmp -s "$l" "$w"; then
        case $kind in
        raw) raw=$((raw + 1)) ;;
        wav) wav=$((wav + 1)) ;;
        json) json=$((json + 1)) ;;
        log) logs=$((logs + 1)) ;;
        1.raw) second=$((second + 1)) ;;
        esac
      else
        fail "$arch: $name.$kind differs from Linux's"
      fi
    done
  done <<<"$names"
  made_raw=$(find "$out/run-linux" -name '*.raw' ! -name '*.1.raw' | wc -l)
  made_wav=$(find "$out/run-linux" -name '*.wav' | wc -l)
  echo "$arch: of $total inputs identical to Linux: $raw raw files (Linux made $made_raw), $wav WAV files" \
    "(Linux made $made_wav), $second second streams, $json info --json texts, $logs sets of exit statuses and messages"
  leftovers=$(cd "$run" && ls -A | grep -v -E '\.(raw|wav|json|log)$' || true)
  [ -z "$leftovers" ] || fail "$arch: files left behind: $leftovers"

  echo "-- $arch: several threads"
  # Parts of a few frames, so that every conformance and LSF stream is cut
  # into many; the PCM must be Linux's one-thread PCM all the same.
  threaded=0
  for f in "$out"/files/*.bit "$out"/files/lsf-*.mp2; do
    name=$(basename "$f")
    [ -e "$out/run-linux/$name.raw" ] || continue
    for attempt in 1 2; do
      status=0
      (cd "$run" && RO3DIZOREV_PART_SAMPLES=4608 "${wine[@]}" "$exe" decode -q --threads 4 "../files/$name" -f raw \
        -o "$name.threads.raw" 2>"$name.threads.err") || status=$?
      # Once more where Wine ended the run without a message, as above.
      [ "$status" -ne 0 ] && [ ! -s "$run/$name.threads.err" ] || break
    done
    [ "$status" -eq 0 ] || fail "$arch: $name on 4 threads: status $status, $(cat "$run/$name.threads.err")"
    cmp -s "$out/run-linux/$name.raw" "$run/$name.threads.raw" || fail "$arch: $name on 4 threads differs from Linux's"
    rm -f "$run/$name.threads.raw" "$run/$name.threads.err"
    threaded=$((threaded + 1))
  done
  echo "$arch: $threaded streams on 4 threads identical to Linux's one-thread PCM"

  echo "-- $arch: pipes, names, errors"
  special=$out/special-$arch
  rm -rf "$special"
  mkdir -p "$special"
  (cd "$special" && run_special "${wine[@]}" "$exe")
  if ! diff "$out/special-linux/special.log" "$special/special.log"; then
    fail "$arch: pipes, names or errors went otherwise than on Linux"
  fi
  for f in pipe.raw pipe.wav pipe.json pipe-eng.raw redirected.raw "décodé €.wav" "sortie ü€.raw" unicode-info.txt \
    replaced.wav; do
    cmp "$out/special-linux/$f" "$special/$f" || fail "$arch: $f differs from Linux's"
  done

  echo "-- $arch: what only Windows does"
  # In a subshell of its own folder; its failures come back in its status.
  (
    cd "$special"
    mkdir -p windows-only
    cd windows-only
    for format in flac aiff; do
      message=$("${wine[@]}" "$exe" decode -q ../../files/l2-fl10.bit -o "out.$format" 2>&1 >/dev/null | tr -d '\r') &&
        status=0 || status=$?
      expected="ro3dizorev: out.$format: cannot write: libsndfile-1.dll, needed for FLAC and AIFF, is neither beside ro3dizorev.exe nor on the PATH"
      [ "$status" -eq 1 ] && [ "$message" = "$expected" ] || fail "$arch: $format without libsndfile: status $status, '$message'"
    done
    printf 'kept' >readonly.raw
    chmod 444 readonly.raw
    message=$("${wine[@]}" "$exe" decode -q ../../files/l2-fl10.bit -o readonly.raw 2>&1 >/dev/null | tr -d '\r') &&
      status=0 || status=$?
    [ "$status" -eq 1 ] && [ "$message" = "ro3dizorev: readonly.raw: cannot write: Permission denied" ] ||
      fail "$arch: read-only output: status $status, '$message'"
    [ "$(cat readonly.raw)" = kept ] || fail "$arch: the read-only output was changed"
    left=$(ls -A | tr '\n' ' ')
    [ "$left" = "readonly.raw " ] || fail "$arch: files left behind: $left"

    # FLAC from libsndfile-1.dll beside the exe, AIFF from one on the PATH:
    # a stand-in of the library that writes a header of its own and the
    # samples through the tool's file functions.
    mkdir -p ../with-dll ../on-path
    cp "$exe" "$build/tools/ro3dizorev.dll" ../with-dll/
    cp "$out/sndfile-$arch/libsndfile-1.dll" ../with-dll/
    cp "$out/sndfile-$arch/libsndfile-1.dll" ../on-path/
    check_stand_in() {  # FILE FORMAT INPUT CHANNELS
      local pcm=$out/run-linux/$3.raw
      [ "$(head -c 8 "$1")" = STANDIN1 ] &&
        [ "$(od -An -tx4 -j8 -N4 "$1" | tr -d ' ')" = "$2" ] &&
        [ "$(od -An -tu4 -j16 -N4 "$1" | tr -d ' ')" = "$4" ] &&
        [ "$(od -An -tu8 -j24 -N8 "$1" | tr -d ' ')" = "$(($(stat -c %s "$pcm") / 2 / $4))" ] &&
        tail -c +33 "$1" | cmp -s - "$pcm"
    }
    "${wine[@]}" ../with-dll/ro3dizorev.exe decode -q ../../files/l1-fl4.bit -o out.flac &&
      check_stand_in out.flac 00170002 l1-fl4.bit 1 || fail "$arch: FLAC through libsndfile-1.dll beside the exe"
    WINEPATH=$(winepath -w ../on-path) "${wine[@]}" "$exe" decode -q ../../files/l2-fl10.bit -o out.aiff &&
      check_stand_in out.aiff 00020002 l2-fl10.bit 2 || fail "$arch: AIFF through libsndfile-1.dll on the PATH"
    left=$(ls -A | tr '\n' ' ')
    [ "$left" = "out.aiff out.flac readonly.raw " ] || fail "$arch: files left behind: $left"

    # The NUL device, written as a device: nothing is put in its place and
    # no temporary file is left in the temporary folder.
    for format in raw wav; do
      "${wine[@]}" "$exe" decode -q ../../files/l2-fl10.bit -o NUL -f "$format" || fail "$arch: $format into NUL"
    done
    temp=$(winepath -u "$("${wine[@]}" cmd /c echo %TEMP% | tr -d '\r')")
    [ -z "$(ls -A "$temp")" ] || fail "$arch: left in $temp: $(ls -A "$temp")"

    # Started from a terminal, Wine gives the tool a console: the progress
    # line shows once the decode takes a while and is cleared at the end,
    # and a message names a non-ASCII file as it was written.
    timeout 120 script -qec "(cat ../../files/l2-fl10.bit; sleep 1.6; cat ../../files/l2-fl10.bit) |
      ${wine[*]} $exe decode - -o console.raw -f raw; ${wine[*]} $exe decode 'absent é€.mp2'" ../console.txt \
      >/dev/null || true
    grep -q $'\e\\[Kro3dizorev: standard input: [0-9.]* MB, 0:0[1-9] elapsed, [0-9]*x real time' ../console.txt &&
      grep -q $'\r\e\\[K' ../console.txt ||
      fail "$arch: no progress line on the console: $(cat -v ../console.txt)"
    grep -qF "ro3dizorev: absent é€.mp2: cannot read: No such file or directory" ../console.txt ||
      fail "$arch: the console got the message otherwise: $(cat -v ../console.txt)"
    rm -f console.raw

    # Wine passes SIGINT on as Ctrl-C: the temporary file goes, the status
    # is that of the Linux tool stopped by SIGINT. The input pauses until
    # the decode is under way.
    mkdir interrupted
    cd interrupted
    rm -f ../input.fifo
    mkfifo ../input.fifo
    (head -c 30000 ../../../files/l2-fl10.bit; exec sleep 30) >../input.fifo 2>/dev/null &
    feeder=$!
    "${wine[@]}" "$exe" decode -q - -o out.wav <../input.fifo &
    tool=$!
    for _ in $(seq 100); do
      [ -z "$(ls -A)" ] || break
      sleep 0.2
    done
    part=$(ls -A)
    kill -INT "$tool"
    wait "$tool" && status=0 || status=$?
    kill "$feeder" 2>/dev/null || true
    left=$(ls -A)
    case $part in .out.wav.part-*) ;; *) fail "$arch: no temporary file while decoding: '$part'" ;; esac
    [ "$status" -eq 130 ] && [ -z "$left" ] || fail "$arch: after Ctrl-C: status $status, files left: '$left'"
    exit "$failed"
  ) || failed=1
  wineserver -k || true
  unset WINEPREFIX
done

echo "Windows exe stage took $(($(date +%s) - started)) s"
[ "$failed" -eq 0 ] || { echo "FAIL: Windows exe stage" >&2; exit 1; }
echo "Windows exe stage passed"
