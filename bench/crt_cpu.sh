#!/usr/bin/env bash
# The CPU --look crt costs in the window, beside --look sharp: vorlan in its window
# on a virtual 1920x1080 display (Xvfb, no GPU), sound to SDL's dummy audio device,
# for SECONDS of wall time from the window's appearance; then the window is closed
# and (user + sys CPU seconds) / wall seconds printed, for SDL's default renderer
# (OpenGL on Mesa's software rasteriser) and its software renderer. Exits 1 when
# --look crt takes more than 15 % of one core on the default renderer.
# (Like bench/live_cpu.sh, but timed by the wall clock: a window closed before the
# show's end keeps no WAV file to count show seconds from.)
#
#   bench/crt_cpu.sh [BUILD_DIR [SECONDS [vorlan options...]]]   (default: build 20)
set -uo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
build=$(realpath "${1:-build}")
seconds=${2:-20}
shift 2 2>/dev/null || shift $#
limit=15

if [ -z "${CRT_CPU_IN_XVFB:-}" ]; then
  [ -x "$build/vorlan" ] || { echo "crt_cpu: no $build/vorlan: build first"; exit 2; }
  CRT_CPU_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$script" "$build" "$seconds" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -o "$work/close_window" tools/close_window.c -lX11 || exit 2

status=0
for renderer in default software; do
  for look in sharp crt; do
    driver=""
    [ "$renderer" = default ] || driver=$renderer
    SDL_RENDER_DRIVER=$driver SDL_AUDIODRIVER=dummy /usr/bin/time -f "%U %S %e" -o "$work/time" \
      "$build/vorlan" --look "$look" "$@" 2>"$work/err" &
    pid=$!
    id=$(xdotool search --sync --name '^vorlan$' | head -1)
    size=$(xdotool getwindowgeometry "$id" | awk '/Geometry/ {print $2}')
    sleep "$seconds"
    "$work/close_window" "$id"
    wait "$pid"
    read -r user sys wall <"$work/time"
    percent=$(awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN { printf "%.1f", 100 * (u + s) / w }')
    echo "renderer $renderer, --look $look, window $size: user $user s + sys $sys s in $wall s = $percent % of one core"
    if [ "$renderer" = default ] && [ "$look" = crt ] && awk -v p="$percent" -v l="$limit" 'BEGIN { exit !(p > l) }'; then
      status=1
    fi
  done
done
[ $status -eq 0 ] || echo "crt_cpu: --look crt takes more than $limit % of one core"
exit $status
