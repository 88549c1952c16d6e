#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and playing need, builds the two programs (nothing else)
# and plays the show; options go to vorlan, e.g. --fullscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp /tmp/vorlan-play-XXXXXX.log)
step() { echo "vorlan: $1"; }
quietly() {
  if ! "$@" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "vorlan: that step failed; the whole log is $log" >&2
    exit 1
  fi
}
step "checking the Debian packages that building and playing need"
tools/setup.sh play
# Ninja compiles a library's files while the one before it still links (make waits),
# a player needs no debug tables, and without the tests the configuring takes a
# third of the time: together a third off the first build.
generator=()
[ -e build/CMakeCache.txt ] || generator=(-G Ninja)
step "configuring build/"
quietly cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
step "building vorlan and vorlan-alt on $(nproc) cores"
quietly cmake --build build -j"$(nproc)" --target vorlan vorlan-alt
rm -f "$log"
step "playing build/vorlan $*"
exec build/vorlan "$@"
