#!/bin/sh
# How fast the whole show records, per program and file kind, and how big the
# files get; beside it the CPU time of a headless run (which every recording
# also spends first, to know the show's length for the progress bar).
#
#   bench/record_speed.sh [BUILD_DIR]      (default: build)
#
# speed: show seconds per wall-clock second of the whole command;
# encoding speed: the same without the headless pre-run's time.
set -eu

build=${1:-build}
folder=$(mktemp -d "${TMPDIR:-/tmp}/vorlan-record-speed.XXXXXX")
trap 'rm -rf "$folder"' EXIT INT TERM

now() { date +%s.%N; }

printf '%-11s %8s %12s  %-4s %8s %7s %14s %9s\n' program "show s" "headless cpu" kind "wall s" speed "encoding speed" "size MB"
for program in vorlan vorlan-alt; do
    binary="$build/$program"
    [ -x "$binary" ] || { echo "no $binary: build first" >&2; exit 1; }
    show=$("$binary" --headless | awk '$1 == "total" { print $2 }')
    start=$(now)
    cpu=$( { /usr/bin/time -f '%U+%S' "$binary" --headless >/dev/null; } 2>&1 | tail -n 1)
    headless_wall=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
    cpu=$(awk -v sum="$cpu" 'BEGIN { split(sum, part, "+"); printf "%.2f", part[1] + part[2] }')
    for kind in mkv mp4; do
        file="$folder/$program.$kind"
        start=$(now)
        "$binary" --record "$file" 2>/dev/null
        wall=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
        size=$(wc -c <"$file")
        awk -v p="$program" -v show="$show" -v cpu="$cpu" -v k="$kind" -v wall="$wall" -v pre="$headless_wall" \
            -v size="$size" 'BEGIN {
                encoding = wall > pre ? show / (wall - pre) : 0
                printf "%-11s %8.2f %12s  %-4s %8.2f %6.1fx %13.1fx %9.1f\n", p, show, cpu, k, wall, show / wall,
                       encoding, size / 1e6 }'
        rm -f "$file"
    done
done
