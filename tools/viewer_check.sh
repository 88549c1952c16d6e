#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The viewer's controls in the window, checked from outside: on a virtual display
# (Xvfb) with a window manager (openbox) the script presses the window's own keys
# with xdotool and checks what each does, that none of them enters a key in the
# show's keyboard buffer (the trace's "press" events), that a held key repeats at
# the PC's typematic rate in show time, that a pause of 5 s holds show time and
# the sound (the audio device is SDL's disk writer, so the sound can be read back)
# and fades it out and in, that the volume keys scale the sound, that F12 writes a
# 4:3 PNG, that a window destroyed or killed from outside ends the show with
# one line, that the seek keys and frame steps land on the whole show's frames
# with the sound faded around them, and that --keys-out replays a live run.
# Screenshots of the cards and notes are left in OUT_DIR for a person to look at.
#
#   tools/viewer_check.sh [BUILD_DIR [OUT_DIR]]     (default: build, /tmp/vorlan-viewer-check)
#
# Takes about 70 s and depends on the host keeping up with a script of sleeps:
# meant to be run by hand (tools/setup.sh installs what it needs), not in CI.
set -uo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
build=$(realpath "${1:-build}")
out=${2:-/tmp/vorlan-viewer-check}
vorlan=$build/vorlan

if [ -z "${VIEWER_CHECK_IN_XVFB:-}" ]; then
  [ -x "$vorlan" ] || { echo "no $vorlan: build first (tools/build.sh $build)"; exit 2; }
  for tool in xvfb-run openbox xdotool import convert identify compare python3; do
    command -v "$tool" >/dev/null || { echo "no $tool: run tools/setup.sh"; exit 2; }
  done
  rm -rf "$out"
  mkdir -p "$out"
  VIEWER_CHECK_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$script" "$build" "$out"
fi

failures=0
pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
check() { if eval "$2"; then pass "$1"; else fail "$1"; fi; }

openbox >/dev/null 2>&1 &
wm_pid=$!
pid=
finish() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  kill "$wm_pid" 2>/dev/null
}
trap finish EXIT
sleep 1

geometry() { xdotool getwindowgeometry "$id" | awk '/Geometry/ {print $2}'; }
root_shot() { import -window root "$out/$1.png"; }
now() { date +%s.%N; }
start=$(now)
at() { python3 -c "import time; time.sleep(max(0, $start + $1 - time.time()))"; }  # wall second $1 of the run
# The show time in the name of the newest screenshot on stderr, in seconds.
last_shot() { grep -o 'screenshot .*' "$out/window.err" | tail -1 | sed 's/^screenshot //'; }
shot_time() { last_shot | sed -E 's/.*-S[0-9]+-([0-9.]+)s(-[0-9]+)?\.png$/\1/'; }
f12() { # take a screenshot and wait for its line
  local before
  before=$(grep -c 'screenshot ' "$out/window.err")
  xdotool key F12
  for _ in $(seq 50); do [ "$(grep -c 'screenshot ' "$out/window.err")" -gt "$before" ] && return 0; sleep 0.05; done
  return 1
}

echo "== the window's own keys: $out"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/audio.raw" \
  "$vorlan" --scale 3 --volume 100 --trace - --screenshots "$out/shots" >"$out/trace.jsonl" 2>"$out/window.err" &
pid=$!
start=$(now)
id=$(xdotool search --sync --name '^vorlan$' | head -1)
xdotool windowactivate --sync "$id" 2>/dev/null || true
window_size=$(geometry)
check "the window opens at 960x720 ($window_size)" '[ "$window_size" = 960x720 ]'

at 1.0; xdotool key F1; sleep 0.4; root_shot 1_help_card
at 2.0; xdotool key F1; sleep 0.3; root_shot 1_help_card_gone
# S0's screen stands still until 2.8 s: only the card can tell the two apart, in the middle of the window.
card=$(compare -metric AE -crop 400x200+760+440 "$out/1_help_card.png" "$out/1_help_card_gone.png" null: 2>&1)
corner=$(compare -metric AE -crop 100x60+490+680 "$out/1_help_card.png" "$out/1_help_card_gone.png" null: 2>&1)
check "F1 shows the card over the picture and F1 again takes it away ($card pixels differ in the middle, $corner in a corner)" \
  '[ "${card%% *}" -gt 10000 ] && [ "${corner%% *}" = 0 ]'

