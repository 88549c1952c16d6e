#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The same show on other processors and in the browser, each compared with the
# pinned known-good show (tools/golden_check.py): the web module under node,
# the page in headless Chromium, the media-free core for aarch64 (qemu-user) and
# for Windows (wine), and the margin build (trigonometry rounded to 32 bits).
# Exit status 0 when every one gives the pinned frames, WAV and trace.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
work=$(mktemp -d /tmp/vorlan-platforms-XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
jobs=${VORLAN_JOBS:-$(nproc)}  # VORLAN_JOBS=6 caps the builds on a shared machine
check() {  # program trace [wav]
  python3 tools/golden_check.py "$@" || failed=1
}
core_build() {  # folder, cmake options...
  local folder=$1; shift
  cmake --no-warn-unused-cli -S . -B "$folder" -DVORLAN_MEDIA=OFF -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$folder" -j"$jobs" >"$work/build.log" 2>&1 || { cat "$work/build.log"; return 1; }
}
run_shows() {  # label, runner, folder, suffix
  local label=$1 runner=$2 folder=$3 suffix=$4
  for program in vorlan vorlan-alt; do
    local out="$work/$label-$program"
    mkdir -p "$out"
    echo "== $label: $program"
    (cd "$out" && $runner "$root/$folder/$program$suffix" --headless --volume 100 --trace show.jsonl --trace-frames --wav show.wav >/dev/null) ||
      { echo "$label: $program failed"; failed=1; continue; }
    check "$program" "$out/show.jsonl" "$out/show.wav"
  done
}

# Debian's emscripten runs its JavaScript optimiser with node, which must find Debian's acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
seek_check() {  # label, runner, folder, suffix, seeks: random seeks of one run, every frame the whole show's
  local label=$1 runner=$2 folder=$3 suffix=$4 seeks=$5 output
  echo "== $label: seeking"
  cmake --build "$folder" --target vorlan_seek -j"$jobs" >"$work/build.log" 2>&1 || { cat "$work/build.log"; failed=1; return; }
  output=$($runner "$root/$folder/vorlan_seek$suffix" vorlan-alt --check --seeks "$seeks") || failed=1
  echo "$output"
  # Every platform here seeks from checkpoints, put back at their own addresses.
  if grep -q "keeps no checkpoints" <<<"$output"; then echo "$label: no checkpoints kept"; failed=1; fi
}

echo "== the web page"
tools/web.sh build-web >/dev/null
for program in vorlan vorlan-alt; do
  node web/test/node_show.mjs build-web/site "$program" "$work"
  check "$program" "$work/$program.jsonl" "$work/$program.wav"
done
# npm: Debian's package where the nodejs installed lacks it (a nodejs that bundles npm conflicts with it).
if ! command -v npm >/dev/null; then
  as_root=(); [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get install -y -q --no-install-recommends npm >/dev/null
fi
(cd web/test && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
mkdir -p "$work/page"
node web/test/page_test.mjs build-web/site "$work/page" || failed=1
node web/test/crt_test.mjs build-web/site "$work/page" || failed=1  # the page's --look crt (WebGL)
node web/test/player_test.mjs build-web/site "$work/page" "$work" || failed=1  # seeks against node's traces, checked above
node web/test/carried_test.mjs build-web/site || failed=1  # the release's index: seeks from it give the whole show's frames and samples
node web/test/access_test.mjs build-web/site || failed=1  # the keyboard alone, axe-core, the embedding options, another origin's iframe
node web/test/lighthouse_test.mjs build-web/site || failed=1  # accessibility 100, no layout shift, phone and desktop
for program in vorlan vorlan-alt; do check "$program" "$work/page/$program.web.jsonl"; done
# Debian's emscripten loads its module with the file system, not fetch, under node.
seek_check web "node --no-experimental-fetch" build-web .js 60

echo "== aarch64"
core_build build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
run_shows aarch64 qemu-aarch64 build-aarch64 ""
seek_check aarch64 qemu-aarch64 build-aarch64 "" 8  # emulated: some 18 times slower

echo "== Windows"
core_build build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
export WINEDEBUG=-all WINEPREFIX="$work/wine"
run_shows mingw wine build-mingw .exe
seek_check mingw wine build-mingw .exe 60

echo "== margin"
core_build build-margin -DVORLAN_TRIG_MARGIN=ON
run_shows margin "" build-margin ""

[ "$failed" -eq 0 ] && echo "every platform gives the pinned show" || echo "some platform differs from the pinned show"
exit "$failed"
