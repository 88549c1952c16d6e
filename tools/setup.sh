#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages vorlan needs that are not installed yet (as root, or through sudo).
#   tools/setup.sh play    what building and playing the show need
#   tools/setup.sh         all of it: the tests, the benchmarks and the checking tools too
set -euo pipefail
play_packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libpng-dev libcli11-dev
  libgl1 libgl1-mesa-dri  # the window's OpenGL, loaded by SDL at run time (Mesa's software rasteriser at least)
)
packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  # for the checks a person runs: a display without a screen, screenshots, key presses, media probes
  xvfb xauth openbox libx11-dev imagemagick xdotool ffmpeg sox python3-numpy
  mkvtoolnix  # mkvmerge -J reads the recordings' containers as another program sees them
  # tools/av_sync.sh: a sound server of its own (a null sink) to time the window's pictures against
  pulseaudio pulseaudio-utils
  # tools/ci_platforms.sh: the web page, its browser test, other processors
  emscripten node-acorn nodejs chromium g++-aarch64-linux-gnu qemu-user g++-mingw-w64-x86-64 wine wine64
  # tools/ci_outputs.sh: the music-macro fuzzer (clang's libFuzzer), ThreadSanitizer, peak memory
  clang libclang-rt-14-dev time
  # tools/ci_ship.sh and tools/release.sh: the Debian packages, their checks, the clean chroot, the manual page
  dpkg-dev debhelper file lintian appstream desktop-file-utils debootstrap man-db git mandoc piuparts
  # the completions' test: bash-completion's loader and zsh beside plain bash
  bash-completion zsh
)
case "${1:-all}" in
  play) packages=("${play_packages[@]}") ;;
  all) packages=("${play_packages[@]}" "${packages[@]}") ;;
  *) echo "usage: tools/setup.sh [play|all]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
