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
# The fake stacks too (a seek's stack copy knows of them); only here: a fiber's fake frames outlive
# its run, and the fuzzer's thousands of runs would fill its memory with them.
(cd build-sanitize && ASAN_OPTIONS=$ASAN_OPTIONS:detect_stack_use_after_return=1 ctest --output-on-failure --no-tests=error -j"$jobs")
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
# Outputs that never lie: the fault suite, the music-macro fuzzer, ThreadSanitizer over recordings.
tools/ci_outputs.sh
# The seek rules' shared table through the window, under Xvfb.
python3 tools/window_seek_cases.py build
# The same bits elsewhere: the web page (node, headless Chromium), aarch64, Windows, the margin build.
tools/ci_platforms.sh
# A release: the source tarball, the Debian packages built and tested from it, the web page's site.
rm -rf build-release
tools/release.sh build-release
# The released site plays in Chromium, unpacked into a new folder.
site=$(mktemp -d)
tar -xzf build-release/vorlan-web-*.tar.gz -C "$site"
version=$(sed -n 's/^project(vorlan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
node web/test/release_site.mjs "$site/vorlan-web-$version" "$version" build/release-site.png
rm -rf "$site"
# The packages: lintian on the source and binary packages, a second build's bytes, mandoc's lint, then
# installed with apt-get in a fresh Debian 12 chroot; piuparts installs, purges and upgrades them from the last release.
"${as_root[@]}" tools/ci_ship.sh build-release build-ship-ci
