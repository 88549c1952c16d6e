#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Seeking, timed: 200 random frames of each program, one after another, the
# time until each is handed over (p50, p95, maximum), cold and once the run is
# indexed; natively on one pinned core (and with workers on six), then the
# WebAssembly module under node.
# Goals: natively p95 <= 50 ms and max <= 150 ms; in the browser's engine p95 <= 300 ms.
#
#   bench/seek.sh [BUILD_DIR] [WEB_BUILD_DIR]      (defaults: build, build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
web=${2:-build-web}
cmake --build "$build" --target vorlan_seek >/dev/null
# Natively also with worker processes on other cores (VORLAN_WORKERS, default 5), pinned beside the run's own core.
cores=${VORLAN_CORES:-2-7}
for program in vorlan vorlan-alt; do
    taskset -c "${VORLAN_CORE:-2}" "$build/vorlan_seek" "$program"
    taskset -c "$cores" "$build/vorlan_seek" "$program" --workers "${VORLAN_WORKERS:-5}" | grep workers
done
if command -v emcmake >/dev/null; then
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
    [ -f "$web/CMakeCache.txt" ] || tools/web.sh "$web" >/dev/null
    cmake --build "$web" --target vorlan_seek >/dev/null
    for program in vorlan vorlan-alt; do
        taskset -c "${VORLAN_CORE:-2}" node --no-experimental-fetch "$web/vorlan_seek.js" "$program"
    done
fi
