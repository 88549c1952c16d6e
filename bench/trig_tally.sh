#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The show's sine and cosine against the C library's, for every argument the
# runs meet: both programs without keys, then with random keys (which end
# scenes early and so reach other arguments). A build with VORLAN_TRIG_TALLY
# computes both at each call, goes on with the show's own, and tells at exit
# how many differed and by how many ulps at most. Each run's frames (the trace
# with every frame's digest) and sound are compared with those of a build on
# the library's alone (VORLAN_TRIG_LIBRARY).
#
#   bench/trig_tally.sh [BUILD_DIR] [RUNS]      (defaults: build-tally, 4 keyed runs a program)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tally}
runs=${2:-4}
for variant in "$build:-DVORLAN_TRIG_TALLY" "$build-library:-DVORLAN_TRIG_LIBRARY"; do
    cmake -S . -B "${variant%%:*}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DVORLAN_MEDIA=OFF \
        -DCMAKE_CXX_FLAGS="${variant#*:}" >/dev/null
    cmake --build "${variant%%:*}" -j4 --target vorlan vorlan-alt >/dev/null
done
work=$(mktemp -d /tmp/vorlan-trig-XXXXXX)
trap 'rm -rf "$work"' EXIT
differ=0
run() {  # program, options...
    local program=$1; shift
    "$build/$program" --headless --trace "$work/own.jsonl" --trace-frames --wav "$work/own.wav" "$@" 2>&1 >/dev/null | grep "trig tally"
    "$build-library/$program" --headless --trace "$work/library.jsonl" --trace-frames --wav "$work/library.wav" "$@" >/dev/null
    if cmp -s "$work/own.jsonl" "$work/library.jsonl" && cmp -s "$work/own.wav" "$work/library.wav"; then
        echo "   frames and sound: the library's"
    else
        echo "   FRAMES OR SOUND DIFFER from the library's"
        differ=1
    fi
}
RANDOM=28
for program in vorlan vorlan-alt; do
    echo "== $program"
    run "$program"
    for ((i = 0; i < runs; ++i)); do
        keys=$(for ((k = 0, t = 0; k < 12; ++k)); do t=$((t + RANDOM % 30000)); printf '%d.%03d\n' $((t / 1000)) $((t % 1000)); done | paste -sd,)
        echo "-- keys $keys"
        run "$program" --keys "$keys"
    done
done
exit "$differ"
