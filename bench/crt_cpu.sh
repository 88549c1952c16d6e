#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The CPU --look crt and crt-curved cost in a 1280x960 window (--scale 4), beside
# --look sharp: each look played by bench/live_cpu.sh (Xvfb at 1920x1080, Mesa's
# llvmpipe, SDL's dummy audio device) for SECONDS of show or the whole show ("all",
# the default), all three at once, each on its own pair of cores (CORES_SHARP,
# CORES_CRT, CORES_CURVED; default 0,1 / 2,3 / 4,5), so that they meet the same
# machine. Exits 1 when a tube takes more than 15 % of one core or has more late
# frames than the sharp look.
#
#   bench/crt_cpu.sh [BUILD_DIR [SECONDS|all [vorlan options...]]]   (default: build all)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-all}
shift 2 2>/dev/null || shift $#
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A cores=([sharp]=${CORES_SHARP:-0,1} [crt]=${CORES_CRT:-2,3} [crt-curved]=${CORES_CURVED:-4,5})
for look in sharp crt crt-curved; do
  CORES=${cores[$look]} bench/live_cpu.sh "$build" "$seconds" --scale 4 --look "$look" "$@" >"$work/$look" 2>&1 &
done
wait
status=0
late() { sed -n 's/.* drawn, \([0-9]*\) late.*/\1/p' "$work/$1"; }
share() { sed -n 's/.*(\([0-9.]*\)% of one core).*/\1/p' "$work/$1"; }
for look in sharp crt crt-curved; do cat "$work/$look"; done
for look in crt crt-curved; do
  if [ -z "$(late "$look")" ] || [ "$(late "$look")" -gt "$(late sharp)" ]; then
    echo "crt_cpu: $look had $(late "$look") late frames, sharp $(late sharp)"; status=1
  fi
  if awk -v p="$(share "$look")" 'BEGIN { exit !(p == "" || p > 15) }'; then
    echo "crt_cpu: $look took $(share "$look") % of one core (at most 15)"; status=1
  fi
done
exit $status
