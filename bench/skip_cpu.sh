#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How quickly a stretch of the show starts (--start): the CPU seconds of the
# unseen run up to each scene's first frame (vorlan_skip_cpu), and whole
# processes reaching S19 as a user starts them (hyperfine when installed,
# otherwise /usr/bin/time). Goal: S19 reached in under one second of host CPU.
#
#   bench/skip_cpu.sh [BUILD_DIR]      (default: build; an -O2 build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target vorlan_skip_cpu vorlan vorlan-alt >/dev/null
"$build"/vorlan_skip_cpu
# S18 is over in 6 ms of show time: --start S18 --end S18 is the run up to S19.
wav=$(mktemp --suffix=.wav)
trap 'rm -f "$wav"' EXIT
for program in vorlan vorlan-alt; do
    for extra in "" "--wav $wav"; do
        command="$build/$program --headless --start S18 --end S18 $extra"
        if command -v hyperfine >/dev/null; then
            hyperfine --warmup 1 --runs 5 --output=null "$command"
        else
            for run in 1 2 3; do
                /usr/bin/time -f "$command: %U s user + %S s system, %M KB" $command >/dev/null
            done
        fi
    done
done
