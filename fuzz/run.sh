#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the music-macro fuzzer with clang (libFuzzer, ASan, UBSan) and runs it.
#   fuzz/run.sh [BUILD_DIR] [libFuzzer options...]
#   fuzz/run.sh build-fuzz -runs=200000          # a fixed count (CI)
#   fuzz/run.sh build-fuzz -max_total_time=600   # ten minutes
# Findings are written to BUILD_DIR/findings/; the corpus grows in BUILD_DIR/corpus/;
# with -jobs=N libFuzzer's logs go to BUILD_DIR/logs/fuzz-K.log.
set -euo pipefail
build=$(realpath -m "${1:-build-fuzz}")
shift || true
cd "$(dirname "$0")/.."
root=$PWD
mkdir -p "$build/objects" "$build/corpus" "$build/findings" "$build/logs"
flags=(-std=c++20 -O1 -g -I. -DVORLAN_VERSION='"fuzz"' -ffp-contract=off -fno-fast-math
       -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
objects=()
# The machine, its devices and services; no scenes (the fuzzer plays tunes in their place).
for source in devices/*.cpp machine/*.cpp services/*.cpp state/*.cpp show/run.cpp show/seek_index.cpp show/moment.cpp show/kept_moment.cpp show/show_length.cpp \
              fuzz/music_fuzz.cpp; do
  object="$build/objects/$(echo "$source" | tr / _).o"
  objects_to_build+=("$source:$object")
  objects+=("$object")
done
for pair in "${objects_to_build[@]:-}"; do
  [ -n "$pair" ] || continue
  clang++ "${flags[@]}" -c "${pair%%:*}" -o "${pair##*:}" &
  while [ "$(jobs -r | wc -l)" -ge "$(nproc)" ]; do wait -n; done
done
wait
clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" -o "$build/music_fuzz"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build/logs"
exec "$build/music_fuzz" -dict="$root/fuzz/music.dict" -max_len=4096 -timeout=20 -artifact_prefix="$build/findings/" \
  "$@" "$build/corpus" "$root/fuzz/corpus"
