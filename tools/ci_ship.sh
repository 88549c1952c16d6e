#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that vorlan ships, from a release folder that tools/release.sh made:
# lintian finds nothing in its source package or its packages, even pedantic or
# experimental; building them again from its source tarball in another folder
# gives the same bytes; the AppStream and desktop files validate; `cmake --install`
# puts every file in its place; mandoc's lint finds no warning in the manual pages,
# which render, and the completions know every option. Then, in a fresh Debian 12
# chroot (nothing but debootstrap's minimal system), apt-get installs vorlan alone
# (no FFmpeg library comes along, --record names the package it needs), then
# vorlan-recorder (--record works), and removing both leaves the system as it was.
# Last, piuparts installs and purges both packages, and upgrades to them from the
# previous release's, served from a local repository.
#
#   sudo tools/ci_ship.sh [--fresh] [--previous DIR] RELEASE_DIR [BUILD_DIR]
#
#   RELEASE_DIR     what tools/release.sh made
#   BUILD_DIR       where the package builds and the install check run (default build-ship-ci)
#   --fresh         remake the cached minimal systems and the previous release's packages
#   --previous DIR  the previous release's folder (its two .debs); without it they are
#                   built once from that release's commit (the tag vV, else the last
#                   commit that changed debian/changelog while V was its newest entry)
#
# The minimal system is made once with debootstrap, from the Debian mirror the
# host's apt uses, and kept in /var/tmp/vorlan-ship-base; every run installs into
# a new copy of it (/var/tmp/vorlan-ship-chroot), so no run sees another's packages.
# piuparts makes its own base from the same mirror, once, kept as
# /var/tmp/vorlan-piuparts-base.tar.gz; the previous release's packages are kept in
# /var/tmp/vorlan-ship-previous/V. VORLAN_JOBS=4 caps the build's jobs.
# Exits non-zero on the first failure.
set -euo pipefail

die() { echo "ci_ship: $*" >&2; exit 1; }
fresh=0 release="" build="" previous_dir=""
while [ $# -gt 0 ]; do
  case $1 in
    --fresh) fresh=1 ;;
    --previous) [ $# -ge 2 ] || die "--previous needs a folder"; previous_dir=$(realpath "$2"); shift ;;
    -h|--help) sed -n '3,32{s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) if [ -z "$release" ]; then release=$1; else build=$1; fi ;;
  esac
  shift
done
[ -n "$release" ] || die "give the release folder that tools/release.sh made"
[ "$(id -u)" -eq 0 ] || die "needs root for debootstrap, chroot and piuparts (try: sudo $0)"
command -v piuparts >/dev/null && command -v mandoc >/dev/null || die "piuparts or mandoc is missing (tools/setup.sh installs them)"
export PATH="$PATH:/usr/sbin:/sbin" LC_ALL=C.UTF-8
repo=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
build=$(realpath -m "${build:-$repo/build-ship-ci}")
base=/var/tmp/vorlan-ship-base
root=/var/tmp/vorlan-ship-chroot
piuparts_base=/var/tmp/vorlan-piuparts-base.tar.gz
previous_cache=/var/tmp/vorlan-ship-previous
suite=bookworm
jobs=${VORLAN_JOBS:-auto}
t0=$SECONDS
step() { printf '\n==> %s (%d s)\n' "$1" $((SECONDS - t0)); }