# S0 does not test keys: a held key fills the buffer, one press then a repeat every 91.7 ms after 500 ms.
at 3.0; xdotool keydown a
at 4.5; xdotool keyup a
sleep 0.2; root_shot 2_key_kept_note

at 5.0; xdotool key F11; sleep 1.2; full=$(geometry)
xdotool key F11; sleep 1.2; back=$(geometry)
check "F11 fills the screen ($full) and F11 again gives the window back ($back)" '[ "$full" = 1920x1080 ] && [ "$back" = 960x720 ]'
xdotool key alt+Return; sleep 1.2; full=$(geometry)
xdotool key alt+Return; sleep 1.2; back=$(geometry)
check "Alt+Enter likewise ($full, $back)" '[ "$full" = 1920x1080 ] && [ "$back" = 960x720 ]'

at 11.5
if f12; then
  shot=$(last_shot)
  size=$(identify -format %wx%h "$shot")
  # Sharp and exact: sampled at one pixel per 5x6 block and enlarged again, it is itself.
  convert "$shot" -sample '320x200!' -sample '1600x1200!' "$out/.resampled.png"
  blur=$(compare -metric AE "$shot" "$out/.resampled.png" null: 2>&1)
  check "F12 writes $shot: $size, 4:3, each pixel a 5x6 block of one colour ($blur pixels off)" \
    '[ "$size" = 1600x1200 ] && [ "$blur" = 0 ]'
else
  fail "F12 writes a screenshot (no line on stderr)"
fi

# Tune 1 plays from 14 s of show time: pause in the middle of it.
at 15.0; f12; before_time=$(shot_time); before_wall=$(now)
at 15.5; xdotool key Pause; pause_wall=$(now)
sleep 0.5; root_shot 3_pause_card
f12; paused_1=$(shot_time)
at 20.0; f12; paused_2=$(shot_time)
at 20.5; xdotool key Pause; resume_wall=$(now)
at 21.5; f12; after_time=$(shot_time); after_wall=$(now)
check "paused, show time stands still (screenshots at $paused_1 s and, 4 s later, $paused_2 s)" \
  '[ -n "$paused_1" ] && [ "$paused_1" = "$paused_2" ]'
held=$(python3 -c "print(round(($after_wall - $before_wall) - ($resume_wall - $pause_wall) - ($after_time - $before_time), 3))")
check "around the pause show time ran as the wall clock less the pause ($before_time s to $after_time s; off by $held s)" \
  "python3 -c 'import sys; sys.exit(abs($held) > 0.3)'"

at 25.0; for _ in 1 2 3 4 5; do xdotool key ctrl+minus; done
volume_wall=$(now)
sleep 0.2; root_shot 4_volume_note
at 26.5; xdotool key ctrl+equal key ctrl+equal
volume_up_wall=$(now)

at 28.0; xdotool key ctrl+p; sleep 0.5; root_shot 5_paused_by_ctrl_p
f12; ctrl_p_1=$(shot_time); sleep 1; f12; ctrl_p_2=$(shot_time)
xdotool key ctrl+p
check "Ctrl+P pauses too ($ctrl_p_1 s, a second later $ctrl_p_2 s)" '[ -n "$ctrl_p_1" ] && [ "$ctrl_p_1" = "$ctrl_p_2" ]'

at 30.0; xdotool key ctrl+q
end_wall=$(now)
for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
wait "$pid"
status=$?
pid=
check "Ctrl+Q ends the show at once with status 0 (got $status)" '[ "$status" = 0 ]'
others=$(grep -v 'screenshot ' "$out/window.err")
check "stderr holds only the screenshots' lines${others:+: $others}" '[ -z "$others" ]'

