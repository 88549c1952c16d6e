#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The figures that matter for watching and rendering the show on this host:
# the headless run's CPU seconds and the recording speed per format
# against the last commit (record_speed.sh), a live run's CPU use per second of show under Xvfb
# (live_cpu.sh), how quickly a stretch of the show starts (skip_cpu.sh), and
# the Google Benchmark micro-benchmarks (pair steps, plot, busy_pause). Takes
# about five minutes on a many-core host.
#
#   bench/run_bench.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tools/build.sh "$build"
echo "== headless CPU per scene"
cmake --build "$build" --target vorlan_scene_cpu >/dev/null
"$build"/vorlan_scene_cpu
echo "== reaching a scene (--start)"
bench/skip_cpu.sh "$build"
echo "== headless CPU and recording speed"
bench/record_speed.sh HEAD "$build"  # this build beside the last commit
echo "== live run under Xvfb"
bench/live_cpu.sh "$build" 20
echo "== micro-benchmarks"
"$build"/vorlan_bench --benchmark_min_time=0.2
