#!/usr/bin/env bash
# CPU a live run costs per second of show: vorlan in its window on a virtual
# 1920x1080 display (Xvfb, no GPU: the renderer draws in software), sound to SDL's
# dummy audio device (which paces like a real one), for about SECONDS of show;
# then the window is closed and (user + sys CPU seconds) / show seconds printed.
# The window plays at the show's own pace, so the wall time from its appearing to
# its closing is the show time it played (a closed window keeps no outputs to count).
#
#   bench/live_cpu.sh [BUILD_DIR [SECONDS [vorlan options...]]]   (default: build 20)
#   e.g. bench/live_cpu.sh build 20 --scale 5
set -uo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
build=$(realpath "${1:-build}")
seconds=${2:-20}
shift 2 2>/dev/null || shift $#
vorlan=$build/vorlan

if [ -z "${LIVE_CPU_IN_XVFB:-}" ]; then
  [ -x "$vorlan" ] || { echo "no $vorlan: build first (tools/build.sh $build)"; exit 2; }
  LIVE_CPU_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$script" "$build" "$seconds" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A window manager's close button, for a clean end (status 0).
cc -o "$work/close_window" tools/close_window.c -lX11 || exit 2

SDL_AUDIODRIVER=dummy /usr/bin/time -f "%U %S" -o "$work/time" "$vorlan" "$@" 2>"$work/err" &
pid=$!
id=$(xdotool search --sync --name '^vorlan$' | head -1)
shown=$(date +%s.%N)
size=$(xdotool getwindowgeometry "$id" | awk '/Geometry/ {print $2}')
sleep "$seconds"
"$work/close_window" "$id"
closed=$(date +%s.%N)
wait "$pid"
status=$?
if [ "$status" != 0 ]; then
  echo "live_cpu: vorlan ended with status $status"; cat "$work/err"; exit 1
fi
show=$(awk -v a="$shown" -v b="$closed" 'BEGIN { print b - a }')
read -r user sys <"$work/time"
awk -v show="$show" -v user="$user" -v sys="$sys" -v size="$size" 'BEGIN {
  printf "live window %s: %.2f s of show, user %.2f s + sys %.2f s CPU = %.3f CPU s per show s (%.1f%% of one core)\n",
         size, show, user, sys, (user + sys) / show, 100 * (user + sys) / show }'
