#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The pictures in this folder: S7, S14 and S17 in the window, --look sharp beside
# --look crt (and S14 beside crt-curved), at 1280x960 and fullscreen on a
# 1920x1080 display (Xvfb, openbox, Mesa's software GL). Each look plays in its
# own run from the scene's start and is photographed the same time into it.
#   docs/crt/shots.sh [BUILD_DIR [OUT_DIR]]    (default: build, docs/crt)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
out=$(realpath "${2:-docs/crt}")
mkdir -p "$out"
work=$(mktemp -d)
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
display=:$((RANDOM % 500 + 200))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

# shot SCENE SECONDS LOOK SIZE FILE: SIZE "window" (1280x960) or "fullscreen"
shot() {
  local scene=$1 seconds=$2 look=$3 size=$4 file=$5 how
  if [ "$size" = fullscreen ]; then how=--fullscreen; else how="--scale 4"; fi
  "$build/vorlan" --mute --start "$scene" --look "$look" $how &
  local pid=$!
  sleep "$seconds"
  local id
  id=$(xdotool search --sync --pid "$pid" | tail -1)
  import -window "$id" "$file"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

for size in window fullscreen; do
  for scene_time in S7:14 S14:20 S17:6; do
    scene=${scene_time%:*} seconds=${scene_time#*:}
    suffix=$([ "$size" = window ] && echo "" || echo "-fullscreen")
    for look in sharp crt; do shot "$scene" "$seconds" "$look" "$size" "$work/$look.png"; done
    convert "$work/sharp.png" "$work/crt.png" +append -strip "$out/$scene-sharp-vs-crt$suffix.png"
  done
done
shot S14 20 crt-curved window "$work/curved.png"
shot S14 20 sharp window "$work/sharp.png"
convert "$work/sharp.png" "$work/curved.png" +append -strip "$out/S14-sharp-vs-crt-curved.png"
ls -l "$out"/*.png
