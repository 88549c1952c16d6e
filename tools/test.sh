#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test three times: in an ordinary
# build, in the media-free core build (no SDL2, FFmpeg or libpng: the headless
# programs alone), and under AddressSanitizer and UndefinedBehaviorSanitizer
# (including one whole headless show of each program), where nothing may be
# reported. Warnings are errors in all three.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)
tools/build.sh build -DVORLAN_WERROR=ON
(cd build && ctest --output-on-failure --no-tests=error -j"$jobs")
tools/build.sh build-core -DVORLAN_MEDIA=OFF -DVORLAN_WERROR=ON
(cd build-core && ctest --output-on-failure --no-tests=error -j"$jobs")
tools/build.sh build-sanitize -DVORLAN_SANITIZE=ON -DVORLAN_WERROR=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure --no-tests=error -j"$jobs")
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
# Outputs that never lie: the fault suite, the music-macro fuzzer, ThreadSanitizer over recordings.
tools/ci_outputs.sh
# The same bits elsewhere: the web page (node, headless Chromium), aarch64, Windows, the margin build.
tools/ci_platforms.sh
# The Debian package, installed with apt-get in a fresh Debian 12 chroot.
"${as_root[@]}" tools/ci_ship.sh build-ship-ci