cleanup() {
  local rc=$?
  set +e
  [ -z "${staged:-}" ] || rm -rf "$staged"
  if [ -d "$root" ]; then
    for p in /proc/[0-9]*; do  # anything a failed step left running inside
      [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -TERM "${p#/proc/}" 2>/dev/null
    done
    mountpoint -q "$root/proc" && umount "$root/proc"
  fi
  if [ $rc -eq 0 ]; then echo "ci_ship: PASSED ($((SECONDS - t0)) s)"; else echo "ci_ship: FAILED (exit $rc)" >&2; fi
  exit $rc
}
trap cleanup EXIT

# ---------------------------------------------------------------- the release's packages
release=$(realpath "$release")
version=$(sed -n 's/^project(vorlan VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb=$release/vorlan_${version}_$arch.deb
recorder_deb=$release/vorlan-recorder_${version}_$arch.deb
dsc=$release/vorlan_$version.dsc
changes=$release/vorlan_${version}_$arch.changes
[ -f "$deb" ] && [ -f "$recorder_deb" ] || die "$release holds no vorlan $version packages for $arch"
[ -f "$dsc" ] && [ -f "$changes" ] || die "$release holds no source package or .changes for $version"
(cd "$release" && sha256sum --quiet -c SHA256SUMS) || die "the release's SHA256SUMS do not match its files"

step "lintian --pedantic --display-experimental on the source package and both packages"
# Every tag counts, down to the pedantic, informational and experimental ones; the
# .changes brings the .buildinfo along, and its own checks.
said=$(lintian --pedantic --display-info --display-experimental \
         --fail-on error,warning,info,pedantic,experimental "$changes" "$dsc" "$deb" "$recorder_deb" 2>&1) ||
  { printf '%s\n' "$said" | grep -v '^running with root privileges'; die "lintian has something to say"; }
said=$(printf '%s\n' "$said" | grep -v '^running with root privileges' || true)
[ -z "$said" ] || { printf '%s\n' "$said"; die "lintian has something to say"; }
echo "  nothing, in $(basename "$dsc"), $(basename "$deb"), $(basename "$recorder_deb") and $(basename "$changes")"
for field in Depends Recommends; do
  case $(dpkg-deb -f "$deb" "$field") in *libav*|*libsw*) die "vorlan's $field names an FFmpeg library" ;; esac
done
case $(dpkg-deb -f "$recorder_deb" Depends) in *libavcodec*) ;; *) die "vorlan-recorder does not depend on libavcodec" ;; esac
echo "  vorlan depends on: $(dpkg-deb -f "$deb" Depends)"

step "the packages again, from the release's source tarball in another folder: the same bytes"
mkdir -p "$build"
rebuild=$(mktemp -d "$build/rebuild.XXXXXX")
tar -xzf "$release/vorlan-$version.tar.gz" -C "$rebuild"
# The tests ran when the release was made; they change no byte of the packages.
(cd "$rebuild/vorlan-$version" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -jauto) >"$build/rebuild.log" 2>&1 ||
  { tail -30 "$build/rebuild.log"; die "the second package build failed"; }
for f in "$deb" "$recorder_deb"; do
  cmp "$f" "$rebuild/$(basename "$f")" || die "$(basename "$f") differs between two builds of one commit"
  echo "  $(basename "$f"): $(stat -c %s "$f") bytes, the same twice"
done
rm -rf "$rebuild"

step "the packages' files: cmake --install's standard places under /usr"
staged=$(mktemp -d)
dpkg-deb -x "$deb" "$staged"
dpkg-deb -x "$recorder_deb" "$staged"
for f in bin/vorlan bin/vorlan-alt share/man/man1/vorlan.1.gz share/man/man1/vorlan-alt.1.gz \
         share/applications/example.vorlan.vorlan.desktop share/metainfo/example.vorlan.vorlan.metainfo.xml \
         share/icons/hicolor/16x16/apps/vorlan.png share/icons/hicolor/32x32/apps/vorlan.png \
         share/icons/hicolor/48x48/apps/vorlan.png share/icons/hicolor/64x64/apps/vorlan.png \
         share/icons/hicolor/128x128/apps/vorlan.png share/icons/hicolor/256x256/apps/vorlan.png \
         share/icons/hicolor/scalable/apps/vorlan.svg \
         share/bash-completion/completions/vorlan share/bash-completion/completions/vorlan-alt \
         share/zsh/vendor-completions/_vorlan share/doc/vorlan/README.md share/doc/vorlan/docs/scenes.md \
         "lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vorlan/vorlan-recorder.so"; do
  [ -e "$staged/usr/$f" ] || [ -e "$staged/usr/$f.gz" ] || die "the packages have no /usr/$f"  # dh_compress packs long documents
  echo "  /usr/$f"
