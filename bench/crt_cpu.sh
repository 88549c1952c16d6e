#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The CPU --look crt and crt-curved cost in the window, beside --look sharp: each
# look played by bench/live_cpu.sh (Xvfb at 1920x1080, Mesa's llvmpipe, SDL's dummy
# audio device) for SECONDS of show or the whole show ("all", the default), one
# after the other on the cores in CORES (default 0,1). Exits 1 when --look crt
# takes more than 15 % of one core or the sharp look more than 10 %, or a frame
# was late.
#
#   bench/crt_cpu.sh [BUILD_DIR [SECONDS|all [vorlan options...]]]   (default: build all)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-all}
shift 2 2>/dev/null || shift $#
export CORES=${CORES:-0,1}
status=0
for look in sharp crt crt-curved; do
  case $look in sharp) limit=10 ;; crt) limit=15 ;; *) limit= ;; esac
  LIMIT=$limit LATE_LIMIT=0 bench/live_cpu.sh "$build" "$seconds" --look "$look" "$@" || status=1
done
[ $status -eq 0 ] || echo "crt_cpu: a look went over its share of one core (sharp 10 %, crt 15 %) or a frame was late"
exit $status
