#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole headless show of two revisions side by side, in one run: builds
# both in temporary worktrees (NEW defaults to HEAD), then times both programs
# of both builds alternately (hyperfine when installed, else /usr/bin/time).
#
#   bench/headless_vs_revision.sh OLD [NEW [RUNS]]     e.g. bench/headless_vs_revision.sh 88b63e2
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:?a revision to compare with, e.g. 88b63e2}
new_rev=${2:-HEAD}
runs=${3:-5}
work=$(mktemp -d /tmp/vorlan-bench-XXXXXX)
cleanup() {
  for tree in old new; do git worktree remove --force "$work/$tree" >/dev/null 2>&1 || true; done
  rm -rf "$work"
}
trap cleanup EXIT
for tree in old new; do
  [ "$tree" = old ] && at=$rev || at=$new_rev
  git worktree add --detach "$work/$tree" "$at" >/dev/null 2>&1
  cmake -S "$work/$tree" -B "$work/$tree-build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$work/$tree-build" -j"$(nproc)" --target vorlan vorlan-alt >/dev/null
done
for program in vorlan vorlan-alt; do
  old="$work/old-build/$program --headless"
  new="$work/new-build/$program --headless"
  if command -v hyperfine >/dev/null; then
    hyperfine --runs "$runs" --warmup 1 -N --command-name "$program $rev" "$old" --command-name "$program $new_rev" "$new"
  else
    for i in $(seq "$runs"); do
      /usr/bin/time -f "$program $rev: %e s wall, %U s user" $old >/dev/null
      /usr/bin/time -f "$program $new_rev: %e s wall, %U s user" $new >/dev/null
    done
  fi
done
