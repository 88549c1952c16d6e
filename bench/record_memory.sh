#!/bin/sh
# SPDX-License-Identifier: MIT
# Peak resident memory of a whole recording, each file kind, against the goal of
# 300 MB (the recorder's conveyor holds a bounded number of frames; the encoders
# hold their own). Prints one row a kind; exits 1 when a kind is over the goal.
#
#   bench/record_memory.sh [BUILD_DIR] [PROGRAM]     (default: build vorlan)
set -eu

build=${1:-build}
program=${2:-vorlan}
goal_kb=$((300 * 1024))
folder=$(mktemp -d "${TMPDIR:-/tmp}/vorlan-record-memory.XXXXXX")
trap 'rm -rf "$folder"' EXIT INT TERM

over=0
printf '%-11s %-4s %10s %8s\n' program kind "peak MB" "wall s"
for kind in mkv mp4; do
    /usr/bin/time -f '%M %e' -o "$folder/time" "$build/$program" --record "$folder/show.$kind" >/dev/null 2>&1
    read -r peak_kb wall < "$folder/time"
    awk -v p="$program" -v k="$kind" -v m="$peak_kb" -v w="$wall" 'BEGIN { printf "%-11s %-4s %10.1f %8s\n", p, k, m / 1024, w }'
    [ "$peak_kb" -le "$goal_kb" ] || over=1
    rm -f "$folder/show.$kind"
done
[ "$over" -eq 0 ] || { echo "over the goal of 300 MB"; exit 1; }
