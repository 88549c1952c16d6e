#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plays vorlan in a window on a virtual 1920x1080 display (Xvfb), takes screenshots
# at a few moments, presses keys and closes the window, and checks what can be
# checked from outside: the window's size, the 4:3 picture and the border colour,
# real key presses reaching the show, the exit statuses of closing, SIGINT and the
# failure cases. The screenshots are left in OUT_DIR for a person to look at.
#
# The scalings and looks are each started once: integer lines whole at 4:3, sharp blocks
# exact with at most one blended pixel at an edge, the tube's dark corners.
#
#   tools/window_check.sh [BUILD_DIR [OUT_DIR]]     (default: build, /tmp/vorlan-window-check)
#
# Takes about 90 s: the first timed scene, S3, starts 50 s into the show.
set -uo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
build=$(realpath "${1:-build}")
out=${2:-/tmp/vorlan-window-check}
vorlan=$build/vorlan

if [ -z "${WINDOW_CHECK_IN_XVFB:-}" ]; then
  [ -x "$vorlan" ] || { echo "no $vorlan: build first (tools/build.sh $build)"; exit 2; }
  mkdir -p "$out"
  WINDOW_CHECK_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$script" "$build" "$out"
fi

failures=0
pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
check() { if eval "$2"; then pass "$1"; else fail "$1"; fi; }