done

step "the desktop entry and the AppStream metadata validate, as installed"
desktop-file-validate "$staged"/usr/share/applications/*.desktop || die "desktop-file-validate finds faults"
# --no-net: the metadata's links are to the project's placeholder home, which no name server knows.
appstreamcli validate-tree --no-net --pedantic "$staged" || die "appstreamcli finds faults"

step "the manual pages pass mandoc's lint and render, the completions and the manual know every option"
for page in "$staged"/usr/share/man/man1/vorlan.1.gz "$staged"/usr/share/man/man1/vorlan-alt.1.gz; do
  # Warnings and worse fail; style remarks are shown. One page a call: mandoc 1.14.6
  # reads a second .gz of one call undecompressed.
  mandoc -Tlint -W warning "$page" || die "mandoc -Tlint warns about $(basename "$page")"
  remarks=$(mandoc -Tlint -W style "$page" 2>&1 || true)
  echo "  mandoc -Tlint $(basename "$page"): no warning, $(grep -c STYLE <<<"$remarks" || true) style remarks"
  [ -z "$remarks" ] || printf '    %s\n' "$remarks"
done
warnings=$(MANWIDTH=80 man --warnings -l "$staged/usr/share/man/man1/vorlan.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || die "man vorlan.1 warns: $warnings"
manual=$(sed 's/\\-/-/g' "$repo/packaging/vorlan.1.in")  # the page's template; roff's \- as plain hyphens
options=$("$staged/usr/bin/vorlan" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
for option in $options; do
  grep -qE -- "^\.(B|BR|BI) (.* )?$option( |\$)" <<<"$manual" ||
    die "the manual page does not describe $option"
  grep -q -- "$option" "$repo/packaging/vorlan.bash" || die "the bash completion does not offer $option"
  grep -q -- "$option" "$repo/packaging/_vorlan" || die "the zsh completion does not offer $option"
done
echo "  $(echo $options | wc -w) options in the manual page and both completions"
complete_words() {  # what bash completion offers after the words given
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vorlan; echo "${COMPREPLY[*]}"' _ \
    "$repo/packaging/vorlan.bash" "$@"
}
[ "$(complete_words vorlan --lo)" = "--look" ] || die "bash: vorlan --lo<TAB> gives '$(complete_words vorlan --lo)'"
[ "$(complete_words vorlan-alt --look '')" = "sharp crt crt-curved" ] || die "bash: --look <TAB> gives the wrong words"
[ "$(complete_words vorlan --speaker c)" = "cone" ] || die "bash: --speaker c<TAB> gives the wrong words"
echo "  bash: vorlan --lo<TAB> -> --look; --look <TAB> -> sharp crt crt-curved; --speaker c<TAB> -> cone"

# ---------------------------------------------------------------- the clean system
# "URI SUITE" of the host's enabled binary sources, one-line and deb822 files alike.
host_apt_entries() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '{ sub(/#.*/, "") } $1 == "deb" { i = 2; if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                                          if (i + 1 <= NF) print $i, $(i + 1) }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush(  nu, ns, a, b, U, S) {
           if (types ~ /deb/ && enabled != "no") { nu = split(uris, U); ns = split(suites, S)
             for (a = 1; a <= nu; a++) for (b = 1; b <= ns; b++) print U[a], S[b] }
           types = uris = suites = ""; enabled = "yes" }
         BEGIN { enabled = "yes" } /^#/ { next } /^[ \t]*$/ { flush(); next }
         { key = tolower($0); sub(/:.*/, "", key); val = $0; sub(/^[^:]*:[ \t]*/, "", val)
           if (key == "types") types = val; else if (key == "uris") uris = val
           else if (key == "suites") suites = val; else if (key == "enabled") enabled = tolower(val) }
         END { flush() }' "$f"
  done
}
mirror_for() { printf '%s\n' "$entries" | awk -v w="$suite$1" '$1 ~ /^https?:/ && $2 == w { print $1; exit }'; }

