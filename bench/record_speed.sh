#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole show recorded by this build and by another revision, side by side on
# the same two pinned CPUs, interleaved: ROUNDS rounds (default 3), each recording
# every kind with both builds, the order swapped every round, so that the
# machine's other work falls on both alike. Prints every run, then for each kind
# the medians, the ratios this / REV (wall, CPU, size) and the peak resident
# memory of each (/usr/bin/time). Then decodes this build's .mkv and compares it
# with the show's frames (tools/check_recording.py).
#
#   bench/record_speed.sh REV [BUILD_DIR]     (default BUILD_DIR: build)
#   e.g. CORES=12,13 bench/record_speed.sh main
#
# REV is built once into a worktree of its own, /tmp/vorlan-rev-<commit> (kept for
# the next run; `git worktree remove` it when done). CORES (default 0,1): the two
# CPUs; PROGRAM (default vorlan); KINDS (default "mkv mp4"); ROUNDS; CHECK=0
# leaves out the decoding check.
set -euo pipefail
cd "$(dirname "$0")/.."
rev_arg=${1:?a revision to compare with, e.g. main or 88b63e2}
build=$(realpath "${2:-build}")
cores=${CORES:-0,1}
program=${PROGRAM:-vorlan}
kinds=${KINDS:-mkv mp4}
rounds=${ROUNDS:-3}

[ -x "$build/$program" ] || { echo "no $build/$program: build first (tools/build.sh)" >&2; exit 1; }
commit=$(git rev-parse --verify "$rev_arg^{commit}") || { echo "record_speed: $rev_arg is not a revision" >&2; exit 2; }
tree=/tmp/vorlan-rev-${commit:0:12}
if [ ! -x "$tree/build/$program" ]; then
  [ -d "$tree" ] || git worktree add --detach "$tree" "$commit" >/dev/null
  cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$tree/build" -j8 --target "$program" >/dev/null
fi
other="$tree/build"

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlan-record-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

show=$("$build/$program" --headless | awk '$1 == "total" { print $2 }')
echo "this: $build"
echo "REV:  $rev_arg ($other)"
echo "$program, the whole show ($show s), on CPUs $cores, $rounds rounds"
echo
printf '%-5s %-4s %-4s %8s %8s %8s %10s %9s\n' round kind side "wall s" "cpu s" "x real" "peak MB" "size MB"
# One recording: a line "kind side wall cpu peak_kb bytes" in $work/runs.
record() {
  local round=$1 kind=$2 side=$3 dir=$4 file="$work/show.$2"
  taskset -c "$cores" /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$dir/$program" --record "$file" >/dev/null 2>"$work/err" ||
    { echo "$kind $side: the recording failed:" >&2; tail -3 "$work/err" >&2; exit 1; }
  read -r wall user system peak <"$work/time"
  local bytes cpu
  bytes=$(stat -c %s "$file")
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
  rm -f "$file"
  echo "$kind $side $wall $cpu $peak $bytes" >>"$work/runs"
  awk -v r="$round" -v k="$kind" -v side="$side" -v w="$wall" -v c="$cpu" -v m="$peak" -v b="$bytes" -v show="$show" \
    'BEGIN { printf "%-5s %-4s %-4s %8.2f %8.2f %7.1fx %10.1f %9.1f\n", r, k, side, w, c, show / w, m / 1024, b / 1e6 }'
}
for round in $(seq 1 "$rounds"); do
  for kind in $kinds; do
    if [ $((round % 2)) -eq 1 ]; then
      record "$round" "$kind" this "$build"; record "$round" "$kind" REV "$other"
    else
      record "$round" "$kind" REV "$other"; record "$round" "$kind" this "$build"
    fi
  done
done

echo
printf '%-4s %-22s %-22s %-18s %s\n' kind "wall s (this/REV)" "cpu s (this/REV)" "size MB (this/REV)" "peak MB this, REV"
for kind in $kinds; do
  awk -v k="$kind" '
    function median(list, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
      return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    $1 == k { n[$2]++; wall[$2, n[$2]] = $3; cpu[$2, n[$2]] = $4; if ($5 > peak[$2]) peak[$2] = $5; size[$2] = $6 }
    END {
      for (side in n) {
        for (i = 1; i <= n[side]; i++) { w[i] = wall[side, i]; c[i] = cpu[side, i] }
        mw[side] = median(w, n[side]); mc[side] = median(c, n[side])
      }
      printf "%-4s %6.2f/%-6.2f = %5.2f  %6.2f/%-6.2f = %5.2f  %5.1f/%-5.1f = %5.2f  %5.1f, %5.1f\n", k,
        mw["this"], mw["REV"], mw["this"] / mw["REV"], mc["this"], mc["REV"], mc["this"] / mc["REV"],
        size["this"] / 1e6, size["REV"] / 1e6, size["this"] / size["REV"], peak["this"] / 1024, peak["REV"] / 1024
    }' "$work/runs"
done

if [ "${CHECK:-1}" != 0 ] && [[ " $kinds " == *" mkv "* ]]; then
  echo
  echo "this build's .mkv against the show's frames:"
  "$build/$program" --record "$work/show.mkv" --trace "$work/show.jsonl" --trace-frames >/dev/null 2>&1
  /usr/bin/python3 tools/check_recording.py "$work/show.mkv" "$work/show.jsonl"
fi