# The trace: every press event must be the held key's; none came from the window's keys.
/usr/bin/python3 - "$out/trace.jsonl" <<'EOF' || failures=$((failures + 1))
import json, sys
hz = 1193182
presses = [e for e in map(json.loads, open(sys.argv[1])) if e["event"] == "press"]
times = [e["at"] / hz for e in presses]
gaps = [b - a for a, b in zip(times, times[1:])]
print("      presses at %s s of show time, %d in all" % (", ".join("%.4f" % t for t in times[:4]), len(times)))
ok = len(times) >= 8 and abs(gaps[0] - 0.5) < 0.001 and all(abs(g - 1 / 10.9) < 0.001 for g in gaps[1:])
# Held 1.5 s of wall time: the disk device paces show time some 5 % fast, and a
# repeat due within the frame after the release is already on its way. F11 comes
# 0.5 s later: any press of it would be far out.
ok = ok and times[-1] - times[0] < 1.65  # the held key's presses only: none from F1, F11, F12, Pause, Ctrl+...
print(("ok    " if ok else "FAIL  ") + "the held key: one press, 500 ms later repeats %.1f ms apart (%s); no press from a window key"
      % (1000 * sum(gaps[1:]) / max(1, len(gaps) - 1), "%d presses over %.3f s" % (len(times), times[-1] - times[0])))
waiting = [e["waiting"] for e in presses]
ok_waiting = waiting == list(range(1, len(waiting) + 1))
print(("ok    " if ok_waiting else "FAIL  ") + "each press waits in the buffer (S0 tests no key): %s" % waiting)
sys.exit(0 if ok and ok_waiting else 1)
EOF

# The sound: silent through the pause, faded out and in, at half the level after five volume steps down
# (--volume 100 to 50), then 0.7 after two up (70).
# SDL's disk writer keeps its own pace (10 ms per 10.7 ms buffer): its seconds are
# measured against the run's wall time.
/usr/bin/python3 - "$out/audio.raw" "$(python3 -c "print($resume_wall - $pause_wall)")" \
  "$(python3 -c "print($volume_wall - $resume_wall)")" "$(python3 -c "print($end_wall - $start)")" \
  "$(python3 -c "print($volume_up_wall - $volume_wall)")" <<'EOF' || failures=$((failures + 1))
