#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A whole show recorded as each kind of file, as players and muxing tools list
# it: ffprobe finds twenty chapters, S0 .. S19 in order, each ending where the
# next begins; one track of each kind, each the default; and one subtitle track
# with the nine text screens in plain words (MP4's: no sample of no length but
# the one closing the track). mkvmerge -J, where installed, reads each file
# without a warning. A stretch from S9 has S8's words from its start.
#   tests/recording_chapters_test.sh PROGRAM
set -euo pipefail
program=${1:?the program}
work=$(mktemp -d "${TMPDIR:-/tmp}/vorlan-chapters.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
if ! command -v mkvmerge >/dev/null; then echo "skip: mkvmerge is not installed: the files are not read with mkvmerge -J"; fi
# mkvmerge -J FILE: no warning or error, and (with "all-default") every track marked default.
mkvmerge_reads() {
  command -v mkvmerge >/dev/null || return 0
  mkvmerge -J "$1" | python3 -c '
import json, sys
info, kind, want_default = json.load(sys.stdin), sys.argv[1], sys.argv[2] == "all-default"
bad = [f"{kind}: mkvmerge: {m}" for m in info.get("warnings", []) + info.get("errors", [])]
if want_default:
    bad += [kind + ": mkvmerge: the " + t["type"] + " track is not the default" for t in info["tracks"]
            if not t["properties"].get("default_track")]
print("\n".join(bad)) if bad else None
sys.exit(1 if bad else 0)' "$2" "${3:-}"
}
for kind in mkv mp4; do
  file="$work/show.$kind"
  scale=(); [ "$kind" = mp4 ] && scale=(--record-scale 1)  # the smallest picture: the tracks are the point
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
  # One picture, one sound and one caption track, each the default (MP4's chapters are a data track of their own).
  tracks=$(ffprobe -v error -show_entries stream=codec_type:stream_disposition=default -of csv=p=0 "$file" | grep -v '^data')
  [ "$tracks" = "$(printf 'video,1\naudio,1\nsubtitle,1')" ] || { echo "$kind: tracks (kind, default): $(echo $tracks)"; failed=1; }
  streams=$(ffprobe -v error -select_streams s -show_entries stream=codec_name -of csv=p=0 "$file")
  [ "$streams" = "$([ $kind = mkv ] && echo subrip || echo mov_text)" ] || { echo "$kind: subtitle tracks: '$streams'"; failed=1; }
  captions=$(ffmpeg -v error -i "$file" -map 0:s:0 -f webvtt -)
  cues=$(printf '%s\n' "$captions" | grep -c -- '-->')
  [ "$cues" = 9 ] || { echo "$kind: $cues captions, not the nine text screens"; failed=1; }
  if [ "$kind" = mkv ]; then
    subrip=$(ffmpeg -v error -i "$file" -map 0:s:0 -c copy -f srt -)
    case "$subrip" in *"<"*) echo "mkv: the captions carry markup: $(printf '%s\n' "$subrip" | grep -m1 '<')"; failed=1 ;; esac
    mkvmerge_reads "$file" mkv all-default || failed=1
  else
    # Every sample lasts: the words, and the empty ones only for a gap between them; the muxer closes the track with one of no length.
    durations=$(ffprobe -v error -select_streams s -show_entries packet=duration -of csv=p=0 "$file" | sed '$d')
    printf '%s\n' "$durations" | awk '$1 !~ /^[0-9]+$/ || $1 == 0 { bad = 1 } END { exit bad }' ||
      { echo "mp4: caption samples of no length: $(echo $durations)"; failed=1; }
    mkvmerge_reads "$file" mp4 || failed=1
  fi
done
# A stretch from S9 begins under S8's words: they are its first caption, from its start.
"$program" --start S9 --end S10 --record "$work/s9.mkv" 2>/dev/null
first=$(ffmpeg -v error -i "$work/s9.mkv" -map 0:s:0 -f webvtt - 2>&1 | grep -A1 -m1 -- '-->' || true)
case "$first" in
  "00:00.000 --> "*"Anyways, this 32K intro"*) ;;
  *) echo "from S9: the first caption is '$first', not S8's words from the start"; failed=1 ;;
esac
[ "$failed" = 0 ] && echo "both kinds: 20 chapters, the default tracks and the nine text screens; S8's words from S9 on"
exit "$failed"
