#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CPU a live run costs per second of show: vorlan in its window on a virtual
# 1920x1080 display (Xvfb, no GPU: Mesa's llvmpipe draws in software), sound to
# SDL's dummy audio device (which paces like a real one), for about SECONDS of
# show, or the whole show with "all"; then (user + sys CPU seconds of vorlan,
# llvmpipe's threads included; the X server's own work not) / show seconds is
# printed, with the window's own count of late frames (VORLAN_WINDOW_STATS).
# The window plays at the show's own pace, so the wall time from its appearing to
# its end is the show time it played (a closed window keeps no outputs to count).
# CORES (e.g. CORES=0,1) pins vorlan and its X server to those cores (taskset).
#
#   bench/live_cpu.sh [BUILD_DIR [SECONDS|all [vorlan options...]]]   (default: build 20)
#   e.g. bench/live_cpu.sh build 20 --scale 5
#        CORES=0,1 bench/live_cpu.sh build all --look crt
# Exits 1 when LIMIT (percent of one core) is set and exceeded, or a frame was late with LATE_LIMIT=0.
set -uo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
build=$(realpath "${1:-build}")
seconds=${2:-20}
shift 2 2>/dev/null || shift $#
vorlan=$build/vorlan
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")

if [ -z "${LIVE_CPU_IN_XVFB:-}" ]; then
  [ -x "$vorlan" ] || { echo "no $vorlan: build first (tools/build.sh $build)"; exit 2; }
  LIVE_CPU_IN_XVFB=1 exec "${pin[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" "$script" "$build" "$seconds" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A window manager's close button, for a clean end (status 0).
cc -o "$work/close_window" tools/close_window.c -lX11 || exit 2

VORLAN_WINDOW_STATS=1 SDL_AUDIODRIVER=dummy /usr/bin/time -f "%U %S" -o "$work/time" "$vorlan" "$@" 2>"$work/err" &
pid=$!
id=$(xdotool search --sync --name '^vorlan(-alt)?$' | head -1)
shown=$(date +%s.%N)
size=$(xdotool getwindowgeometry "$id" | awk '/Geometry/ {print $2}')
if [ "$seconds" = all ]; then
  wait "$pid"
  status=$?
else
  sleep "$seconds"
  "$work/close_window" "$id"
  wait "$pid"
  status=$?
fi
closed=$(date +%s.%N)
if [ "$status" != 0 ]; then
  echo "live_cpu: vorlan ended with status $status"; cat "$work/err"; exit 1
fi
show=$(awk -v a="$shown" -v b="$closed" 'BEGIN { print b - a }')
read -r user sys <"$work/time"
late=$(sed -n 's/.* drawn, \([0-9]*\) late.*/\1/p' "$work/err")
stats=$(grep -o 'window [0-9]*x[0-9]*: .*' "$work/err")
percent=$(awk -v show="$show" -v user="$user" -v sys="$sys" 'BEGIN { printf "%.1f", 100 * (user + sys) / show }')
awk -v show="$show" -v user="$user" -v sys="$sys" -v size="$size" -v p="$percent" -v args="$*" 'BEGIN {
  printf "live window %s %s: %.2f s of show, user %.2f s + sys %.2f s CPU = %.3f CPU s per show s (%s%% of one core)\n",
         size, args, show, user, sys, (user + sys) / show, p }'
echo "  $stats"
result=0
if [ -n "${LIMIT:-}" ] && awk -v p="$percent" -v l="$LIMIT" 'BEGIN { exit !(p > l) }'; then
  echo "live_cpu: more than $LIMIT % of one core"; result=1
fi
if [ -n "${LATE_LIMIT:-}" ] && [ "${late:-0}" -gt "$LATE_LIMIT" ]; then
  echo "live_cpu: $late late frames (at most $LATE_LIMIT)"; result=1
fi
exit $result
