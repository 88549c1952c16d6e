#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ThreadSanitizer over one recording of each kind (.mkv and .mp4): the recorder's
# conveyor (show thread, picture workers, writer) and the encoders' threads.
#   tools/tsan_recordings.sh [BUILD_DIR]      (default: build-tsan)
# Reports are suppressed only where they lie wholly inside FFmpeg's own libraries,
# each named with its reason in tools/tsan.supp. Exits 1 on any other report.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j"$(nproc)" --target vorlan-alt >/dev/null  # and the recorder module it opens
folder=$(mktemp -d /tmp/vorlan-tsan-XXXXXX)
trap 'rm -rf "$folder"' EXIT
# A key every 0.2 s of show time ends each timed scene early: every part of the
# recorder runs, in a fraction of the show's length.
keys=$(seq -s, 0.2 0.2 400)
status=0
for kind in mkv mp4; do
  TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp" \
    "$build/vorlan-alt" --record "$folder/show.$kind" --keys "$keys" >/dev/null 2>"$folder/$kind.log" || {
      echo "ThreadSanitizer: the $kind recording failed (status $?):"; tail -40 "$folder/$kind.log"; status=1; continue; }
  echo "ThreadSanitizer: $kind recording clean ($(stat -c %s "$folder/show.$kind") bytes)"
done
exit $status
