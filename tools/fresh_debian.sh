#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's two set-up commands as a newcomer would, on a fresh minimal
# Debian 12: a debootstrap --variant=minbase chroot with only git, ca-certificates
# and sudo added (and this machine's extra certificate authorities), where an
# ordinary user with sudo clones the committed HEAD and runs
#   tools/play.sh --headless     (the window needs a display; the rest is the same)
#   tools/test.sh
#
#   sudo tools/fresh_debian.sh [--as-root] [--package] [CHROOT_DIR]
#                                               (default /var/tmp/vorlan-fresh-debian)
#
# --as-root: root clones into /root and runs them there, as a root user would.
# --package: in place of the set-up commands, the packages are built from
#   debian/control's Build-Depends alone (apt-get build-dep), as a clean build
#   chroot would, running every test; the log must show no test skipped.
# --debs FOLDER: in place of both, the release's .debs in FOLDER are installed
#   with apt (their dependencies from the mirror) and both programs play
#   headless, one recording a stretch; nothing of the clone is used.
#
# The chroot is made anew on every run, from the Debian mirror the host's apt uses.
# Logs: CHROOT_DIR.play.log and CHROOT_DIR.test.log. Takes long: every package is fetched.
set -euo pipefail
die() { echo "fresh_debian: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || die "needs root for debootstrap and chroot"
export PATH="$PATH:/usr/sbin:/sbin" LC_ALL=C.UTF-8
repo=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
as_root=false package=false debs=
while [ $# -gt 0 ]; do
  case $1 in
    --debs) debs=$(realpath "$2"); shift ;;
    --as-root) as_root=true ;;
    --package) package=true ;;
    -*) die "unknown option $1" ;;
    *) break ;;
  esac
  shift
done
root=$(realpath -m "${1:-/var/tmp/vorlan-fresh-debian}")
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
         grep -E '^(deb |URIs:)' | grep -v security | grep -oE 'https?://[^ ]+' | head -n 1 || true)
[ -n "$mirror" ] || die "no Debian mirror in the host's apt sources"

unmount_all() {
  local m
  for m in dev/shm dev/pts dev sys proc; do mountpoint -q "$root/$m" && umount -l "$root/$m"; done
  return 0
}
trap unmount_all EXIT
unmount_all
rm -rf --one-file-system "$root"
mkdir -p "$root"
echo "==> debootstrap --variant=minbase bookworm with git, ca-certificates, sudo"
debootstrap --variant=minbase --include=git,ca-certificates,sudo bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -20 "$root.debootstrap.log"; die "debootstrap failed"; }
cp /etc/apt/sources.list "$root/etc/apt/" 2>/dev/null || true
cp /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null || true
if compgen -G "/usr/local/share/ca-certificates/*" >/dev/null; then
  cp /usr/local/share/ca-certificates/* "$root/usr/local/share/ca-certificates/"
  chroot "$root" update-ca-certificates >/dev/null
fi
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
# The chroot's own device nodes, on a tmpfs of its own: nothing in it reaches the host's devices.
dev=$root/dev
mount -t tmpfs -o mode=755,size=1m devices "$dev"
for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
  set -- $node
  mknod -m 666 "$dev/$1" c "$2" "$3"
done
mkdir "$dev/pts" "$dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$dev/pts"
ln -s pts/ptmx "$dev/ptmx"
ln -s /proc/self/fd "$dev/fd"
for n in 0:stdin 1:stdout 2:stderr; do ln -s "/proc/self/fd/${n%%:*}" "$dev/${n#*:}"; done
mount -t tmpfs -o mode=1777 shm "$dev/shm"
chroot "$root" useradd -m -s /bin/bash newcomer
echo 'newcomer ALL=(ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/newcomer"
if $as_root; then user=root home=/root; else user=newcomer home=/home/newcomer; fi
git clone -q "$repo" "$root$home/vorlan"
chroot "$root" chown -R "$user:" "$home/vorlan"
as_user() {
  env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME="$home" LANG=C.UTF-8 USER="$user" \
    /usr/sbin/chroot --userspec="$user:$user" "$root" bash -c "cd ~/vorlan && $1"
}
if [ -n "$debs" ]; then
  echo "==> the .debs of $debs installed and played (log $root.debs.log)"
  mkdir "$root/tmp/debs" && cp "$debs"/*.deb "$root/tmp/debs/"
  rm -f "$root"/tmp/debs/*-dbgsym_*.deb
  as_user "sudo apt-get update -q && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/debs/*.deb &&
           cd /tmp && vorlan --version && vorlan --headless && vorlan-alt --headless --end S2 &&
           vorlan-alt --record /tmp/s0.mkv --end S0 && ls -l /tmp/s0.mkv && dpkg -L vorlan | grep /man/" >"$root.debs.log" 2>&1 ||
    { tail -30 "$root.debs.log"; die "the .debs did not install or play"; }
  tail -n 4 "$root.debs.log"
  echo "fresh_debian: the .debs installed and played"
  exit 0
fi
if $package; then
  echo "==> the packages from their Build-Depends alone (log $root.package.log)"
  as_user "sudo apt-get update -q && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends build-essential dpkg-dev &&
           sudo DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q ./ &&
           DEB_BUILD_OPTIONS=parallel=$(nproc) dpkg-buildpackage -us -uc -b" >"$root.package.log" 2>&1 ||
    { tail -30 "$root.package.log"; die "the package build failed"; }
  grep -E "tests passed|tests failed out of" "$root.package.log" | tail -n 1
  # A test that finds a tool missing says so and skips: in a build from the
  # Build-Depends nothing may be missing. ctest's own log holds every test's
  # whole output, passed ones too.
  log=$(ls "$root$home"/vorlan/obj-*/Testing/Temporary/LastTest.log)
  if grep -nE '\*\*\*Skipped|\[  SKIPPED \]|\(skipped=|skipped .|^skip: |: skipped' "$root.package.log" "$log"; then
    die "tests were skipped in the package build (above)"
  fi
  # The fault suite's cases that need root, namespaces or mounts skip in a
  # build as a user, as in any package build: listed, not failed.
  grep -h '^skip  ' "$log" | sed 's/^skip  /  needs privileges a build has not: /' || true
  ls "$root$home"/*.deb
  echo "fresh_debian: the packages built from their Build-Depends, no test skipped"
  exit 0
fi
echo "==> tools/play.sh --headless (log $root.play.log)"
as_user "tools/play.sh --headless" >"$root.play.log" 2>&1 || { tail -30 "$root.play.log"; die "tools/play.sh failed"; }
tail -n 3 "$root.play.log"
echo "==> tools/test.sh (log $root.test.log)"
as_user "tools/test.sh" >"$root.test.log" 2>&1 || { tail -30 "$root.test.log"; die "tools/test.sh failed"; }
tail -n 3 "$root.test.log"
echo "fresh_debian: both set-up commands passed"