entries=$(host_apt_entries)
mirror=$(mirror_for "")
[ -n "$mirror" ] || die "no $suite source in the host's apt lists"
updates=$(mirror_for -updates); security=$(mirror_for -security)

step "a minimal Debian 12 ($base)"
if [ $fresh -eq 1 ] || [ "$(cat "$base/.ship-state" 2>/dev/null)" != ready ]; then
  command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap
  rm -rf --one-file-system "$base"
  mkdir -p "$base"
  include=()
  case $mirror in https:*) include=(--include=ca-certificates) ;; esac
  debootstrap --variant=minbase "${include[@]}" "$suite" "$base" "$mirror" >"$base.log" 2>&1 ||
    { tail -20 "$base.log"; die "debootstrap failed"; }
  {
    echo "deb $mirror $suite main"
    [ -z "$updates" ] || echo "deb $updates $suite-updates main"
    [ -z "$security" ] || echo "deb $security $suite-security main"
  } >"$base/etc/apt/sources.list"
  rm -rf "$base/var/lib/apt/lists/"*
  echo ready >"$base/.ship-state"
  echo "made Debian $(cat "$base/etc/debian_version")"
else
  echo "reusing Debian $(cat "$base/etc/debian_version") (--fresh remakes it)"
fi
for p in vorlan libsdl2-2.0-0 libavcodec59; do
  ! chroot "$base" dpkg-query -W "$p" >/dev/null 2>&1 || die "the minimal system already has $p"
done

step "a fresh copy: $root"
rm -rf --one-file-system "$root"
cp -a "$base" "$root"
mount -t proc proc "$root/proc"
in_root() {
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive chroot "$root" "$@"
}
# What is on the system, less apt's and dpkg's own books, logs and caches, what is
# only while it runs, and the backups adduser leaves when a dependency adds a user.
system_files() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./root -o -path ./run -o -path ./var/cache \
    -o -path ./var/log -o -path ./var/lib/apt -o -path ./var/lib/dpkg \) -prune -o -print |
    grep -vxE '\./etc/(passwd|group|shadow|gshadow)-' | sort)
}
installed_packages() { in_root dpkg-query -W -f '${binary:Package} ${Version}\n' | sort; }
in_root apt-get update -q >"$root/tmp/apt.log" 2>&1 || { tail -20 "$root/tmp/apt.log"; die "apt-get update failed"; }
# man-db and zsh for the manual's and the completion's checks, before anything of vorlan's.
in_root apt-get install -y -q --no-install-recommends man-db zsh >>"$root/tmp/apt.log" 2>&1 ||
  { tail -20 "$root/tmp/apt.log"; die "apt-get install man-db zsh failed"; }
packages_before=$(installed_packages)
files_before=$(system_files)
cp "$deb" "$recorder_deb" "$root/tmp/"

step "apt-get install ./$(basename "$deb"), without the recorder"
in_root sh -c "cd /tmp && apt-get install -y -q ./$(basename "$deb")" >"$root/tmp/install.log" 2>&1 ||
  { tail -30 "$root/tmp/install.log"; die "apt-get install of vorlan failed"; }
added=$(comm -13 <(printf '%s\n' "$packages_before" | cut -d' ' -f1) <(installed_packages | cut -d' ' -f1))
added_kb=$(for p in $added; do in_root dpkg-query -W -f '${Installed-Size}\n' "$p"; done | awk '{ s += $1 } END { print s }')
echo "  vorlan and $(($(wc -w <<<"$added") - 1)) packages it needs: $((added_kb / 1024)) MB installed"
! grep -E '^(libav|libsw|libpostproc)' <<<"$added" || die "installing vorlan alone brought FFmpeg's libraries"
echo "  no FFmpeg library among them"

