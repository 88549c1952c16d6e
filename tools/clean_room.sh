#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that the media-free build works on a clean Debian 12: a debootstrap chroot
# with only the compiler, CMake, pkg-config, GoogleTest and CLI11 (no SDL2, FFmpeg
# or libpng), where a new ordinary user builds and tests the headless programs from
# a clean copy of the project and runs both of them.
#
#   sudo tools/clean_room.sh [--fresh] [--working-tree] [--repo DIR] [CHROOT_DIR]
#
#   CHROOT_DIR      the chroot, kept between runs (default /var/tmp/vorlan-clean-room)
#   --fresh         remake the chroot from scratch
#   --working-tree  copy the working tree's files (git ls-files) instead of HEAD
#   --repo DIR      the repository to copy (default: the one holding this script)
#
# Packages come from the Debian mirror the host's apt uses. The first run takes a few
# minutes; later runs only copy the project again and rebuild it.
set -euo pipefail

usage() { sed -n '3,16{s/^# \{0,1\}//;p}' "$0"; }
die() { echo "clean_room: $*" >&2; exit 2; }

fresh=0 working_tree=0 repo="" root=""
while [ $# -gt 0 ]; do
  case $1 in
    --fresh) fresh=1 ;;
    --working-tree) working_tree=1 ;;
    --repo) [ $# -ge 2 ] || die "--repo needs a folder"; repo=$2; shift ;;
    --repo=*) repo=${1#--repo=} ;;
    -h|--help) usage; exit 0 ;;
    -*) usage >&2; die "unknown option $1" ;;
    *) [ -z "$root" ] || die "only one chroot folder, please"; root=$1 ;;
  esac
  shift
done

[ "$(id -u)" -eq 0 ] || die "needs root for debootstrap, chroot and mount (try: sudo $0)"
export PATH="$PATH:/usr/sbin:/sbin" LC_ALL=C.UTF-8

