#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes a release of the committed HEAD into one new folder:
#
#   tools/release.sh [OUT]        OUT must not exist or be empty (default: release)
#
#   OUT/vorlan-V.tar.gz             the source (git archive); it builds and passes its tests without git
#   OUT/vorlan_V.dsc, vorlan_V.tar.xz   the Debian source package, made from that tarball
#   OUT/vorlan_V_ARCH.deb           the programs, the window, the manual: built from that tarball
#   OUT/vorlan-recorder_V_ARCH.deb  the recorder module (FFmpeg's libraries)
#   OUT/vorlan_V_ARCH.buildinfo     what built the packages (the tools' versions, the flags, the date)
#   OUT/vorlan_V_ARCH.changes       the upload: the files above with their checksums (unsigned)
#   OUT/vorlan-web-V.tar.gz         the web page as a static site: unpack it on any static file host
#   OUT/SHA256SUMS                  every file above, for sha256sum -c
#
# V is debian/changelog's version, which must be CMake's project version and have
# its section in NEWS.md and its release in the metainfo. Every file's time is the
# changelog's date, so a release made twice from one commit is the same bytes, but
# for the .buildinfo (its build date) and the .changes, which holds its checksum.
# Uncommitted changes are left out. VORLAN_JOBS=4 caps the builds' jobs (default:
# every processor). Needs what tools/setup.sh installs (debhelper, emscripten).
set -euo pipefail

die() { echo "release: $*" >&2; exit 1; }
repo=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
out=$(realpath -m "${1:-$repo/release}")
if [ -e "$out" ] && [ -n "$(ls -A "$out" 2>/dev/null)" ]; then
  echo "release: $out is not empty; give a new folder" >&2
  exit 2
fi
cd "$repo"
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
project_version=$(sed -n 's/^project(vorlan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$version" = "$project_version" ] || die "debian/changelog says $version, CMakeLists.txt $project_version"
grep -q "^## $version " NEWS.md || die "NEWS.md has no section for $version"
grep -q "<release version=\"$version\"" packaging/example.vorlan.vorlan.metainfo.xml ||
  die "the metainfo has no release $version"
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
export SOURCE_DATE_EPOCH
# Files are clamped down to that date, never raised to it: a later one would leave the build's own times.
[ "$SOURCE_DATE_EPOCH" -le "$(date +%s)" ] || die "debian/changelog's date is still to come: the build's files would keep their own times"
[ -z "$(git status --porcelain --untracked-files=no)" ] || echo "release: uncommitted changes are left out" >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
t0=$SECONDS
step() { printf '==> %s (%d s)\n' "$1" $((SECONDS - t0)); }
mkdir -p "$work/out"

step "the source: vorlan-$version.tar.gz from $(git rev-parse --short HEAD)"
git archive --format=tar --prefix="vorlan-$version/" HEAD | gzip -9n >"$work/out/vorlan-$version.tar.gz"
tar -xzf "$work/out/vorlan-$version.tar.gz" -C "$work"
source=$work/vorlan-$version
[ ! -e "$source/.git" ] || die "the tarball holds a .git"

step "the source package and the packages, built and tested from the tarball (log: build.log in OUT on failure)"
jobs=${VORLAN_JOBS:-auto}
(cd "$source" && dpkg-buildpackage -us -uc -F -j"$jobs") >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log"; cp "$work/build.log" "$work/out/" 2>/dev/null; die "dpkg-buildpackage failed"; }
grep -E '^[0-9]+% tests passed' "$work/build.log" || die "the package build ran no tests"
changes=vorlan_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes
# The .changes lists every file of the build (source, packages, .buildinfo): they all go, checked against it.
files=$(sed -n '/^Checksums-Sha256:/,/^[^ ]/{s/^ [0-9a-f]\{64\} [0-9]* //p}' "$work/$changes")
[ -n "$files" ] || die "$changes lists no files"
(cd "$work" && sed -n '/^Checksums-Sha256:/,/^[^ ]/{s/^ \([0-9a-f]\{64\}\) [0-9]* /\1  /p}' "$changes" |
  sha256sum --quiet -c) || die "the files differ from $changes"
for f in $files; do cp "$work/$f" "$work/out/"; done
cp "$work/$changes" "$work/out/"

step "the web page's site: vorlan-web-$version.tar.gz"
site=$work/vorlan-web-$version
VORLAN_JOBS=${VORLAN_JOBS:-$(nproc)} "$source/tools/web.sh" "$work/web" >"$work/web.log" 2>&1 || { tail -40 "$work/web.log"; die "the web build failed"; }
cp -r "$work/web/site" "$site"
# The module carries the Emscripten runtime and the C and C++ libraries compiled into it: their notices go along.
{
  cat "$source/LICENSE"
  printf '\n%s\n' "vorlan.js and vorlan.wasm also hold the Emscripten runtime and the C and C++ libraries" \
    "compiled into them (musl, libc++, libc++abi, compiler-rt), each under its own permissive licence;" \
    "emscripten-copyright.txt, the notices of the Emscripten that built this site, lists them."
} >"$site/LICENSE"
cp /usr/share/doc/emscripten/copyright "$site/emscripten-copyright.txt"
cp -r "$source/docs/gallery" "$site/screenshots"  # the software centres' screenshots (the metainfo's links)
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --mode=u+rw,go+r,go-w \
  -C "$work" -cf - "vorlan-web-$version" | gzip -9n >"$work/out/vorlan-web-$version.tar.gz"

(cd "$work/out" && sha256sum -- * >SHA256SUMS)
mkdir -p "$out"
mv "$work/out"/* "$out/"
(cd "$out" && sha256sum --quiet -c SHA256SUMS) || die "the files in $out differ from SHA256SUMS"
step "release $version in $out"
(cd "$out" && ls -l --time-style=+ | tail -n +2 | awk '{ printf "  %10d  %s\n", $5, $NF }')
