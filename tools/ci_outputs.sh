#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The outputs' checks: the fault suite (hostile targets, signals, a full disk, a
# lost display), a short run of the music-macro fuzzer, and ThreadSanitizer over a
# recording of each kind. Builds what it needs in its own folders; exits non-zero
# on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/build.sh build-outputs -DVORLAN_WERROR=ON
tools/fault_suite.sh build-outputs
# Random command lines and random faults mid-run: 200 runs take under a minute, four at a time
# (tools/fault_random.py BUILD with no --seed draws anew).
tools/fault_random.py build-outputs --runs 200 --jobs 4 --seed 19  # a fixed draw that includes an early signal and a swapped snapshot folder
# 200 000 executions in four processes of 50 000: it keeps building and finds the easy faults.
rm -rf build-outputs-fuzz/logs
fuzz/run.sh build-outputs-fuzz -jobs=4 -workers=4 -runs=50000 >/dev/null 2>&1 || {
  echo "the music-macro fuzzer found something:"; tail -30 build-outputs-fuzz/logs/fuzz-*.log; exit 1; }
grep -h "^Done" build-outputs-fuzz/logs/fuzz-*.log
tools/tsan_recordings.sh build-outputs-tsan
echo "ci_outputs: all passed"
