#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the web page into one folder: web-site/ beside the build (default build-web/site),
# the release's index of checkpoints with it:
#   tools/web.sh [BUILD_DIR]     then serve it:  python3 -m http.server -d build-web/site 8000
# VORLAN_JOBS=8 caps the build's jobs (default: every processor).
# Needs Debian's emscripten (tools/setup.sh installs it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-web}
# Debian's emscripten runs its JavaScript optimiser with node, which must find Debian's acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
emcmake cmake -S "$root" -B "$build" -DVORLAN_MEDIA=OFF -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1 ||
  { cat "$log"; exit 1; }
cmake --build "$build" --target vorlan_web -j"${VORLAN_JOBS:-$(nproc)}"
site=$build/site
rm -rf "$site.new" && mkdir -p "$site.new"
cp "$build/vorlan.js" "$build/vorlan.wasm" "$root"/web/page/*.html "$root"/web/page/*.js "$site.new/"
# The release's index beside the module, made by the module itself (web/release_index.mjs).
node "$root/web/release_index.mjs" "$site.new" >"$log" 2>&1 || { tail -5 "$log" | cut -c1-300; exit 1; }
rm -rf "$site" && mv "$site.new" "$site"
echo "the page: $site ($(cat "$site"/*.html "$site"/*.js "$site"/*.wasm | gzip -9 | wc -c) bytes gzipped; $(tail -1 "$log"))"
