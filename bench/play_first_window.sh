#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A new user's first run: from starting tools/play.sh in a fresh clone of REVISION
# (default HEAD) to its window on the screen, with every package already present,
# pinned to the cores in CORES (default 0,1: two cores), under Xvfb at 1920x1080.
# RUNS runs (default 3), each in a fresh clone; prints each and the median in
# seconds. Exits 1 when the median is over LIMIT seconds (default 15).
#
#   bench/play_first_window.sh [REVISION]
set -uo pipefail
script=$(realpath "$0")
repo=$(cd "$(dirname "$script")/.." && pwd)
revision=${1:-HEAD}
runs=${RUNS:-3}
limit=${LIMIT:-15}
cores=${CORES:-0,1}

if [ -z "${PLAY_FIRST_WINDOW_IN_XVFB:-}" ]; then
  command -v xdotool >/dev/null || { echo "play_first_window: needs xdotool (tools/setup.sh)"; exit 2; }
  PLAY_FIRST_WINDOW_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$script" "$@"
fi
work=$(mktemp -d)
trap 'pkill -f "^build/vorlan --mute" 2>/dev/null; rm -rf "$work"' EXIT
seconds=()
for run in $(seq "$runs"); do
  rm -rf "$work/clone"
  git clone -q "$repo" "$work/clone" && git -C "$work/clone" checkout -q "$revision" || exit 2
  cd "$work/clone"
  start=$(date +%s.%N)
  taskset -c "$cores" tools/play.sh --mute >"$work/play.log" 2>&1 &
  play=$!
  until xdotool search --onlyvisible --name '^vorlan' >/dev/null 2>&1; do
    kill -0 "$play" 2>/dev/null || { cat "$work/play.log"; echo "play_first_window: play.sh ended without a window"; exit 1; }
    sleep 0.02
  done
  took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  kill "$play" 2>/dev/null
  wait "$play" 2>/dev/null
  cd "$repo"
  printf 'run %d: the first window %.1f s after tools/play.sh started\n' "$run" "$took"
  seconds+=("$took")
done
printf '%s\n' "${seconds[@]}" | sort -n | awk -v limit="$limit" -v cores="$cores" '{ v[NR] = $1 } END {
  median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "play.sh to the first window on cores %s: min %.1f s, median %.1f s over %d fresh clones\n", cores, v[1], median, NR
  exit median > limit }'
