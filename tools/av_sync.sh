#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How far the window's pictures are from their sound, measured from outside the
# program: the window plays on a virtual display (Xvfb) whose frame buffer, a
# file, is polled every 0.3 ms, with its sound going to a PulseAudio null sink
# whose monitor is read back and matched sample for sample to the run's WAV.
# The run is SECONDS of scene SCENE (default S14: a tune for its first 9 s over a picture that changes every few frames).
# Each picture change is matched to the frame it shows (the run recorded
# headless), and its moment set against the moment its frame's first sample
# reached the sink. PulseAudio runs inside a temporary folder and goes with it.
# Prints one line per picture timed and a summary; with LIMITS="LO HI" (ms, the
# picture ahead of its sound positive) exits 1 when an offset lies outside.
#
#   tools/av_sync.sh [BUILD_DIR [SECONDS [PROGRAM]]]   (default: build 9 BUILD_DIR/vorlan)
#
# Needs pulseaudio, pulseaudio-utils, Xvfb, xdotool, ffmpeg and python3-numpy (tools/setup.sh).
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
build=$(realpath "${1:-build}")
seconds=${2:-9}
vorlan=${3:-$build/vorlan}
scene=${SCENE:-S14}
for tool in pulseaudio parec pactl Xvfb xdotool ffmpeg ffprobe; do
  command -v "$tool" >/dev/null || { echo "no $tool: run tools/setup.sh"; exit 2; }
done
work=$(mktemp -d)
pids=()
finish() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap finish EXIT

# The run's pictures and sound, made headless by the build (the show is the same in any): the reference.
"$build/vorlan" --headless --start "$scene" --end "$scene" --record "$work/ref.mkv" --wav "$work/ref.wav" >/dev/null 2>&1

# A sound server of its own, in the temporary folder.
export HOME=$work XDG_RUNTIME_DIR=$work/run PULSE_RUNTIME_PATH=$work/run PULSE_STATE_PATH=$work/state
mkdir -p "$work/run" "$work/state"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=file:"$work/pulse.log" \
  -L "module-null-sink sink_name=measure rate=48000 channels=1 format=s16le" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$work/native" 2>/dev/null &
pids+=($!)
export PULSE_SERVER=unix:$work/native
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl set-default-sink measure

# A display of its own, its frame buffer in the folder.
display=:$((200 + $$ % 500))
Xvfb "$display" -screen 0 1280x1024x24 -fbdir "$work" -nolisten tcp 2>/dev/null &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do [ -e "$work/Xvfb_screen0" ] && xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done

parec -d measure.monitor --rate=48000 --channels=1 --format=s16le --latency-msec=1 --raw 2>/dev/null |
  /usr/bin/python3 tools/av_sync.py capture "$work/capture.log" &
pids+=($!)
SDL_AUDIODRIVER=pulseaudio VORLAN_WINDOW_SYNC="$work/sync.txt" "$vorlan" --start "$scene" --scale 2 2>"$work/window.err" &
vorlan_pid=$!
pids+=("$vorlan_pid")
id=$(xdotool search --sync --onlyvisible --name '^vorlan(-alt)?$' | head -1)
read -r x y < <(xdotool getwindowgeometry "$id" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }')
/usr/bin/python3 tools/av_sync.py poll "$work/Xvfb_screen0" "$x" "$y" 2 "$seconds" "$work/pictures.npz"
pactl list sinks | awk '/Latency/ { print "sink latency:", $0 }' | sed 's/\t//g' | head -1
kill -INT "$vorlan_pid" 2>/dev/null || true
sleep 0.5
[ -s "$work/window.err" ] && grep -v "stopped by SIGINT" "$work/window.err" || true
/usr/bin/python3 tools/av_sync.py analyse "$work/ref.wav" "$work/ref.mkv" "$work/capture.log" "$work/pictures.npz" |
  tee "$work/offsets.txt"
if [ -s "$work/sync.txt" ]; then
  sort -g -k3 "$work/sync.txt" | awk '$3 != "still" { n++; s[n] = $3 } END { if (n) { printf "the window'\''s own record: %d pictures, ahead of their sound by %.1f ms median, %.1f .. %.1f ms\n", n, s[int((n + 1) / 2)], s[1], s[n] } }'
fi
if [ -n "${LIMITS:-}" ]; then
  read -r lo hi <<<"$LIMITS"
  awk -v lo="$lo" -v hi="$hi" '/^frame / { n++; if ($3 < lo || $3 > hi) bad++ } END { exit bad > 0 || n < 20 }' "$work/offsets.txt" ||
    { echo "av_sync: fewer than 20 pictures timed, or some outside $lo .. $hi ms"; exit 1; }
fi