repo=${repo:-$(dirname "$(realpath "$0")")/..}
repo=$(git -C "$repo" rev-parse --show-toplevel 2>/dev/null) || die "$repo is not a git repository"
root=$(realpath -m -- "${root:-/var/tmp/vorlan-clean-room}")
case "$root/" in "$repo"/*) die "the chroot must not be inside the repository ($repo)" ;; esac
case "$repo/" in "$root"/*) die "the chroot folder must not contain the repository ($repo)" ;; esac
[ "$root" != / ] || die "refusing / as the chroot"
state_dir=$root/.clean-room    # our mark, logs and state inside the chroot folder
if [ -e "$root" ] && [ ! -f "$state_dir/state" ] && [ -n "$(ls -A "$root" 2>/dev/null)" ]; then
  die "$root is not empty and was not made by this script: choose another folder"
fi

suite=bookworm
user=vorlan-user
home=/home/$user
packages=(build-essential cmake pkg-config libgtest-dev libcli11-dev python3)
absent_dev=(libsdl2-dev libavcodec-dev libpng-dev)
absent_pc=(sdl2 libavcodec libpng)

# ---------------------------------------------------------------- timing and reports
now_us() { local t=${EPOCHREALTIME//[.,]/}; echo "${t#0}"; }
secs_since() { local d=$(( $(now_us) - $1 )); printf '%d.%d' $((d / 1000000)) $((d / 100000 % 10)); }
t_start=$(now_us)
timings=()
current_step="" step_t0=0

# Ends the running step (with RESULT) and starts the next one, so any failure under
# set -e is charged to the step that was running.
step() {
  finish_step ok
  current_step=$1
  step_t0=$(now_us)
  printf '\n==> %s\n' "$1"
}
finish_step() {
  [ -n "$current_step" ] || return 0
  local dt; dt=$(secs_since "$step_t0")
  timings+=("$(printf '  %-36s %7s s   %s' "$current_step" "$dt" "$1")")
  case $1 in
    ok|reused) printf '[ok] %s (%s s)\n' "$current_step" "$dt" ;;
    *) printf '[%s] %s (%s s)\n' "$1" "$current_step" "$dt" >&2 ;;
  esac
  current_step=""
}
fail() { echo "clean_room: $*" >&2; exit 1; }
# A step's command as the user; on failure says WHY and exits with the command's status.
user_step() {
  local rc=0
  as_user "$1" || rc=$?
  [ $rc -eq 0 ] || { echo "clean_room: $2" >&2; exit $rc; }
}
# Shows the end of a log whose command failed, then fails.
fail_log() { echo "--- last lines of $2" >&2; tail -n 40 "$2" >&2 || true; fail "$1 (full log: $2)"; }

# Runs a long command in the background and waits for it: a signal to this script
# is then handled at once, not only when the command has ended.
job=""
run() {
  local rc=0
  "$@" &
  job=$!
  wait "$job" || rc=$?
  job=""
  return $rc
}

# ---------------------------------------------------------------- mounts and cleanup
mounted_here() {  # mount points under the chroot, deepest first
  awk -v r="$root/" '{ gsub(/\\040/, " ", $2); if (index($2, r) == 1) print $2 }' /proc/self/mounts | sort -r
}
unmount_all() {
  local m
  mounted_here | while IFS= read -r m; do
    umount "$m" 2>/dev/null || umount -l "$m" || echo "warning: could not unmount $m" >&2
  done
}
stop_chroot_processes() {  # a run cut short may leave builds running inside the chroot
  local p left=0
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] || continue
    kill -TERM "${p#/proc/}" 2>/dev/null && left=1
  done
  [ $left -eq 0 ] || sleep 1
}
on_exit() {
  local rc=$? failed=$current_step
  set +e
  exec 1>&7 2>&8   # a signal may land while a step's output goes to its log
  trap - EXIT INT TERM HUP
  if [ $rc -ne 0 ] && [ -n "$current_step" ]; then finish_step "FAILED (exit $rc)"; fi
  if [ -n "$job" ]; then kill -TERM "$job" 2>/dev/null; wait "$job" 2>/dev/null; fi
  if [ -d "$root" ]; then
    stop_chroot_processes
    unmount_all
    if [ -n "$(mounted_here)" ]; then echo "warning: still mounted under $root:" >&2; mounted_here >&2; fi
  fi
  printf '\n==> timings\n'
  printf '%s\n' "${timings[@]}"
  printf '  %-36s %7s s\n' "total" "$(secs_since "$t_start")"
  echo
  if [ $rc -eq 0 ]; then
    echo "clean room: PASSED: the media-free build configures, builds, passes its tests and runs both programs headless"
  else
    echo "clean room: FAILED${failed:+ at \"$failed\"} (exit $rc)"
  fi
  exit $rc
}
exec 7>&1 8>&2
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A command inside the chroot as root, with none of the caller's environment.
in_chroot() {
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LANG=C.UTF-8 TERM="${TERM:-dumb}" DEBIAN_FRONTEND=noninteractive chroot "$root" "$@" 7>&- 8>&- 9<&-
}
# A shell command as the new user in a login shell, the way that user would type it.
as_user() {
  printf '%s$ %s\n' "$user" "$1"
  run in_chroot runuser -l "$user" -c "$1" </dev/null
}
# /proc serves apt, dpkg and CMake (which finds itself through /proc/self/exe).
mount_proc() {
  mountpoint -q "$root/proc" && return 0
  mount -t proc proc "$root/proc"
  echo "mounted /proc in the chroot"
}
# ---------------------------------------------------------------- the host's mirror
# Prints "URI SUITE" for every enabled binary source of the host's apt, from the
# one-line lists and the deb822 .sources files alike.
host_apt_entries() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '{ sub(/#.*/, "") } $1 == "deb" {
           i = 2
           if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }   # [options]
           if (i + 1 <= NF) print $i, $(i + 1)
         }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush(  nu, ns, a, b, U, S) {
           if (types ~ /(^|[ \t])deb([ \t]|$)/ && enabled != "no") {
             nu = split(uris, U); ns = split(suites, S)
             for (a = 1; a <= nu; a++) for (b = 1; b <= ns; b++) print U[a], S[b]
           }
           types = uris = suites = key = ""; enabled = "yes"
         }
         BEGIN { enabled = "yes" }
         /^#/ { next }
         /^[ \t]*$/ { flush(); next }
         /^[ \t]/ { if (key == "uris") uris = uris " " $0; else if (key == "suites") suites = suites " " $0; next }
         { key = tolower($0); sub(/:.*/, "", key); val = $0; sub(/^[^:]*:[ \t]*/, "", val)
           if (key == "types") types = val
           else if (key == "uris") uris = val
           else if (key == "suites") suites = val
           else if (key == "enabled") enabled = tolower(val) }
         END { flush() }' "$f"
  done
}
# The host's URI for SUITE_SUFFIX ("", -updates, -security): the entry for bookworm
# itself, else one for any release with that suffix (a newer host's mirror serves
# bookworm as well).
mirror_for() {
  local want=$suite$1
  printf '%s\n' "$entries" | awk -v w="$want" -v sfx="$1" '
    $1 !~ /^https?:\/\// { next }
    $2 == w { print $1; found = 1; exit }
    { base = $2; sub(/-.*/, "", base); rest = substr($2, length(base) + 1) }
    !alt && rest == sfx && base ~ /^(oldoldstable|oldstable|stable|testing|unstable|sid|bullseye|bookworm|trixie|forky|duke)$/ { alt = $1 }
    END { if (!found && alt) print alt }'
}

