#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two builds side by side, in one run: the headless show's CPU per program and
# per scene, then each recording's speed (x real time), peak resident memory and
# size on two CPUs, then what the other bench scripts measure of a live window
# (bench/live_cpu.sh, and bench/first_picture.sh when there is one).
#
#   bench/compare.sh OLD NEW      each a build folder or a git revision
#   e.g. bench/compare.sh 7c512d7 build       (a revision is built in a temporary worktree under /tmp)
#
# COMPARE_CPUS (default 0,1): the CPUs of the recordings (taskset); COMPARE_PROGRAMS
# (default vorlan): whose show is recorded; COMPARE_KINDS (default "mkv mp4");
# COMPARE_LIVE=0 leaves out the live window.
set -euo pipefail
cd "$(dirname "$0")/.."
old_arg=${1:?an old build folder or revision, e.g. 7c512d7}
new_arg=${2:-build}
cpus=${COMPARE_CPUS:-0,1}
programs=${COMPARE_PROGRAMS:-vorlan}
kinds=${COMPARE_KINDS:-mkv mp4}
first_cpu=${cpus%%[,-]*}

work=$(mktemp -d /tmp/vorlan-compare-XXXXXX)
cleanup() {
  for tree in "$work"/tree-*; do [ -d "$tree" ] && git worktree remove --force "$tree" >/dev/null 2>&1; done
  rm -rf "$work"
}
trap cleanup EXIT

# A build folder as it is (the scene CPU tool added), or a revision built afresh.
build_of() {
  local arg=$1 label=$2
  if [ -x "$arg/vorlan" ]; then
    cmake --build "$arg" --target vorlan_scene_cpu >/dev/null 2>&1 || true
    realpath "$arg"
    return
  fi
  local tree="$work/tree-$label"
  git worktree add --detach "$tree" "$arg" >/dev/null 2>&1 || { echo "compare: $arg is neither a build folder nor a revision" >&2; exit 2; }
  cmake -S "$tree" -B "$tree-build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$tree-build" -j8 --target vorlan vorlan-alt vorlan_scene_cpu >/dev/null
  echo "$tree-build"
}
old=$(build_of "$old_arg" old)
new=$(build_of "$new_arg" new)
echo "old: $old_arg ($old)"
echo "new: $new_arg ($new)"

echo
echo "== headless CPU per scene (host CPU seconds, one CPU: $first_cpu)"
for side in old new; do
  dir=${!side}
  if [ -x "$dir/vorlan_scene_cpu" ]; then taskset -c "$first_cpu" "$dir/vorlan_scene_cpu" >"$work/scenes-$side"
  else echo "scene - - (no vorlan_scene_cpu)" >"$work/scenes-$side"; fi
done
printf '%-6s %11s %11s %13s %13s\n' scene "vorlan old" "vorlan new" "vorlan-alt old" "vorlan-alt new"
paste <(tail -n +2 "$work/scenes-old") <(tail -n +2 "$work/scenes-new") |
  awk '{ printf "%-6s %11s %11s %13s %13s\n", $1, $2, $5, $3, $6 }'

echo
echo "== recordings on CPUs $cpus (peak resident memory from /usr/bin/time -v)"
printf '%-11s %-4s %-4s %8s %12s %9s %9s\n' program kind side "wall s" "x real time" "peak MB" "size MB"
for program in $programs; do
  show=$("$new/$program" --headless | awk '$1 == "total" { print $2 }')
  for kind in $kinds; do
    for side in old new; do
      dir=${!side}
      file="$work/$program-$side.$kind"
      taskset -c "$cpus" /usr/bin/time -v -o "$work/time" "$dir/$program" --record "$file" >/dev/null 2>"$work/err" ||
        { echo "$program $kind $side: failed"; tail -3 "$work/err"; continue; }
      wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time")
      peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
      size=$(stat -c %s "$file")
      awk -v p="$program" -v k="$kind" -v side="$side" -v w="$wall" -v show="$show" -v m="$peak" -v sz="$size" \
        'BEGIN { printf "%-11s %-4s %-4s %8.2f %11.1fx %9.1f %9.1f\n", p, k, side, w, show / w, m / 1024, sz / 1e6 }'
      rm -f "$file"
    done
  done
done

if [ "${COMPARE_LIVE:-1}" != 0 ]; then
  for script in bench/live_cpu.sh bench/first_picture.sh; do
    [ -x "$script" ] || continue
    echo
    echo "== $script"
    for side in old new; do
      printf '%s: ' "$side"
      "$script" "${!side}" || echo "($script failed on the $side build)"
    done
  done
fi
