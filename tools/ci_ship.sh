#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that vorlan ships: builds the Debian package with CPack, checks what
# `cmake --install` puts where, that the manual page renders and the completions
# know every option, then installs the .deb with apt-get into a fresh Debian 12
# chroot (nothing but debootstrap's minimal system) and runs both programs there.
#
#   sudo tools/ci_ship.sh [--fresh] [BUILD_DIR]
#
#   BUILD_DIR   where the package is built (default build-ship-ci)
#   --fresh     remake the cached minimal system from scratch
#
# The minimal system is made once with debootstrap, from the Debian mirror the
# host's apt uses, and kept in /var/tmp/vorlan-ship-base; every run installs into
# a new copy of it (/var/tmp/vorlan-ship-chroot), so no run sees another's packages.
# Exits non-zero on the first failure.
set -euo pipefail

die() { echo "ci_ship: $*" >&2; exit 1; }
fresh=0 build=""
while [ $# -gt 0 ]; do
  case $1 in
    --fresh) fresh=1 ;;
    -h|--help) sed -n '3,16{s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) build=$1 ;;
  esac
  shift
done
[ "$(id -u)" -eq 0 ] || die "needs root for debootstrap and chroot (try: sudo $0)"
export PATH="$PATH:/usr/sbin:/sbin" LC_ALL=C.UTF-8
repo=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
build=$(realpath -m "${build:-$repo/build-ship-ci}")
base=/var/tmp/vorlan-ship-base
root=/var/tmp/vorlan-ship-chroot
suite=bookworm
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

# ---------------------------------------------------------------- build and package
step "build the package in $build"
mkdir -p "$build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DVORLAN_WERROR=ON >"$build/ci_ship-configure.log" 2>&1 || { cat "$build/ci_ship-configure.log"; die "configure failed"; }
cmake --build "$build" -j"$(nproc)" >"$build/ci_ship-build.log" 2>&1 || { tail -40 "$build/ci_ship-build.log"; die "build failed"; }
rm -f "$build"/vorlan_*.deb
(cd "$build" && cpack -G DEB) >"$build/ci_ship-cpack.log" 2>&1 || { cat "$build/ci_ship-cpack.log"; die "cpack failed"; }
deb=$(ls "$build"/vorlan_*.deb)
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libsdl2 libavcodec libpng16; do
  case $depends in *"$lib"*) ;; *) die "the package does not declare $lib" ;; esac
done

step "cmake --install: the standard places under the prefix"
staged=$(mktemp -d)
DESTDIR=$staged cmake --install "$build" >/dev/null
for f in bin/vorlan bin/vorlan-alt share/man/man1/vorlan.1.gz share/man/man1/vorlan-alt.1.gz \
         share/applications/vorlan.desktop share/icons/hicolor/256x256/apps/vorlan.png \
         share/bash-completion/completions/vorlan share/bash-completion/completions/vorlan-alt \
         share/zsh/vendor-completions/_vorlan share/doc/vorlan/README.md share/doc/vorlan/docs/scenes.md \
         "lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vorlan/vorlan-recorder.so"; do
  [ -e "$staged/usr/$f" ] || die "cmake --install did not put /usr/$f"
  echo "  /usr/$f"
done

step "the manual page renders, the completions and the manual know every option"
warnings=$(MANWIDTH=80 man --warnings -l "$staged/usr/share/man/man1/vorlan.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || die "man vorlan.1 warns: $warnings"
manual=$(sed 's/\\-/-/g' "$repo/packaging/vorlan.1.in")  # the page's template; roff's \- as plain hyphens
options=$("$build/vorlan" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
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

step "a minimal Debian 12 ($base)"
if [ $fresh -eq 1 ] || [ "$(cat "$base/.ship-state" 2>/dev/null)" != ready ]; then
  command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap
  entries=$(host_apt_entries)
  mirror=$(mirror_for "")
  [ -n "$mirror" ] || die "no $suite source in the host's apt lists"
  rm -rf --one-file-system "$base"
  mkdir -p "$base"
  include=()
  case $mirror in https:*) include=(--include=ca-certificates) ;; esac
  debootstrap --variant=minbase "${include[@]}" "$suite" "$base" "$mirror" >"$base.log" 2>&1 ||
    { tail -20 "$base.log"; die "debootstrap failed"; }
  {
    echo "deb $mirror $suite main"
    updates=$(mirror_for -updates); security=$(mirror_for -security)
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
cp "$deb" "$root/tmp/"

step "apt-get install ./$(basename "$deb")"
in_root apt-get update -q >"$root/tmp/apt.log" 2>&1 || { tail -20 "$root/tmp/apt.log"; die "apt-get update failed"; }
in_root sh -c "cd /tmp && apt-get install -y -q --no-install-recommends ./$(basename "$deb")" >>"$root/tmp/apt.log" 2>&1 ||
  { tail -30 "$root/tmp/apt.log"; die "apt-get install of the package failed"; }
echo "  $(grep -c '^Setting up' "$root/tmp/apt.log") packages set up"

step "vorlan --version, vorlan --headless, vorlan-alt --headless in the chroot"
version=$(in_root vorlan --version)
echo "  $version"
[ "$version" = "vorlan $(sed -n 's/^project(vorlan VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")" ] ||
  die "vorlan --version says '$version'"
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
# The recorder is a module the programs open only for --record: it must be in the package, where they look.
in_root vorlan-alt --start S19 --record /tmp/s19.mp4 >/dev/null 2>&1 || die "vorlan-alt --record failed (its module?)"
[ -s "$root/tmp/s19.mp4" ] || die "the recording is missing"
echo "  --record opens the recorder module under /usr/lib and writes its file"

step "man vorlan and the zsh completion in the chroot (man-db and zsh added now)"
in_root apt-get install -y -q --no-install-recommends man-db zsh >>"$root/tmp/apt.log" 2>&1 ||
  { tail -20 "$root/tmp/apt.log"; die "apt-get install man-db zsh failed"; }
page=$(in_root sh -c 'MANWIDTH=80 man vorlan-alt 2>&1')
for heading in "VORLAN(1)" "EXIT STATUS" "EXAMPLES" "--speaker"; do
  grep -qF -- "$heading" <<<"$page" || die "man vorlan-alt does not render (no $heading)"
done
echo "  man vorlan-alt renders the page"
zsh_says=$(in_root zsh -fc 'autoload -U compinit; compinit -u -d /tmp/zcompdump; print -r -- $_comps[vorlan] $_comps[vorlan-alt]')
[ "$zsh_says" = "_vorlan _vorlan" ] || die "zsh does not find the completion: '$zsh_says'"
echo "  zsh: compinit binds vorlan and vorlan-alt to _vorlan"