import sys
import numpy as np
x = np.fromfile(sys.argv[1], dtype=np.int16).astype(np.int32)
pause_s, volume_after_s, run_s = float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
rate = len(x) / run_s  # samples the device took per second of wall time (48000 on a real device)
print("      the device took %.0f samples a second" % rate)
full = np.abs(x).max()
zero = np.concatenate(([0], (x == 0).astype(np.int8), [0]))
edges = np.flatnonzero(np.diff(zero))
runs = list(zip(edges[::2], edges[1::2]))
first_sound = np.flatnonzero(x)[0] if full else len(x)
start, end = max(((a, b) for a, b in runs if a > first_sound), key=lambda r: r[1] - r[0])
length = (end - start) / rate
level = lambda a, b: np.abs(x[max(0, a):max(0, b)]).max(initial=0)
ok = abs(length - pause_s) < 0.15 and level(start - int(rate), start) > full / 2 and level(end, end + int(rate)) > full / 2
print(("ok    " if ok else "FAIL  ") + "the sound stops for the pause and resumes: silent %.2f s (device time) of a %.2f s pause, sound on both sides" % (length, pause_s))
edge_out, edge_in = abs(x[start - 1]) / full, abs(x[end]) / full
ramp = edge_out < 0.05 and edge_in < 0.05 and level(start - 240, start - 200) > level(start - 40, start)
print(("ok    " if ramp else "FAIL  ") + "no click: the level fades to zero and back (last sample %.1f %%, first %.1f %% of full)" % (100 * edge_out, 100 * edge_in))
v = end + int(volume_after_s * rate)
before, after = level(v - 2 * int(rate), v - int(rate) // 4), level(v + int(rate) // 4, v + int(rate * 1.3))
ratio = after / before if before else 0
u = v + int(float(sys.argv[5]) * rate)
up = level(u + int(rate) // 4, u + int(rate)) / before if before else 0
vol = abs(ratio - 0.5) < 0.06 and abs(up - 0.7) < 0.06
print(("ok    " if vol else "FAIL  ") + "five volume steps down, then two up: the window's level %.2f, then %.2f of what it was (0.5, 0.7 wanted)" % (ratio, up))
sys.exit(0 if ok and ramp and vol else 1)
EOF

echo "== the window destroyed or killed from outside"
for how in windowclose windowkill; do
  SDL_AUDIODRIVER=dummy "$vorlan" --trace "$out/$how.jsonl" 2>"$out/$how.err" &
  pid=$!
  id=$(xdotool search --sync --name '^vorlan$' | head -1)
  sleep 1.5
  xdotool "$how" "$id"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  wait "$pid"
  status=$?
  pid=
  check "xdotool $how: status 1 (got $status), one line of its own: $(head -1 "$out/$how.err")" \
    '[ "$status" = 1 ] && [ "$(wc -l <"$out/$how.err")" = 1 ] && grep -q "^vorlan: the " "$out/$how.err"'
  check "xdotool $how: no partial trace kept" '[ ! -e "$out/$how.jsonl" ] && [ -z "$(ls -A "$out" | grep "$how.jsonl.part")" ]'
done

echo "== seeking, frame steps and --keys-out"
# S1, where tune 1 plays: seeks while playing and frame steps while paused. Every
# frame the window is handed must be the whole show's frame of that number, and
# a seek's first frame its target; the sound's silences must fade in and out.
"$vorlan" --headless --end S2 --trace "$out/whole.jsonl" --trace-frames >/dev/null 2>&1
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/seek_audio.raw" VORLAN_WINDOW_SYNC="$out/seek_shown.txt" \
  "$vorlan" --scale 3 --start S1 --end S1 --trace "$out/seek.jsonl" --trace-frames 2>"$out/seek.err" &
pid=$!
id=$(xdotool search --sync --name '^vorlan$' | head -1)
xdotool windowactivate --sync "$id" 2>/dev/null || true
start=$(now)
at 2.0; xdotool key Right
at 3.5; xdotool key shift+Left
at 5.0; xdotool key Pause
at 5.5; xdotool key period
at 6.0; xdotool key period
at 6.5; xdotool key comma; sleep 0.3; root_shot 6_frame_step_paused  # paused: a busy X server makes no gap in the sound
at 7.5; xdotool key Pause
at 9.0; xdotool key Left
at 10.0; xdotool key Prior
at 11.0; xdotool key Home
at 12.0; xdotool key Next  # S2's start is past the stretch: its last frame, and the run ends
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
wait "$pid"
status=$?
pid=
check "the seeking run ends at the stretch's last frame with status 0 (got $status)" '[ "$status" = 0 ]'
/usr/bin/python3 - "$out/whole.jsonl" "$out/seek.jsonl" "$out/seek_shown.txt" <<'EOF' || failures=$((failures + 1))
import json, sys
whole = {e["number"]: e["digest"] for e in map(json.loads, open(sys.argv[1])) if e["event"] == "frame"}
events = [json.loads(line) for line in open(sys.argv[2])]
# The pictures in the order shown: a seek goes from the one on the window, the
# one shown just before its target's (which comes "still", with no sound yet).
shown = [line.split() for line in open(sys.argv[3])]
frames = [e for e in events if e["event"] == "frame"]
seeks = [(i, e) for i, e in enumerate(events) if e["event"] == "seek"]
first, last = frames[0]["number"], frames[-1]["number"]
ok = True
def say(good, text):
    global ok
    ok = ok and good
    print(("ok    " if good else "FAIL  ") + text)
origins, looked = [], 0
for _, e in seeks:  # each seek's target appears after the one before's
    at = next((i for i in range(max(1, looked), len(shown)) if shown[i][2] == "still" and int(shown[i][0]) == e["to"]), None)
    origins.append(int(shown[at - 1][0]) if at is not None else None)
    looked = at + 1 if at is not None else looked
steps = [e["to"] - o if o is not None else None for (_, e), o in zip(seeks, origins)]
print("      seeks (from, to): %s" % ", ".join("(%d, %d)" % (e["from"], e["to"]) for _, e in seeks))
wanted = [(299, 300), (-60, -59), (1, 1), (1, 1), (-1, -1), (-300, -299)]  # 5 s: 299.6 frames, 1 s: 59.9
say(len(seeks) == 9, "nine seeks: Right, Shift+Left, . . , paused, Left, Page Up, Home, Page Down (%d)" % len(seeks))
if len(seeks) == 9:
    say(all(s is not None and lo <= s <= hi for s, (lo, hi) in zip(steps, wanted)),
        "Right 299.6 frames on, Shift+Left 59.9 back, the frame steps +1 +1 -1, Left 299.6 back: %s" % steps[:6])
    say(origins[3] == seeks[2][1]["to"] and origins[4] == seeks[3][1]["to"],
        "paused, each frame step goes on from the last one")
    say(seeks[6][1]["to"] == first and seeks[7][1]["to"] == first,
        "Page Up and Home go to S1's first frame %d (the stretch's start): %d, %d" % (first, seeks[6][1]["to"], seeks[7][1]["to"]))
    say(seeks[8][1]["to"] == last, "Page Down goes to the stretch's last frame %d: %d" % (last, seeks[8][1]["to"]))
landed = [next((e["number"] for e in events[i:] if e["event"] == "frame"), None) for i, _ in seeks]
say(landed == [e["to"] for _, e in seeks], "each seek's next frame is its target: %s" % landed)
wrong = [e["number"] for e in frames if whole.get(e["number"]) != e["digest"]]
say(not wrong, "all %d frames handed over are the whole show's frames of their numbers%s"
    % (len(frames), " (not: %s)" % wrong[:5] if wrong else ""))
say(not any(e["event"] == "press" for e in events), "no seek key reached the show's keyboard buffer")
sys.exit(0 if ok else 1)
EOF
/usr/bin/python3 - "$out/seek_audio.raw" <<'EOF' || failures=$((failures + 1))
import sys
import numpy as np
x = np.fromfile(sys.argv[1], dtype=np.int16).astype(np.int32)
full = np.abs(x).max()
zero = np.concatenate(([0], (x == 0).astype(np.int8), [0]))
edges = np.flatnonzero(np.diff(zero))
# The show's own rests fade in and out within 1 % of full; a wave cut off is a click.
runs = [(a, b) for a, b in zip(edges[::2], edges[1::2]) if b - a >= 48 and a > 0 and b < len(x)]
worst = max([max(abs(x[a - 1]), abs(x[b])) / full for a, b in runs], default=0)
paused = sum(1 for a, b in runs if b - a >= 48000)
ok = full > 0 and worst < 0.05 and paused == 1
print(("ok    " if ok else "FAIL  ") + "no click: each of %d silences of 1 ms or more fades out and in (the steepest edge %.1f %% of full), the pause's among them"
      % (len(runs), 100 * worst))
sys.exit(0 if ok else 1)
EOF

# Live keys in S3 and S4 (each ends its timed scene), written by --keys-out and
# played back headless: the same trace, event for event.
SDL_AUDIODRIVER=dummy "$vorlan" --scale 3 --start S3 --end S4 --trace "$out/live.jsonl" --keys-out "$out/keys.txt" \
  2>"$out/live.err" &
pid=$!
id=$(xdotool search --sync --name '^vorlan$' | head -1)
xdotool windowactivate --sync "$id" 2>/dev/null || true
sleep 2; xdotool key a
sleep 2; xdotool key b
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$pid" 2>/dev/null && kill "$pid"
wait "$pid"
status=$?
pid=
keys=$(cat "$out/keys.txt" 2>/dev/null)
check "two live keys end S3 and S4, status 0 (got $status), and --keys-out holds them: $keys" \
  '[ "$status" = 0 ] && [[ "$keys" =~ ^[0-9.]+,[0-9.]+$ ]]'
"$vorlan" --headless --start S3 --end S4 --keys "$keys" --trace "$out/replay.jsonl" >/dev/null 2>&1
check "replayed with --keys, the trace is the live run's ($(wc -l <"$out/live.jsonl") lines)" \
  'cmp -s "$out/live.jsonl" "$out/replay.jsonl"'

echo "screenshots to look at: $out/1_help_card.png $out/2_key_kept_note.png $out/3_pause_card.png $out/4_volume_note.png $out/5_paused_by_ctrl_p.png $out/6_frame_step_paused.png"
[ "$failures" = 0 ]
