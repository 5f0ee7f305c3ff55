# SPDX-License-Identifier: BSD-2-Clause
# Shared by the fuzz stage of scripts/test and by scripts/fuzz-long (sourced
# after scripts/lib.sh).

# fuzz_build OUT [CMAKE_ARGS...]: configures and builds the fuzz targets
# and the corpus generator with clang in OUT.
fuzz_build() {
  local out=$1; shift
  "$root/scripts/install-deps"  # what configuring the project needs, clang and twolame among it
  cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DRO3DIZOREV_FUZZ=ON -DRO3DIZOREV_BUILD_TESTS=OFF "$@" >/dev/null
  cmake --build "$out" -j "$(jobs)" --target fuzz_entry_points fuzz_bitstream fuzz_pes fuzz_containers make_corpus
}

fuzz_targets="entry_points bitstream pes containers"

# fuzz_starting_corpus OUT DIR: writes the starting corpus into DIR/TARGET:
# the generator's frames of every layer and mode, a few encoder-made streams,
# and the start of every conformance stream when the folder is there.
fuzz_starting_corpus() {
  local out=$1 dir=$2
  local streams="$dir/streams"
  rm -rf "$dir"
  mkdir -p "$streams"
  local rate channels mode bitrate flags name
  while read -r rate channels mode bitrate flags; do
    name="$rate-$mode-$bitrate${flags// /}"
    "$out/fuzz/make_corpus" --signal "$streams/signal.raw" "$rate" "$channels" 0.15
    # shellcheck disable=SC2086
    twolame --quiet -r -s "$rate" -N "$channels" -m "$mode" -b "$bitrate" $flags \
      "$streams/signal.raw" "$streams/$name.mp2"
  done <<'LIST'
44100 2 j 192 -p
48000 1 m 64
32000 2 s 384
44100 2 s 200 --freeformat
48000 2 d 256 -p -d
32000 2 j 112
24000 2 j 64 -p
16000 1 m 32
22050 2 s 64 --freeformat
LIST
  rm -f "$streams/signal.raw"
  local conformance=${RO3DIZOREV_CONFORMANCE_DIR:-$root/../shared/conformance}
  local extra=()
  [ -d "$conformance" ] && extra=("$conformance"/*.bit)
  "$out/fuzz/make_corpus" "$dir" "$streams"/*.mp2 "${extra[@]}"
}

# fuzz_run OUT CORPUS SECONDS FINDINGS [LIBFUZZER_ARGS...]: runs the
# targets at once for SECONDS each, growing CORPUS/run/TARGET from
# CORPUS/start/TARGET; a finding goes to FINDINGS/TARGET-*. Fails when any
# target reports one.
fuzz_run() {
  local out=$1 corpus=$2 seconds=$3 findings=$4; shift 4
  mkdir -p "$findings"
  local t pids=() failed=0
  for t in $fuzz_targets; do
    mkdir -p "$corpus/run/$t"
    "$out/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$findings/$t-" "$@" "$corpus/run/$t" "$corpus/start/$t" >"$findings/$t.log" 2>&1 &
    pids+=($!)
  done
  local i=0
  for t in $fuzz_targets; do
    if ! wait "${pids[$i]}"; then
      failed=1
      echo "fuzz_$t: finding (log: $findings/$t.log)"
      grep -E 'broken:|ERROR:|runtime error|SUMMARY' "$findings/$t.log" | head -5 || true
      ls "$findings/$t"-* 2>/dev/null | grep -v '\.log$' || true
    fi
    echo "fuzz_$t: $(grep -E '^stat::number_of_executed_units' "$findings/$t.log" | awk '{print $2}') executions," \
      "$(ls "$corpus/run/$t" | wc -l) inputs in its corpus"
    i=$((i + 1))
  done
  return $failed
}
