#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A whole show recorded as each kind of file: ffprobe lists twenty chapters,
# S0 .. S19 in order, each ending where the next begins, and one subtitle track
# with the nine text screens.
#   tests/recording_chapters_test.sh PROGRAM
set -euo pipefail
program=${1:?the program}
work=$(mktemp -d "${TMPDIR:-/tmp}/vorlan-chapters.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
for kind in mkv mp4; do
  file="$work/show.$kind"
  scale=(); [ "$kind" = mp4 ] && scale=(--record-scale 1)  # the smallest picture: the chapters are the point
  "$program" --record "$file" "${scale[@]}" 2>/dev/null
  chapters=$(ffprobe -v error -show_chapters -show_entries chapter=start_time,end_time:chapter_tags=title -of csv=p=0 "$file")
  count=$(printf '%s\n' "$chapters" | grep -c .)
  [ "$count" = 20 ] || { echo "$kind: $count chapters, not 20"; failed=1; }
  # Titles S0 .. S19 in order; each chapter starts where the one before ended.
  printf '%s\n' "$chapters" | awk -F, -v kind="$kind" '
    { if ($3 !~ ("^S" NR - 1 " ")) { print kind ": chapter " NR " is \"" $3 "\""; bad = 1 }
      if (NR > 1 && $1 != last_end) { print kind ": chapter " NR " starts at " $1 ", the one before ended at " last_end; bad = 1 }
      if (NR == 1 && $1 + 0 != 0) { print kind ": the first chapter starts at " $1; bad = 1 }
      last_end = $2 }
    END { exit bad }' || failed=1
  streams=$(ffprobe -v error -select_streams s -show_entries stream=codec_name -of csv=p=0 "$file")
  [ "$streams" = "$([ $kind = mkv ] && echo subrip || echo mov_text)" ] || { echo "$kind: subtitle tracks: '$streams'"; failed=1; }
  cues=$(ffmpeg -v error -i "$file" -map 0:s:0 -f webvtt - | grep -c -- '-->')
  [ "$cues" = 9 ] || { echo "$kind: $cues captions, not the nine text screens"; failed=1; }
done
[ "$failed" = 0 ] && echo "both kinds: 20 chapters and the nine text screens"
exit "$failed"