# A window manager, if there is one, for fullscreen; the checks that need one say so.
wm_pid=
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 1
fi
finish() { [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null; }
trap finish EXIT

# What a window manager's close button does (sent by hand: without a window
# manager nothing else would).
cc -o "$out/close_window" tools/close_window.c -lX11 || { echo "cannot build the close helper (libx11-dev)"; exit 2; }

# The window alone, so that positions below are the window's own.
shot() { import -window "$id" "$out/$1.png"; }
# Colour of one screen pixel as r,g,b.
colour_at() { convert "$out/$1.png" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
geometry() { xdotool getwindowgeometry "$1" | awk '/Geometry/ {print $2}'; }
window_of() { xdotool search --sync --name "^$1\$" | head -1; }

# The frame buffer as the show leaves it at each scene's end, to compare with.
"$vorlan" --headless --snapshots "$out/snapshots" >/dev/null
# Differing pixels between a 4:3 rectangle of a screenshot, read back at the
# centre of each of its 320x200 blocks, and a snapshot: 0 when colours, aspect,
# position and sharpness are all right.
differing() { # shot w h x y snapshot
  convert "$out/$1.png" -crop "$2x$3+$4+$5" +repage -sample '320x200!' "$out/.sampled.png"
  compare -metric AE "$out/.sampled.png" "$out/snapshots/$6.png" null: 2>&1
}
# Every pixel of the rectangle against the snapshot enlarged by whole blocks.
differing_blocks() { # shot w h x y snapshot
  convert "$out/$1.png" -crop "$2x$3+$4+$5" +repage "$out/.crop.png"
  convert "$out/snapshots/$6.png" -sample "$2x$3!" "$out/.blocks.png"
  compare -metric AE "$out/.crop.png" "$out/.blocks.png" null: 2>&1
}
# Pixels of the rectangle in none of the snapshot's colours (where blocks meet)
# with another such pixel just below (or, with "across", just right): 0 when every
# edge between two lines blends at most one row (at 1280 wide the columns are
# whole blocks of 4 and never blend), or between two columns at most one column.
blended_pairs() { # shot w h x y snapshot [across]
  local dx=0 dy=1
  [ "${7:-}" = across ] && dx=1 dy=0
  local palette
  palette=$(convert "$out/snapshots/$6.png" -unique-colors -depth 8 txt:- | awk 'NR > 1 { print $3 }' | tr '\n' ' ')
  convert "$out/$1.png" -crop "$2x$3+$4+$5" +repage -depth 8 txt:- | awk -v palette="$palette" -v dx=$dx -v dy=$dy '
    BEGIN { n = split(palette, p, " "); for (i = 1; i <= n; i++) known[p[i]] = 1 }
    NR > 1 { split($1, xy, /[,:]/); if (!($3 in known)) odd[xy[1] "," xy[2]] = 1 }
    END { pairs = 0; for (k in odd) { split(k, xy, ","); if (((xy[1] + dx) "," (xy[2] + dy)) in odd) pairs++ }
          print pairs }'
}

echo "== windowed, dummy audio device: $out"
# The trace on standard output: a window closed before the show's end keeps no trace file.
SDL_AUDIODRIVER=dummy VORLAN_WINDOW_SYNC="$out/window_sync.txt" "$vorlan" --trace - >"$out/window.jsonl" 2>"$out/window.err" &
pid=$!
id=$(window_of vorlan)
check "default window on a 1080p desktop is 4 x 320x240 ($(geometry "$id"))" '[ "$(geometry "$id")" = 1280x960 ]'
sleep 1.5
shot 1_s0
# S0's screen stands while its silence runs out (0 to 2.7 s).
d=$(differing 1_s0 1280 960 0 0 S0)
check "S0 in the window is S0's frame buffer ($d pixels differ)" '[ "$d" = 0 ]'
b=$(blended_pairs 1_s0 1280 960 0 0 S0)
check "--scaling sharp: exact colours inside the blocks, one blended row at most where lines meet ($b pixels over another)" '[ "$b" = 0 ]'
sleep 3
shot 2_s0_flashing
sleep 44   # S3, the first timed scene, runs from 50 s to 58 s of show
shot 3_s3
xdotool windowsize "$id" 1280 600
sleep 0.5
shot 4_s3_wide_window
# 1280x600: the picture is 800x600 at x 240; the bars left and right are the border.
left=$(colour_at 4_s3_wide_window 100 300)
right=$(colour_at 4_s3_wide_window 1180 300)
background=$(convert "$out/snapshots/S3.png" -format "%[fx:int(255*p{0,0}.r)],%[fx:int(255*p{0,0}.g)],%[fx:int(255*p{0,0}.b)]" info:)
check "border left ($left) = right ($right) = S3's background ($background)" \
  '[ "$left" = "$right" ] && [ "$left" = "$background" ]'
xdotool windowsize "$id" 960 720
xdotool windowactivate --sync "$id" 2>/dev/null || true
xdotool mousemove --window "$id" 480 360 key space   # without a window manager the pointer's window has the focus
sleep 1.5
shot 5_s4
xdotool key Insert key alt+x key F5   # S4 ends; S5 and S6 are untimed: keys wait in the buffer (the arrows and End are the window's)
sleep 3
shot 6_s5
"$out/close_window" "$id"
wait "$pid"
status=$?
check "closing the window ends the show with status 0 (got $status)" '[ "$status" = 0 ]'
keys=$(grep -c '"event":"key"' "$out/window.jsonl")
check "real key presses were taken by the show ($keys, in $(grep -o '"event":"key"[^}]*' "$out/window.jsonl" | grep -o 'S[0-9]*' | tr '\n' ' '))" \
  '[ "$keys" -ge 1 ]'
check "nothing on stderr" '[ ! -s "$out/window.err" ]'
# The window's own record of each picture against its sound (SDL's dummy device
# takes the samples as it plays them): none ahead by more than 5 ms, none more
# than 40 ms behind; pictures with no sound to keep step with (the first) aside.
read -r timed early late worst_ahead worst_behind < <(awk '$3 != "still" { n++; if ($3 > 5) a++; if ($3 < -40) b++;
  if (n == 1 || $3 > hi) hi = $3; if (n == 1 || $3 < lo) lo = $3 }
  END { print n + 0, a + 0, b + 0, hi + 0, lo + 0 }' "$out/window_sync.txt")
check "each picture shown with its sound: $timed timed, $worst_ahead ms ahead at most, $worst_behind ms at the latest ($early over 5 ms ahead, $late over 40 ms behind)" \
  '[ "$timed" -gt 1000 ] && [ "$early" = 0 ] && [ "$late" = 0 ]'

echo "== fullscreen, muted"
"$vorlan" --fullscreen --mute 2>"$out/fullscreen.err" &
pid=$!
id=$(window_of vorlan)
sleep 1.5
shot 7_fullscreen_s0
if [ -n "$wm_pid" ]; then
  check "fullscreen window covers the desktop ($(geometry "$id"))" '[ "$(geometry "$id")" = 1920x1080 ]'
  d=$(differing 7_fullscreen_s0 1440 1080 240 0 S0)
  check "fullscreen: S0 at 1440x1080, x 240, is S0's frame buffer ($d pixels differ)" '[ "$d" = 0 ]'
else
  echo "skip  fullscreen: no window manager (install openbox to check it)"
fi
sleep 3
shot 8_fullscreen_flashing
kill -INT "$pid"
wait "$pid"
status=$?
check "SIGINT ends the show with status 130 (got $status)" '[ "$status" = 130 ]'

echo "== --scale 2, an audio driver that fails"
SDL_AUDIODRIVER=nonexistent "$vorlan" --scale 2 2>"$out/no_audio.err" &
pid=$!
id=$(window_of vorlan)
sleep 1.5
shot 9_scale2_no_audio
d=$(differing 9_scale2_no_audio 640 480 0 0 S0)
check "--scale 2: S0 is S0's frame buffer ($d pixels differ)" '[ "$d" = 0 ]'
check "--scale 2 is 640x480 ($(geometry "$id"))" '[ "$(geometry "$id")" = 640x480 ]'
"$out/close_window" "$id"
wait "$pid"
status=$?
check "without an audio device the show plays on (status $status)" '[ "$status" = 0 ]'
check "one line on stderr: $(head -1 "$out/no_audio.err")" '[ "$(wc -l <"$out/no_audio.err")" = 1 ]'

echo "== scalings and looks, muted"
for look in "--scaling integer" "--scaling smooth" "--look crt" "--look crt-curved"; do
  name=$(echo "$look" | tr -d ' -')
  # shellcheck disable=SC2086 # the option and its value
  "$vorlan" --mute $look 2>"$out/$name.err" &
  pid=$!
  id=$(window_of vorlan)
  sleep 1.5
  shot "10_$name"
  case $look in
    *integer)
      # 4 window rows a line, 1067 wide for 4:3: whole rows, sharp columns.
      d=$(differing "10_$name" 1067 800 106 80 S0)
      convert "$out/10_$name.png" -crop 1067x800+106+80 +repage "$out/.crop.png"
      convert "$out/.crop.png" -sample '1067x200!' -sample '1067x800!' "$out/.lines.png"
      rows=$(compare -metric AE "$out/.crop.png" "$out/.lines.png" null: 2>&1)
      b=$(blended_pairs "10_$name" 1067 800 106 80 S0 across)
      check "$look: S0 at 1067x800, 106,80, is S0's frame buffer ($d differ), each line 4 equal rows ($rows differ), one blended column at most where columns meet ($b pixels beside another)" \
        '[ "$d" = 0 ] && [ "$rows" = 0 ] && [ "$b" = 0 ]' ;;
    *smooth)
      # Plain bilinear: as ImageMagick's triangle filter enlarges S0, within rounding.
      convert "$out/10_$name.png" -crop 1280x960+0+0 +repage "$out/.crop.png"
      convert "$out/snapshots/S0.png" -filter Triangle -resize '1280x960!' "$out/.smooth.png"
      d=$(compare -metric RMSE "$out/.crop.png" "$out/.smooth.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
      check "$look: S0 enlarged bilinearly (RMSE $d from ImageMagick's)" 'awk -v d="$d" "BEGIN { exit !(d < 0.005) }"' ;;
    *crt*)
      corner=$(colour_at "10_$name" 2 2)
      middle=$(convert "$out/10_$name.png" -crop 1280x960+0+0 -resize 1x1! -format "%[fx:int(255*r)]" info:)
      check "$look: the tube's corner is dark ($corner) and its face lit (mean red $middle)" \
        '[ "$corner" = 0,0,0 ] && [ "$middle" -gt 10 ]' ;;
  esac
  kill -INT "$pid"
  wait "$pid"
  status=$?
  check "$look: SIGINT ends it (status $status), nothing but that on stderr" \
    '[ "$status" = 130 ] && [ "$(grep -vc "stopped by SIGINT" "$out/$name.err")" = 0 ]'
