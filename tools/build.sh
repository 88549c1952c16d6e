#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds vorlan and vorlan-alt into build/ (or the folder given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "$@" >/dev/null  # play.sh may have left them off
cmake --build "$dir" -j"$(nproc)"
