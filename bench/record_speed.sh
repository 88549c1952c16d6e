#!/bin/sh
# SPDX-License-Identifier: MIT
# How fast the whole show records, per program and file kind, and how big the
# files get; beside it the CPU time of a headless run (the show's own share of
# a recording). bench/compare.sh gives the same on two CPUs beside another build.
#
#   bench/record_speed.sh [BUILD_DIR]      (default: build)
#
# speed: show seconds per wall-clock second of the whole command.
set -eu

build=${1:-build}
folder=$(mktemp -d "${TMPDIR:-/tmp}/vorlan-record-speed.XXXXXX")
trap 'rm -rf "$folder"' EXIT INT TERM

now() { date +%s.%N; }

printf '%-11s %8s %12s  %-4s %8s %7s %9s\n' program "show s" "headless cpu" kind "wall s" speed "size MB"
for program in vorlan vorlan-alt; do
    binary="$build/$program"
    [ -x "$binary" ] || { echo "no $binary: build first" >&2; exit 1; }
    show=$("$binary" --headless | awk '$1 == "total" { print $2 }')
    cpu=$( { /usr/bin/time -f '%U+%S' "$binary" --headless >/dev/null; } 2>&1 | tail -n 1)
    cpu=$(awk -v sum="$cpu" 'BEGIN { split(sum, part, "+"); printf "%.2f", part[1] + part[2] }')
    for kind in mkv mp4; do
        file="$folder/$program.$kind"
        start=$(now)
        "$binary" --record "$file" 2>/dev/null
        wall=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
        size=$(wc -c <"$file")
        awk -v p="$program" -v show="$show" -v cpu="$cpu" -v k="$kind" -v wall="$wall" -v size="$size" 'BEGIN {
                printf "%-11s %8.2f %12s  %-4s %8.2f %6.1fx %9.1f\n", p, show, cpu, k, wall, show / wall, size / 1e6 }'
        rm -f "$file"
    done
done