done

echo "== --scale 6 on a 1080p desktop"
"$vorlan" --mute --scale 6 2>"$out/scale6.err" &
pid=$!
id=$(window_of vorlan)
check "--scale 6 is reduced to 4: $(geometry "$id"), $(head -1 "$out/scale6.err")" \
  '[ "$(geometry "$id")" = 1280x960 ] && grep -q "^vorlan: --scale 6 (1920x1440) does not fit the 1920x1080 screen; using 4$" "$out/scale6.err"'
"$out/close_window" "$id"
wait "$pid"

echo "== the pictures against their sound, from outside"
if command -v pulseaudio >/dev/null && command -v parec >/dev/null; then
  # Xvfb's frame buffer polled against a null PulseAudio sink's monitor, both in a folder of their own.
  if LIMITS="-40 5" tools/av_sync.sh "$build" 9 >"$out/av_sync.txt" 2>&1; then
    pass "$(grep 'picture changes' "$out/av_sync.txt")"
  else
    fail "tools/av_sync.sh: $(tail -2 "$out/av_sync.txt" | tr '\n' ' ')"
  fi
else
  echo "skip  the pictures against their sound: no pulseaudio (tools/setup.sh installs it)"
fi

echo "== no display"
env -u DISPLAY "$vorlan" 2>"$out/no_display.err"
status=$?
check "no display: status 1 (got $status) and one line: $(head -1 "$out/no_display.err")" \
  '[ "$status" = 1 ] && [ "$(wc -l <"$out/no_display.err")" = 1 ]'

echo "screenshots: $out/*.png"
[ "$failures" = 0 ]
