#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# From the start of vorlan to its window's first picture (anything not black on
# the window), under Xvfb on a 1920x1080 display: RUNS runs (default 5), their
# minimum and median in milliseconds. CORES (e.g. CORES=0,1) pins it all to
# those cores. Exits 1 when the median is over LIMIT ms (default 100).
#
#   bench/first_picture.sh [BUILD_DIR [vorlan options...]]      (default: build)
#   e.g. CORES=0,1 bench/first_picture.sh build --look crt
set -uo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
build=$(realpath "${1:-build}")
shift || true
runs=${RUNS:-5}
limit=${LIMIT:-100}
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")

if [ -z "${FIRST_PICTURE_IN_XVFB:-}" ]; then
  [ -x "$build/vorlan" ] || { echo "first_picture: no $build/vorlan: build first"; exit 2; }
  FIRST_PICTURE_IN_XVFB=1 exec "${pin[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" "$script" "$build" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/first_picture" bench/first_picture.c -lX11 || exit 2
"$work/first_picture" "$build/vorlan" --mute "$@" >/dev/null 2>&1  # a first start: the files in the page cache
for _ in $(seq "$runs"); do
  SDL_AUDIODRIVER=dummy "$work/first_picture" "$build/vorlan" "$@" 2>/dev/null | tee -a "$work/runs"
done
sed -n 's/.*first picture \([0-9.]*\) ms/\1/p' "$work/runs" | sort -n >"$work/ms"
[ "$(wc -l <"$work/ms")" = "$runs" ] || { echo "first_picture: a run showed no picture"; exit 1; }
awk -v limit="$limit" -v args="$*" '{ v[NR] = $1 } END {
  median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "first picture %s: min %.1f ms, median %.1f ms over %d runs\n", args, v[1], median, NR
  exit median > limit }' "$work/ms"
