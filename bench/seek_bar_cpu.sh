#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the seek bar costs: vorlan in a 960x720 window on a virtual display
# (Xvfb, Mesa's software rasteriser), sound to SDL's dummy device, from S2 for
# about 10 s, once playing and once with the seek bar held up by a Shift+Right
# (1 s on) every 1.5 s. Prints vorlan's CPU (user + sys from /proc, its GL
# threads included) as a share of one core for each, with the window's own
# count of drawings and the share of the picture shaded per drawing
# (VORLAN_WINDOW_STATS). SHOTS=DIR keeps a screenshot of each run in DIR.
#
#   bench/seek_bar_cpu.sh [BUILD_DIR [PROGRAM [vorlan options...]]]   (default: build BUILD_DIR/vorlan)
set -uo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
build=$(realpath "${1:-build}")
vorlan=${2:-$build/vorlan}
shift 2 2>/dev/null || shift $#

if [ -z "${SEEK_BAR_CPU_IN_XVFB:-}" ]; then
  [ -x "$vorlan" ] || { echo "no $vorlan: build first (tools/build.sh $build)"; exit 2; }
  SEEK_BAR_CPU_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$script" "$build" "$vorlan" "$@"
fi

work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
sleep 0.5
ticks=$(getconf CLK_TCK)

for mode in playing seeking; do
  VORLAN_WINDOW_STATS=1 SDL_AUDIODRIVER=dummy "$vorlan" --scale 3 --start S2 "$@" 2>"$work/err" &
  pid=$!
  id=$(xdotool search --sync --onlyvisible --name '^vorlan(-alt)?$' | head -1)
  xdotool windowactivate --sync "$id" 2>/dev/null
  sleep 1
  cpu0=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  wall0=$(date +%s.%N)
  for i in 1 2 3 4 5 6 7; do
    [ "$mode" = seeking ] && xdotool key shift+Right
    sleep 1.5
    [ "$i" = 3 ] && [ -n "${SHOTS:-}" ] && mkdir -p "$SHOTS" && import -window root "$SHOTS/seek_bar_cpu_$mode.png"
  done
  cpu1=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  wall1=$(date +%s.%N)
  kill -INT "$pid"
  wait "$pid"
  awk -v a="$cpu0" -v b="$cpu1" -v c="$wall0" -v d="$wall1" -v hz="$ticks" -v m="$mode" \
    'BEGIN { printf "%-8s %5.1f %% of one core over %.1f s\n", m, 100 * (b - a) / hz / (d - c), d - c }'
  echo "         $(grep -o 'window .*' "$work/err")"
done