step "vorlan --version, vorlan --headless, vorlan-alt --headless in the chroot"
said=$(in_root vorlan --version)
echo "  $said"
[ "$said" = "vorlan $version" ] || die "vorlan --version says '$said'"
for program in vorlan vorlan-alt; do
  table=$(in_root "$program" --headless) || die "$program --headless failed"
  total=$(awk '$1 == "total" { print $2 }' <<<"$table")
  rows=$(grep -c '^S[0-9]' <<<"$table" || true)
  [ "$rows" = 20 ] && [ -n "$total" ] || { printf '%s\n' "$table"; die "$program --headless: no full scene table"; }
  echo "  $program --headless: 20 scenes, $total s of show"
done
in_root vorlan --headless --speaker cone --wav /tmp/cone.wav >/dev/null || die "vorlan --speaker cone --wav failed"
in_root vorlan --headless --snapshots /tmp/shots >/dev/null || die "vorlan --snapshots failed"
[ -s "$root/tmp/cone.wav" ] && [ -s "$root/tmp/shots/S19.png" ] || die "the WAV file or the snapshots are missing"
echo "  --wav with --speaker cone and --snapshots write their files"
status=0
refusal=$(in_root vorlan-alt --start S19 --record /tmp/s19.mp4 2>&1) || status=$?
[ $status -eq 1 ] && grep -q "vorlan-recorder" <<<"$refusal" && [ ! -e "$root/tmp/s19.mp4" ] ||
  die "--record without the recorder: exit $status, '$refusal'"
echo "  --record without the recorder: $refusal"

step "apt-get install ./$(basename "$recorder_deb")"
in_root sh -c "cd /tmp && apt-get install -y -q ./$(basename "$recorder_deb")" >>"$root/tmp/install.log" 2>&1 ||
  { tail -30 "$root/tmp/install.log"; die "apt-get install of vorlan-recorder failed"; }
in_root vorlan-alt --start S19 --record /tmp/s19.mp4 >/dev/null 2>&1 || die "vorlan-alt --record failed (its module?)"
[ -s "$root/tmp/s19.mp4" ] || die "the recording is missing"
echo "  --record opens the recorder module under /usr/lib and writes its file"

step "man vorlan and the zsh completion in the chroot"
page=$(in_root sh -c 'MANWIDTH=80 man vorlan-alt 2>&1')
for heading in "VORLAN(1)" "EXIT STATUS" "EXAMPLES" "--speaker"; do
  grep -qF -- "$heading" <<<"$page" || die "man vorlan-alt does not render (no $heading)"
done
echo "  man vorlan-alt renders the page"
zsh_says=$(in_root zsh -fc 'autoload -U compinit; compinit -u -d /tmp/zcompdump; print -r -- $_comps[vorlan] $_comps[vorlan-alt]')
[ "$zsh_says" = "_vorlan _vorlan" ] || die "zsh does not find the completion: '$zsh_says'"
echo "  zsh: compinit binds vorlan and vorlan-alt to _vorlan"

step "apt-get remove vorlan vorlan-recorder, then autoremove: the system as it was"
in_root apt-get remove -y -q vorlan vorlan-recorder >>"$root/tmp/install.log" 2>&1 || die "apt-get remove failed"
in_root dpkg-query -W -f '${db:Status-Abbrev}\n' vorlan vorlan-recorder 2>/dev/null | grep -q . &&
  die "dpkg still knows vorlan: $(in_root dpkg-query -W -f '${binary:Package} ${db:Status-Abbrev}\n' vorlan vorlan-recorder)"
in_root apt-get autoremove --purge -y -q >>"$root/tmp/install.log" 2>&1 || die "apt-get autoremove failed"
[ "$(installed_packages)" = "$packages_before" ] ||
  die "packages differ after removing: $(diff <(printf '%s\n' "$packages_before") <(installed_packages) | head)"
left=$(diff <(printf '%s\n' "$files_before") <(system_files) || true)
[ -z "$left" ] || die "files differ after removing: $(head -20 <<<"$left")"
echo "  the same packages and the same files as before vorlan came"

