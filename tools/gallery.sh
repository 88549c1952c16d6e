#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's two looks side by side: vorlan in a 960x720 window (--scale 3) on a
# virtual display (Xvfb, software rendering), once --look sharp and once --look crt,
# each photographed at the same show time in S7 (the circle chain, near its end) and
# S14 (orbiting text), then put side by side in docs/crt/. The emulated PC runs at
# --speed 8 to get there sooner; the moments come from that run's scene table, and
# the window keeps show time with the (dummy) audio device's clock. The window
# starts a few seconds behind those moments, so the pictures show what comes just
# before them (S7's logo rows, S13's line nets); both looks are taken alike. The still pictures of docs/gallery
# come from tools/gallery.py.
#
#   tools/gallery.sh [BUILD_DIR]    (default build)
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
build=$(realpath "${1:-build}")
out=docs/crt

if [ -z "${GALLERY_IN_XVFB:-}" ]; then
  [ -x "$build/vorlan" ] || { echo "gallery.sh: no $build/vorlan: build first"; exit 2; }
  GALLERY_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1000x760x24" "$script" "$build"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -o "$work/close_window" tools/close_window.c -lX11
mkdir -p "$out"
table=$("$build/vorlan" --headless --speed 8)
moment() { awk -v s="$1" -v f="$2" '$1 == s { printf "%s %.2f\n", s, $2 + f * $3 }' <<<"$table"; }
moments=("$(moment S7 0.85)" "$(moment S14 0.5)")
for look in sharp crt; do
  SDL_AUDIODRIVER=dummy "$build/vorlan" --scale 3 --speed 8 --look "$look" 2>"$work/err" &
  pid=$!
  id=$(xdotool search --sync --name '^vorlan$' | head -1)
  start=$EPOCHREALTIME
  for moment in "${moments[@]}"; do  # scene and show second, in show order
    set -- $moment
    wait_s=$(awk -v s="$2" -v t0="$start" -v now="$EPOCHREALTIME" 'BEGIN { d = s - (now - t0); print (d > 0 ? d : 0) }')
    sleep "$wait_s"
    import -window root -crop 960x720+20+20 "$work/$1-$look.png"
  done
  "$work/close_window" "$id"
  wait "$pid" || true
done
for scene in S7 S14; do
  convert "$work/$scene-sharp.png" "$work/$scene-crt.png" +append "$out/$scene-sharp-vs-crt.png"
  echo "wrote $out/$scene-sharp-vs-crt.png"
done
