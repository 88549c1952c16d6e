#!/usr/bin/env bash
# Installs what is missing, builds, and plays the show (options go to vorlan, e.g. --fullscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/build.sh build
exec build/vorlan "$@"