# ================================================================= the run
echo "clean room for $repo in $root"
mkdir -p "$root"
exec 9<"$root"
flock -n 9 || die "another run is using $root"

step "host: debootstrap"
unmount_all   # anything a run that was killed outright left mounted
if command -v debootstrap >/dev/null; then
  echo "debootstrap $(dpkg-query -W -f='${Version}' debootstrap 2>/dev/null) is installed"
else
  echo "installing debootstrap through apt-get"
  DEBIAN_FRONTEND=noninteractive apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi

step "host: read the Debian mirror"
entries=$(host_apt_entries)
mirror=$(mirror_for "")
[ -n "$mirror" ] || fail "no Debian release source in /etc/apt/sources.list or /etc/apt/sources.list.d/"
mirror_updates=$(mirror_for -updates)
mirror_security=$(mirror_for -security)
echo "the host's apt sources give: $suite${mirror_updates:+, $suite-updates}${mirror_security:+, $suite-security}"

state=$(cat "$state_dir/state" 2>/dev/null || true)
if [ $fresh -eq 1 ] || [ "$state" != ready ]; then
  step "chroot: debootstrap $suite"
  if [ -n "$(ls -A "$root")" ]; then
    echo "removing the old chroot${state:+ ($state)}"
    find "$root" -mindepth 1 -maxdepth 1 -exec rm -rf --one-file-system {} +
  fi
  mkdir -p "$state_dir"
  echo bootstrapping >"$state_dir/state"
  include=()
  case $mirror in https:*) include=(--include=ca-certificates) ;; esac
  log=$state_dir/debootstrap.log
  echo "debootstrap --variant=minbase $suite (log: $log)"
  run debootstrap --variant=minbase --arch="$(dpkg --print-architecture)" "${include[@]}" \
    "$suite" "$root" "$mirror" >"$log" 2>&1 7>&- 8>&- 9<&- || fail_log "debootstrap failed" "$log"
  # The release, its updates and its security fixes, as a fresh install has them.
  {
    echo "deb $mirror $suite main"
    [ -z "$mirror_updates" ] || echo "deb $mirror_updates $suite-updates main"
    [ -z "$mirror_security" ] || echo "deb $mirror_security $suite-security main"
  } >"$root/etc/apt/sources.list"
  echo ready >"$state_dir/state"
  echo "made Debian $(cat "$root/etc/debian_version") in $root"
else
  step "chroot: debootstrap $suite"
  echo "reusing Debian $(cat "$root/etc/debian_version") in $root (--fresh remakes it)"
  finish_step "reused"
fi

