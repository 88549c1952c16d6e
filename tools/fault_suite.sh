#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The outputs under hostile targets, signals, a full disk and a lost display.
#   tools/fault_suite.sh BUILD_DIR
# Each case runs in a folder of its own under a temporary folder; it asserts the
# exit status, the one line said on the error stream, that no ".NAME.part-PID"
# file is left, and that an earlier file at the target is byte for byte the same.
# As root the cases that need an ordinary user run as "nobody" (setpriv); a case
# that cannot be set up here says "skip" and why.
set -uo pipefail
build=$(cd "${1:?usage: tools/fault_suite.sh BUILD_DIR}" && pwd)
vorlan=$build/vorlan
alt=$build/vorlan-alt
top=$(mktemp -d /tmp/vorlan-faults-XXXXXX)
chmod 755 "$top"
trap 'rm -rf "$top"' EXIT
failures=0 passed=0 skipped=0

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  if command -v setpriv >/dev/null; then as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups); fi
fi

pass() { passed=$((passed + 1)); echo "ok    $1"; }
skip() { skipped=$((skipped + 1)); echo "skip  $1: $2"; }
fail() { failures=$((failures + 1)); echo "FAIL  $1: $2"; }

# check NAME STATUS WANT_STATUS STDERR_FILE MESSAGE_REGEX FOLDER [EARLIER_FILE EARLIER_COPY]
check() {
  local name=$1 status=$2 want=$3 errors=$4 message=$5 folder=$6 earlier=${7:-} copy=${8:-}
  local problem=""
  [ "$status" = "$want" ] || problem+=" status $status, not $want;"
  local lines; lines=$(grep -cvE '^vorlan(-alt)?: recording [0-9]+ % \(' "$errors")  # a recording's progress lines aside
  [ "$lines" = 1 ] || problem+=" $lines lines said, not one;"
  grep -Eq -- "$message" "$errors" || problem+=" message not /$message/;"
  if find "$folder" -name '.*.part-*' | grep -q .; then problem+=" temporary files left: $(find "$folder" -name '.*.part-*' | tr '\n' ' ');"; fi
  if [ -n "$earlier" ] && ! cmp -s "$earlier" "$copy"; then problem+=" the earlier $earlier changed;"; fi
  if [ -n "$problem" ]; then fail "$name" "$problem said: $(head -c 300 "$errors")"; else pass "$name: $(head -c 160 "$errors")"; fi
}

new_case() {  # a fresh folder, writable by the ordinary user too
  local folder; folder=$(mktemp -d "$top/case-XXXXXX"); chmod 777 "$folder"; echo "$folder"
}

