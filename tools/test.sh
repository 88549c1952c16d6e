#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in an ordinary build and
# once under AddressSanitizer and UndefinedBehaviorSanitizer (including one whole headless
# show of each program), where nothing may be reported.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)
tools/build.sh build
(cd build && ctest --output-on-failure -j"$jobs")
tools/build.sh build-sanitize -DVORLAN_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure -j"$jobs")
