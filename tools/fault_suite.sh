#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The outputs under hostile targets, signals, a full disk and a lost display.
#   tools/fault_suite.sh BUILD_DIR [commitment]
# ("commitment": only the cases of the outputs as one commitment, at the end.)
# Each case runs in a folder of its own under a temporary folder; it asserts the
# exit status, the one line said on the error stream, that no temporary file (".*.part-*")
# is left, and that an earlier file at the target is byte for byte the same.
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
user_alt=$alt  # the program as that user runs it
if [ "$(id -u)" -eq 0 ]; then
  if command -v setpriv >/dev/null; then as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups); fi
  # "nobody" may not reach the build folder (a clone in /root): the program and
  # its recorder module, copied where every user can run them.
  mkdir "$top/programs"; chmod 755 "$top/programs"
  for f in "$alt" "$build/vorlan-recorder.so"; do [ -f "$f" ] && install -m 755 "$f" "$top/programs/"; done
  user_alt=$top/programs/vorlan-alt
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

if [ "${2:-}" != commitment ]; then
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
    program=$alt; [ ${#user[@]} -gt 0 ] && program=$user_alt
    timeout 20 "${user[@]}" "$program" --headless "$option" "$target" >/dev/null 2>"$folder.err"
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
fi

# ---- the outputs as one commitment: kept together or not at all ----
# Each case below runs a program against earlier files and checks the promise:
# after any exit but 0 every file that was there is byte for byte what it was,
# and no temporary file is left; the cases that must succeed check that too.
fingerprint() {  # every file under $1 with its digest, links as links (temporary files are looked for apart)
  (cd "$1" && find . \( -type f -o -type l \) ! -name '*.err' ! -name '.*.part-*' -print0 | sort -z |
    while IFS= read -r -d '' f; do
      if [ -L "$f" ]; then echo "$f -> $(readlink "$f")"; else echo "$f $(sha256sum < "$f" | cut -c1-16)"; fi
    done)
}
# promise NAME STATUS WANT ERRFILE REGEX FOLDER BEFORE: the earlier files as they were (new ones only after a 0).
promise() {
  local name=$1 status=$2 want=$3 errors=$4 regex=$5 folder=$6 before=$7 problem=""
  [ "$status" = "$want" ] || problem+=" status $status, not $want;"
  [ -z "$regex" ] || grep -Eq -- "$regex" "$errors" || problem+=" message not /$regex/;"
  local left; left=$(find "$folder" -name '.*.part-*' 2>/dev/null | head -3 | tr '\n' ' ')
  [ -z "$left" ] || problem+=" temporary files left: $left;"
  local now; now=$(fingerprint "$folder")
  if [ "$want" != 0 ]; then
    [ "$now" = "$before" ] || problem+=" the folder changed: $(diff <(echo "$before") <(echo "$now") | grep '^[<>]' | head -4 | tr '\n' ' ');"
  else
    while IFS= read -r line; do [ -n "$line" ] || continue; grep -qxF -- "$line" <<<"$now" || problem+=" lost: ${line%% *};"; done < <(grep -v '\.wav \|\.jsonl \|\.mkv \|\.png ' <<<"$before")
  fi
  if [ -n "$problem" ]; then fail "$name" "$problem said: $(head -c 300 "$errors")"; else pass "$name: $(head -c 160 "$errors" | tr '\n' ' ')"; fi
}
earlier() { for f in "$@"; do mkdir -p "$(dirname "$f")"; echo "earlier $(basename "$f")" > "$f"; done; }
until_part() {  # $1: folder; waits for the run's temporary file there
  for _ in $(seq 200); do find "$1" -name '.*.part-*' 2>/dev/null | grep -q . && return 0; sleep 0.05; done; return 1
}

# A rename that fails part-way, made to fail by a preloaded rename() for the
# targets whose name ends in $FAIL_RENAME_TO: the files renamed before it go back.
fail_rename=""
if cc -shared -fPIC -o "$top/fail_rename.so" -x c - -ldl 2>/dev/null <<'C'; then fail_rename=$top/fail_rename.so; fi
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
int rename(const char *from, const char *to) {
    static int (*real)(const char *, const char *);
    if (!real) real = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    const char *fail = getenv("FAIL_RENAME_TO");
    size_t n = fail ? strlen(fail) : 0, m = strlen(to);
    if (n && m >= n && strcmp(to + m - n, fail) == 0) { errno = EIO; return -1; }
    return real(from, to);
}
C

case_closed_stderr() {  # a recording made with 2>&- is the same file as one made without
  earlier "$1/r.mkv"; local before; before=$(fingerprint "$1")
  "$alt" --record "$1/r.mkv" --end S2 2>&-; local status=$?
  "$alt" --record "$1/same.mkv" --end S2 2>/dev/null
  : > "$1.err"
  if cmp -s "$1/r.mkv" "$1/same.mkv"; then promise "$2" "$status" 0 "$1.err" "" "$1" "$before"
  else fail "$2" "status $status; the recording differs from one made with standard error open"; fi
}
case_closed_stdout() {  # --trace - with standard output closed: refused, the earlier WAV kept
  earlier "$1/t.wav"; local before; before=$(fingerprint "$1")
  "$alt" --headless --wav "$1/t.wav" --trace - >&- 2>"$1.err"
  promise "$2" $? 1 "$1.err" "standard output is closed" "$1" "$before"
}
case_closed_stdout_table() {  # the scene table to a closed standard output: the run and its WAV as ever
  earlier "$1/t.wav"; local before; before=$(fingerprint "$1")
  "$alt" --headless --wav "$1/t.wav" >&- 2>"$1.err"
  promise "$2" $? 0 "$1.err" "" "$1" "$before"; [ "$(head -c 4 "$1/t.wav")" = RIFF ] || fail "$2" "no WAV"
}
case_rename_fails() {  # the trace's rename fails: the WAV already renamed goes back
  [ -n "$fail_rename" ] || { skip "$2" "no C compiler for the preload"; return; }
  earlier "$1/t.wav" "$1/t.jsonl" "$1/shots/S0.png"; local before; before=$(fingerprint "$1")
  FAIL_RENAME_TO=t.jsonl LD_PRELOAD=$fail_rename ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 "$alt" --headless --wav "$1/t.wav" --trace "$1/t.jsonl" --snapshots "$1/shots" >/dev/null 2>"$1.err"
  promise "$2" $? 1 "$1.err" "t.jsonl" "$1" "$before"
}
case_rename_fails_last() {  # the last picture's rename fails: every earlier file back, the new ones gone
  [ -n "$fail_rename" ] || { skip "$2" "no C compiler for the preload"; return; }
  earlier "$1/t.wav" "$1/shots/S0.png" "$1/shots/S7.png"; local before; before=$(fingerprint "$1")
  FAIL_RENAME_TO=S19.png LD_PRELOAD=$fail_rename ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 "$alt" --headless --wav "$1/t.wav" --trace "$1/new.jsonl" --snapshots "$1/shots" >/dev/null 2>"$1.err"
  promise "$2" $? 1 "$1.err" "S19.png" "$1" "$before"
}
case_target_swapped() {  # the trace's target becomes a folder during the show: nothing replaced
  earlier "$1/t.wav" "$1/t.jsonl"; local before
  "$vorlan" --headless --wav "$1/t.wav" --trace "$1/t.jsonl" >/dev/null 2>"$1.err" &
  local pid=$!; until_part "$1"; rm "$1/t.jsonl"; mkdir "$1/t.jsonl"; before=$(fingerprint "$1")
  wait "$pid"; promise "$2" $? 1 "$1.err" "became a folder" "$1" "$before"
}
case_folder_moved() {  # the WAV's folder moved away and replaced by a link: no file left in either
  mkdir -p "$1/d" "$1/elsewhere"; earlier "$1/t.jsonl"; local before
  "$vorlan" --headless --wav "$1/d/t.wav" --trace "$1/t.jsonl" >/dev/null 2>"$1.err" &
  local pid=$!; until_part "$1/d"; mv "$1/d" "$1/d.moved"; ln -s elsewhere "$1/d"; before=$(fingerprint "$1")
  wait "$pid"; promise "$2" $? 1 "$1.err" "moved or replaced" "$1" "$before"
}
case_full_disk_later() {  # the trace fills its disk: the WAV on another one is not replaced either
  mkdir "$1/full"
  mount -t tmpfs -o size=64k tmpfs "$1/full" 2>/dev/null || { skip "$2" "cannot mount a tmpfs here"; return; }
  earlier "$1/t.wav" "$1/full/t.jsonl"; local before; before=$(fingerprint "$1")
  "$alt" --headless --wav "$1/t.wav" --trace "$1/full/t.jsonl" >/dev/null 2>"$1.err"
  promise "$2" $? 1 "$1.err" "No space left" "$1" "$before"
  umount "$1/full"
}
case_snapshot_link() {  # a link named S5.png in the snapshot folder: refused before the show
  earlier "$1/shots/S0.png"; ln -s S0.png "$1/shots/S5.png"; local before; before=$(fingerprint "$1")
  "$alt" --headless --snapshots "$1/shots" >/dev/null 2>"$1.err"
  promise "$2" $? 1 "$1.err" "S5.png.*symbolic link" "$1" "$before"
}
case_snapshot_folder_inside() {  # S10.png a folder in the snapshot folder: refused before the show
  earlier "$1/shots/S0.png"; mkdir "$1/shots/S10.png"; local before; before=$(fingerprint "$1")
  "$alt" --headless --snapshots "$1/shots" >/dev/null 2>"$1.err"
  promise "$2" $? 1 "$1.err" "S10.png.*a folder" "$1" "$before"
}
case_stale_temporary() {  # a run killed as PID 1 (a container): the next run as PID 1 is not blocked
  command -v unshare >/dev/null && unshare --pid --fork true 2>/dev/null || { skip "$2" "no PID namespace here"; return; }
  unshare --pid --fork "$vorlan" --headless --wav "$1/t.wav" >/dev/null 2>&1 &
  local outer=$!; until_part "$1"
  local inner; inner=$(ps -o pid= --ppid "$outer" | tr -d ' ')
  [ -n "$inner" ] && kill -KILL "$inner"; wait "$outer" 2>/dev/null
  local left; left=$(find "$1" -name '.*.part-*' | wc -l)
  unshare --pid --fork "$alt" --headless --wav "$1/t.wav" >/dev/null 2>"$1.err"; local status=$?
  if [ "$status" = 0 ] && [ "$(head -c 4 "$1/t.wav")" = RIFF ] && [ "$(find "$1" -name '.*.part-*' | wc -l)" = "$left" ]; then
    pass "$2: exit 0, the killed run's leftover left alone"
  else fail "$2" "status $status: $(head -c 200 "$1.err")"; fi
}
case_bind_mounted() {  # the trace's target a file mounted on its own: refused before the show, the WAV kept
  earlier "$1/t.wav" "$1/t.jsonl" "$1/other"; local before; before=$(fingerprint "$1")
  mount --bind "$1/other" "$1/t.jsonl" 2>/dev/null || { skip "$2" "cannot bind-mount here"; return; }
  "$alt" --headless --wav "$1/t.wav" --trace "$1/t.jsonl" >/dev/null 2>"$1.err"
  local status=$?; umount "$1/t.jsonl"  # the file under the mount, and the one mounted, each as it was
  promise "$2" "$status" 1 "$1.err" "t.jsonl.*(cross-device|mounted)" "$1" "$before"
}
case_long_name() {  # a legal 250-byte name: its temporary name fits too
  local name; name=$(printf 'n%.0s' $(seq 246)).wav; local before; before=$(fingerprint "$1")
  "$alt" --headless --wav "$1/$name" --trace "$1/${name%.wav}.x" >/dev/null 2>"$1.err"
  promise "$2" $? 0 "$1.err" "" "$1" "$before"; [ -s "$1/$name" ] || fail "$2" "no file under the long name"
}
case_sticky() {  # another user's writable file in a sticky folder: refused before the show, the earlier WAV kept
  [ "$(id -u)" -eq 0 ] && [ ${#as_user[@]} -gt 0 ] || { skip "$2" "needs root and setpriv"; return; }
  mkdir "$1/sticky"; chmod 1777 "$1/sticky"; earlier "$1/t.wav" "$1/sticky/t.jsonl"; chmod 666 "$1/sticky/t.jsonl" "$1/t.wav"
  local before; before=$(fingerprint "$1")
  "${as_user[@]}" "$user_alt" --headless --wav "$1/t.wav" --trace "$1/sticky/t.jsonl" >/dev/null 2>"$1.err"
  promise "$2" $? 1 "$1.err" "another user in a sticky folder" "$1" "$before"
}
case_same_by_descriptor() {  # --wav /proc/self/fd/1 while the trace goes to standard output, a file
  local before; : > "$1/t.jsonl"; before=$(fingerprint "$1")
  "$alt" --headless --wav /proc/self/fd/1 --trace - >"$1/t.jsonl" 2>"$1.err"
  promise "$2" $? 2 "$1.err" "same file" "$1" "$before"
}
case_same_trace_and_folder() {  # --trace x --snapshots x: one name, two outputs
  local before; before=$(fingerprint "$1")
  (cd "$1" && "$alt" --headless --trace x --snapshots x >/dev/null 2>"$1.err")
  promise "$2" $? 2 "$1.err" "same file" "$1" "$before"
}
case_same_picture() {  # --wav shots/S0.png --snapshots shots
  earlier "$1/shots/S0.png"; local before; before=$(fingerprint "$1")
  "$alt" --headless --wav "$1/shots/S0.png" --snapshots "$1/shots" >/dev/null 2>"$1.err"
  promise "$2" $? 2 "$1.err" "same file" "$1" "$before"
}
case_same_hard_link_picture() {  # the trace a hard link of a picture in the snapshot folder
  earlier "$1/shots/S3.png"; ln "$1/shots/S3.png" "$1/t.jsonl"; local before; before=$(fingerprint "$1")
  "$alt" --headless --trace "$1/t.jsonl" --snapshots "$1/shots" >/dev/null 2>"$1.err"
  promise "$2" $? 2 "$1.err" "same file" "$1" "$before"
}
# Values: each a command line, the status it must give and the words it must say.
case_value() {  # $3: arguments, $4: status, $5: message
  local before; before=$(fingerprint "$1")
  (cd "$1" && eval "\"\$alt\" --headless --end S0 $3" >/dev/null 2>"$1.err")
  promise "$2" $? "$4" "$1.err" "$5" "$1" "$before"
}

commitment_cases=(
  "closed stderr: the recording is the same file|case_closed_stderr"
  "closed stdout and --trace -: refused, the WAV kept|case_closed_stdout"
  "closed stdout, the table's: the WAV written|case_closed_stdout_table"
  "a rename fails part-way: the WAV put back|case_rename_fails"
  "the last picture's rename fails: all put back|case_rename_fails_last"
  "a target made a folder during the show|case_target_swapped"
  "a folder moved and replaced by a link|case_folder_moved"
  "a full disk under a later output (tmpfs)|case_full_disk_later"
  "a link named S5.png in the snapshot folder|case_snapshot_link"
  "a folder named S10.png in the snapshot folder|case_snapshot_folder_inside"
  "a stale temporary file of a run killed as PID 1|case_stale_temporary"
  "a 250-byte target name|case_long_name"
  "a target mounted on its own (a bind mount)|case_bind_mounted"
  "another user's file in a sticky folder|case_sticky"
  "--wav /proc/self/fd/1 with --trace - to that file|case_same_by_descriptor"
  "--trace x --snapshots x|case_same_trace_and_folder"
  "--wav shots/S0.png --snapshots shots|case_same_picture"
  "the trace a hard link of a snapshot picture|case_same_hard_link_picture"
)
for entry in "${commitment_cases[@]}"; do
  "${entry#*|}" "$(new_case)" "${entry%%|*}"
done
value_cases=(  # arguments | status | message
  "--speed 1/64|0|"
  "--speed 3/192|0|"
  "--speed ' 2'|2|not a number"
  "--speed '2 '|2|not a number"
  "--speed +44|2|not a number"
  "--speed 0x10|2|not a number"
  "--speed 1/0|2|not a number"
  "--volume ' 50'|2|whole number"
  "--volume '50 '|2|whole number"
  "--keys ' 1'|2|not a show time"
  "--keys '1 '|2|not a show time"
  "--snapshots afile|1|is a regular file, not a folder"
)
for entry in "${value_cases[@]}"; do
  IFS='|' read -r arguments want message <<<"$entry"
  folder=$(new_case); : > "$folder/afile"
  case_value "$folder" "values: $arguments" "$arguments" "$want" "$message"
done

echo "fault suite: $passed passed, $failures failed, $skipped skipped"
[ "$failures" -eq 0 ]