step "chroot: packages"
mount_proc
echo "wanted: ${packages[*]}"
# shellcheck disable=SC2016
status=$(in_chroot dpkg-query -W -f='${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
if [ "$(grep -cx installed <<<"$status")" -ne ${#packages[@]} ]; then
  cp /etc/resolv.conf "$root/etc/resolv.conf"   # the host's current name servers
  log=$state_dir/apt.log
  echo "apt-get install --no-install-recommends (log: $log)"
  run in_chroot apt-get update -q </dev/null >"$log" 2>&1 || fail_log "apt-get update failed" "$log"
  run in_chroot apt-get install -y -q --no-install-recommends "${packages[@]}" </dev/null >>"$log" 2>&1 ||
    fail_log "installing the packages failed" "$log"
  in_chroot apt-get clean
else
  echo "already installed"
fi
# shellcheck disable=SC2016
in_chroot dpkg-query -W -f='  ${Package} ${Version}\n' "${packages[@]}" g++

step "chroot: no SDL2, FFmpeg or libpng"
bad=0
for pc in "${absent_pc[@]}"; do
  if in_chroot pkg-config --exists "$pc"; then
    echo "  pkg-config --exists $pc: succeeds, but $pc must be absent"; bad=1
  else
    echo "  pkg-config --exists $pc: fails (absent, as wanted)"
  fi
done
echo "  dpkg -l ${absent_dev[*]}:"
in_chroot dpkg -l "${absent_dev[@]}" 2>&1 | sed 's/^/    /' || true
for p in "${absent_dev[@]}"; do
  # shellcheck disable=SC2016
  s=$(in_chroot dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  case $s in
    ""|not-installed|config-files) echo "  $p: absent" ;;
    *) echo "  $p: $s, but it must be absent"; bad=1 ;;
  esac
done
headers=$(in_chroot find /usr/include /usr/local/include \( -name png.h -o -name SDL.h -o -name avcodec.h \) 2>/dev/null || true)
if [ -n "$headers" ]; then echo "  headers present:" $headers; bad=1; else echo "  no png.h, SDL.h or avcodec.h under /usr/include"; fi
[ $bad -eq 0 ] || fail "the chroot is not free of the media libraries (--fresh remakes it)"

step "new user, clean copy"
if in_chroot id -u "$user" >/dev/null 2>&1; then
  in_chroot userdel -r "$user" >/dev/null 2>&1 || true   # a new user each run, a new home
  in_chroot id -u "$user" >/dev/null 2>&1 && fail "could not remove the old $user"
fi
rm -rf --one-file-system "${root:?}$home"
in_chroot useradd --create-home --shell /bin/bash "$user"
in_chroot runuser -u "$user" -- mkdir "$home/vorlan"
commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo "none yet")
if [ $working_tree -eq 1 ]; then
  echo "copying the working tree's files (at commit $commit, with what is not committed)"
  # Tracked and new files that are not ignored, as they are now; deleted ones are left out.
  (cd "$repo" && git ls-files -z --cached --others --exclude-standard | sort -zu |
     while IFS= read -r -d '' f; do if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi; done |
     tar --null --no-recursion -T - -cf -) |
    in_chroot runuser -u "$user" -- tar -xf - -C "$home/vorlan"
else
  echo "copying commit $commit (git archive HEAD)"
  git -C "$repo" archive --format=tar HEAD | in_chroot runuser -u "$user" -- tar -xf - -C "$home/vorlan"
fi
echo "$(in_chroot find "$home/vorlan" -type f | wc -l) files in ~$user/vorlan, owned by $(in_chroot stat -c %U "$home/vorlan" 2>/dev/null || echo '?')"

# The README's own test command, when it has one for a build without the media libraries.
readme_command=""
if [ -f "$root$home/vorlan/README.md" ]; then
  readme_command=$(awk '/^[ \t]*```/ { fence = !fence; next }
    (fence || /^    /) {
      line = $0; sub(/^[ \t]+/, "", line); sub(/[ \t]+#.*/, "", line)
      if (line ~ /VORLAN_MEDIA=OFF|--no-media/ && line ~ /test/) { print line; exit }
    }' "$root$home/vorlan/README.md")
fi

jobs=$(nproc)
if [ -n "$readme_command" ]; then
  echo "the README gives a media-free test command: $readme_command"
  step "README test command"
  user_step "cd vorlan && $readme_command" "the README's test command failed, see above"
  # Its programs: the first build folder that holds both, unsanitized ones first.
  bin=$(in_chroot find "$home" -maxdepth 3 -type f -name vorlan-alt -perm -u+x -printf '%h\n' |
        awk '{ print (/sanitize/ ? 1 : 0), $0 }' | sort | cut -d' ' -f2- |
        while read -r d; do if [ -x "$root$d/vorlan" ]; then echo "${d#"$home"/}"; break; fi; done)
  [ -n "$bin" ] || fail "the README's command built no vorlan and vorlan-alt"
else
  echo "the README gives no media-free test command: using the plain CMake one"
  bin=build
  step "configure (cmake -DVORLAN_MEDIA=OFF)"
  user_step "cmake -S vorlan -B build -DVORLAN_MEDIA=OFF" \
    "CMake could not configure the media-free build, see its messages above"
  step "build"
  user_step "cmake --build build -j$jobs" "the media-free build did not compile or link, see the first error above"
  step "tests (ctest)"
  user_step "ctest --test-dir build --output-on-failure -j$jobs" "tests failed, see above"
fi

for program in vorlan vorlan-alt; do
  step "$program --headless"
  user_step "$bin/$program --headless" "$program --headless did not run the show to its end"
done
finish_step ok