# ---- targets: every output at every kind of thing that is not a regular file ----
outputs=("--wav:t.wav" "--trace:t.jsonl" "--record:t.mkv" "--snapshots:t")
for output in "${outputs[@]}"; do
  option=${output%%:*} name=${output#*:}
  for kind in device fifo folder missing readonly socket; do
    case_name="$option at a $kind"
    folder=$(new_case)
    target=$folder/$name user=() status_want=1
    case $kind in
      device)
        if ! mknod "$target" c 1 3 2>/dev/null; then skip "$case_name" "cannot make a device node here"; continue; fi
        [ "$option" = --snapshots ] && regex="not a folder" || regex="character device" ;;
      fifo) mkfifo "$target"; [ "$option" = --snapshots ] && regex="not a folder" || regex="FIFO" ;;
      folder)
        mkdir "$target"
        if [ "$option" = --snapshots ]; then chmod 555 "$target"; regex="cannot write"; user=("${as_user[@]}")
          if [ "$(id -u)" -eq 0 ] && [ ${#as_user[@]} -eq 0 ]; then skip "$case_name" "no setpriv for an ordinary user"; continue; fi
        else regex="a folder"; fi ;;
      missing) target=$folder/nowhere/$name; regex="does not exist" ;;
      readonly)
        if [ "$option" = --snapshots ]; then skip "$case_name" "a folder, not a file"; continue; fi
        echo earlier > "$target"; chmod 444 "$target"; regex="cannot replace"; user=("${as_user[@]}")
        if [ "$(id -u)" -eq 0 ] && [ ${#as_user[@]} -eq 0 ]; then skip "$case_name" "no setpriv for an ordinary user"; continue; fi ;;
      socket)
        if ! python3 -c "import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])" "$target" 2>/dev/null; then
          skip "$case_name" "cannot make a socket"; continue; fi
        [ "$option" = --snapshots ] && regex="not a folder" || regex="socket" ;;
    esac
    [ -e "$target" ] && [ -f "$target" ] && cp -p "$target" "$folder/../$(basename "$folder").copy"
    before=$(ls -la "$folder" | tail -n +2 | awk '{print $1, $NF}')
    timeout 20 "${user[@]}" "$alt" --headless "$option" "$target" >/dev/null 2>"$folder.err"
    status=$?
    check "$case_name" "$status" "$status_want" "$folder.err" "$regex" "$folder" \
      "$( [ -f "$target" ] && echo "$target")" "$folder/../$(basename "$folder").copy"
    after=$(ls -la "$folder" | tail -n +2 | awk '{print $1, $NF}')
    [ "$before" = "$after" ] || fail "$case_name" "the folder changed: $after"
  done
done

# A symlink to an earlier file: followed, the file replaced when complete, the link kept.
folder=$(new_case)
echo earlier > "$folder/real.wav"; ln -s real.wav "$folder/link.wav"
"$alt" --headless --wav "$folder/link.wav" >/dev/null 2>"$folder.err"
status=$?
if [ "$status" = 0 ] && [ -L "$folder/link.wav" ] && [ "$(head -c 4 "$folder/real.wav")" = RIFF ] && [ ! -s "$folder.err" ]; then pass "--wav through a symlink"
else fail "--wav through a symlink" "status $status, link $(ls -l "$folder/link.wav")"; fi

# ---- a full disk: a small tmpfs when this run may mount one, otherwise a file-size limit ----
folder=$(new_case)
echo earlier > "$folder/full.wav"; cp "$folder/full.wav" "$top/full.copy"
if mount -t tmpfs -o size=256k tmpfs "$folder" 2>/dev/null; then
  echo earlier > "$folder/full.wav"
  "$alt" --headless --wav "$folder/full.wav" --trace "$folder/full.jsonl" >/dev/null 2>"$top/full.err"
  check "a full disk (tmpfs)" $? 1 "$top/full.err" "No space left" "$folder" "$folder/full.wav" "$top/full.copy"
  [ -e "$folder/full.jsonl" ] && fail "a full disk (tmpfs)" "the trace was kept though the WAV failed"
  umount "$folder"
  # Snapshots on a disk that fills mid-show: exit 1, and no partial set of pictures.
  folder=$(new_case)
  mount -t tmpfs -o size=24k tmpfs "$folder"
  "$alt" --headless --snapshots "$folder/shots" >/dev/null 2>"$top/shots.err"
  check "snapshots on a full disk" $? 1 "$top/shots.err" "No space left" "$folder"
  [ -e "$folder/shots" ] && fail "snapshots on a full disk" "left: $(ls "$folder/shots" | head -5 | tr '\n' ' ')"
  umount "$folder"
else
  skip "a full disk (tmpfs)" "cannot mount here"
fi
folder=$(new_case)
echo earlier > "$folder/limit.wav"; cp "$folder/limit.wav" "$top/limit.copy"
(ulimit -f 64; exec "$alt" --headless --wav "$folder/limit.wav" --trace "$folder/limit.jsonl") >/dev/null 2>"$top/limit.err"
check "a file-size limit (SIGXFSZ)" $? 153 "$top/limit.err" "SIGXFSZ" "$folder" "$folder/limit.wav" "$top/limit.copy"

# ---- signals: during a headless run with every output, during each recording (at once and well into it) ----
wait_for_part() {  # until a temporary file shows in $1 or $2 seconds pass
  for _ in $(seq $(( $2 * 20 ))); do find "$1" -name '.*.part-*' | grep -q . && return 0; sleep 0.05; done
  return 1
}
for signal in INT TERM HUP PIPE; do
  number=$(kill -l "$signal")
  folder=$(new_case)
  for f in s.wav s.jsonl; do echo "earlier $f" > "$folder/$f"; cp "$folder/$f" "$top/$(basename "$folder")-$f"; done
  "$vorlan" --headless --wav "$folder/s.wav" --trace "$folder/s.jsonl" --snapshots "$folder/shots" >/dev/null 2>"$folder.err" &
  pid=$!
  wait_for_part "$folder" 10; sleep 0.3
  kill -s "$signal" "$pid"; wait "$pid"; status=$?
  check "SIG$signal, headless with every output" "$status" $((128 + number)) "$folder.err" "SIG$signal" "$folder" \
    "$folder/s.wav" "$top/$(basename "$folder")-s.wav"
  cmp -s "$folder/s.jsonl" "$top/$(basename "$folder")-s.jsonl" || fail "SIG$signal, headless" "the earlier trace changed"
  [ -e "$folder/shots" ] && fail "SIG$signal, headless" "a partial snapshot folder was left"
  for format in mkv mp4; do
    for moment in start recording; do
      folder=$(new_case)
      echo earlier > "$folder/r.$format"; cp "$folder/r.$format" "$top/r-$format.copy"
      "$alt" --record "$folder/r.$format" >/dev/null 2>"$folder.err" &
      pid=$!
      if [ $moment = start ]; then sleep 0.2; else wait_for_part "$folder" 60; sleep 1; fi
      kill -s "$signal" "$pid"; wait "$pid"; status=$?
      check "SIG$signal during the $format $moment" "$status" $((128 + number)) "$folder.err" "SIG$signal" "$folder" \
        "$folder/r.$format" "$top/r-$format.copy"
    done
  done
done
# SIGPIPE as a pipe's reader leaves: the trace on standard output.
folder=$(new_case)
"$vorlan" --headless --trace - --wav "$folder/p.wav" 2>"$folder.err" | head -c 100 >/dev/null
status=${PIPESTATUS[0]}
check "the trace's reader gone (SIGPIPE)" "$status" 141 "$folder.err" "SIGPIPE" "$folder"

# ---- the display lost under Xvfb ----
if command -v Xvfb >/dev/null; then
  folder=$(new_case)
  echo earlier > "$folder/x.wav"; cp "$folder/x.wav" "$top/x.copy"
  display=:$(( 90 + RANDOM % 500 ))
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  DISPLAY=$display SDL_AUDIODRIVER=dummy "$vorlan" --mute --wav "$folder/x.wav" --trace "$folder/x.jsonl" >/dev/null 2>"$folder.err" &
  pid=$!
  wait_for_part "$folder" 10; sleep 1
  kill -KILL "$xvfb"; wait "$xvfb" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "the display lost" "still running 10 s later"; }
  wait "$pid"; status=$?
  check "the display lost" "$status" 1 "$folder.err" "display was lost" "$folder" "$folder/x.wav" "$top/x.copy"

  # The window closed mid-show: a normal way to quit (exit 0), but the outputs are partial and not kept.
  if command -v xdotool >/dev/null && cc -o "$top/close_window" tools/close_window.c -lX11 2>/dev/null; then
    folder=$(new_case)
    echo earlier > "$folder/c.wav"; cp "$folder/c.wav" "$top/c.copy"
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    DISPLAY=$display SDL_AUDIODRIVER=dummy "$vorlan" --mute --wav "$folder/c.wav" --trace "$folder/c.jsonl" >/dev/null 2>"$folder.err" &
    pid=$!
    wait_for_part "$folder" 10; sleep 1
    id=$(DISPLAY=$display xdotool search --pid "$pid" 2>/dev/null | head -1)
    [ -n "$id" ] && DISPLAY=$display "$top/close_window" "$id"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "the window closed" "still running 10 s later"; }
    wait "$pid"; status=$?
    check "the window closed mid-show" "$status" 0 "$folder.err" "closed before the show's end" "$folder" "$folder/c.wav" "$top/c.copy"
    [ -e "$folder/c.jsonl" ] && fail "the window closed mid-show" "a partial trace was kept"
    kill "$xvfb"; wait "$xvfb" 2>/dev/null
  else
    skip "the window closed mid-show" "no xdotool or no libx11-dev"
  fi
else
  skip "the display lost" "no Xvfb"
fi

echo "fault suite: $passed passed, $failures failed, $skipped skipped"
[ "$failures" -eq 0 ]