# ---------------------------------------------------------------- piuparts
# The previous release's commit: its tag, else the last commit that changed the
# changelog while that release was its newest entry (a release's entry is final there).
previous_commit() {
  local c
  git_ rev-parse -q --verify "refs/tags/v$1^{commit}" && return
  for c in $(git_ log --format=%H -- debian/changelog); do
    [ "$(git_ show "$c:debian/changelog" | dpkg-parsechangelog -l- -S Version)" != "$1" ] || { echo "$c"; return; }
  done
  return 1
}
git_() { git -C "$repo" -c safe.directory='*' "$@"; }  # as root in a checkout that may be another user's

previous=$(dpkg-parsechangelog -l "$repo/debian/changelog" -o1 -c1 -S Version)
[ -n "$previous" ] || die "debian/changelog names no release before $version"
step "the previous release's packages, vorlan $previous, as a local repository"
repository=$previous_cache/$previous
if [ -n "$previous_dir" ]; then
  rm -rf --one-file-system "$repository"
  mkdir -p "$repository"
  cp "$previous_dir"/vorlan_"$previous"_"$arch".deb "$previous_dir"/vorlan-recorder_"$previous"_"$arch".deb "$repository/" ||
    die "$previous_dir holds no vorlan $previous packages for $arch"
  echo "  from $previous_dir"
elif [ $fresh -eq 1 ] || [ ! -f "$repository/.ship-state" ]; then
  commit=$(previous_commit "$previous") || die "no commit of release $previous found: give its folder with --previous"
  # The packages are the same bytes whenever they are built from one commit, so
  # building them again gives what that release published.
  rm -rf --one-file-system "$repository"
  mkdir -p "$build" "$repository"
  old=$(mktemp -d "$build/previous.XXXXXX")
  git_ archive --format=tar --prefix="vorlan-$previous/" "$commit" | tar -x -C "$old"
  (cd "$old/vorlan-$previous" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -j"$jobs") >"$build/previous.log" 2>&1 ||
    { tail -30 "$build/previous.log"; die "the build of $previous from $commit failed"; }
  cp "$old"/vorlan_"$previous"_"$arch".deb "$old"/vorlan-recorder_"$previous"_"$arch".deb "$repository/"
  rm -rf "$old"
  echo "  built from $(git_ rev-parse --short "$commit")"
else
  echo "  kept from an earlier run (--fresh builds them again)"
fi
(cd "$repository" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null && echo ready >.ship-state)
for f in "$repository"/*.deb; do echo "  $(basename "$f"): $(stat -c %s "$f") bytes"; done

# piuparts's base: made by piuparts itself (debootstrap's minimal system) from the host's mirror.
piuparts_options=(-d "$suite" -m "$mirror main" --fail-on-broken-symlinks --pedantic-purge-test
                  --bindmount "$repository" --extra-repo "deb [trusted=yes] file://$repository ./")
[ -z "$updates" ] || piuparts_options+=(--extra-repo "deb $updates $suite-updates main")
[ -z "$security" ] || piuparts_options+=(--extra-repo "deb $security $suite-security main")
if [ $fresh -eq 1 ] || [ ! -f "$piuparts_base" ]; then
  rm -f "$piuparts_base"
  piuparts_options+=(-s "$piuparts_base")  # saved right after it is made, before the tests
  made="made from $mirror"
else
  piuparts_options+=(-b "$piuparts_base")
  made="reused"
fi
step "piuparts: install and purge both packages, and upgrade to them from $previous (base $made)"
mkdir -p "$build"
piuparts "${piuparts_options[@]}" -l "$build/piuparts.log" "$deb" "$recorder_deb" >/dev/null 2>&1 ||
  { grep -E 'ERROR|FAIL' "$build/piuparts.log" | tail -20; die "piuparts failed (log: $build/piuparts.log)"; }
grep -q "PASS: Installation, upgrade and purging tests" "$build/piuparts.log" ||
  die "piuparts ran no upgrade test: it found no $previous in the local repository"
grep -E 'INFO: PASS:' "$build/piuparts.log" | sed 's/^[0-9m.s]* INFO: /  piuparts: /'
grep -E '^ *Unpacking vorlan.* over \(' "$build/piuparts.log" | sed 's/^ */  /' ||
  die "piuparts's log shows no package unpacked over $previous"
