#!/usr/bin/env bash
# Installs the built package with apt into a new minimal Debian 12 root, as a user of a fresh
# system would, and starts the installed programs there without a display. Run by hand, as
# root (it needs the Debian mirror and a few minutes); `make test` does not run it.
#
#   scripts/check-package-on-fresh-debian.sh [quorvel_<version>_<arch>.deb]
#
# Without an argument it takes the package `make package` left in build/. Prints how long the
# bootstrap, the installation and the start took, and how much the installation added to disk.
# KEEP_ROOT=1 leaves the root in /tmp to look around in.
set -euo pipefail
cd "$(dirname "$0")/.."

mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}

deb=${1:-}
if [[ -z "$deb" ]]; then
  shopt -s nullglob
  found=(build/quorvel_*.deb)
  shopt -u nullglob
  [[ ${#found[@]} -eq 1 ]] || { echo "no single build/quorvel_*.deb: run 'make package' or name the package" >&2; exit 2; }
  deb=${found[0]}
fi
[[ -f "$deb" ]] || { echo "$deb: no such package" >&2; exit 2; }
[[ "$(id -u)" -eq 0 ]] || { echo "run as root: the new root is made and entered with chroot" >&2; exit 2; }
if ! command -v mmdebstrap >/dev/null; then
  # Without its recommends: as root it needs none of them, and they upgrade the system's shadow tools.
  apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null
fi

root=$(mktemp -d /tmp/quorvel-fresh-debian.XXXXXX)
mounted=()
cleanup() {
  local status=$?
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  if [[ "${KEEP_ROOT:-0}" == 1 ]]; then echo "the root stays in $root"; else rm -rf --one-file-system "$root"; fi
  exit "$status"
}
trap cleanup EXIT

step() { printf '\n== %s\n' "$*"; }
seconds() { echo $(($(date +%s) - $1)); }

step "A minimal Debian 12 in $root"
start=$(date +%s)
mmdebstrap --quiet --variant=apt --aptopt='Acquire::Check-Valid-Until "false"' bookworm "$root" \
  "deb $mirror bookworm main" "deb $mirror bookworm-updates main" "deb $security bookworm-security main"
bootstrap_seconds=$(seconds "$start")
echo "made in ${bootstrap_seconds} s"

for fs in proc sys dev/pts; do
  mkdir -p "$root/$fs"
  case $fs in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sysfs "$root/sys" ;;
    dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" ;;
  esac
  mounted+=("$root/$fs")
done
mkdir -p "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mounted+=("$root/dev/shm")
# Services the packages bring (the sound server, avahi-daemon) are not started inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
used_before=$(du -sxk "$root" | cut -f1)
start=$(date +%s)
# The bootstrap drops its package lists, as an installed system has none until its first update.
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" >"$root/tmp/install.log" 2>&1 || {
  tail -40 "$root/tmp/install.log"
  echo "FAIL: apt could not install the package" >&2
  exit 1
}
install_seconds=$(seconds "$start")
in_root apt-get clean
used_after=$(du -sxk "$root" | cut -f1)
grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$root/tmp/install.log"
echo "installed in ${install_seconds} s"
echo "package Installed-Size: $(in_root dpkg-query -W -f='${Installed-Size}' quorvel) KiB;" \
  "the installation with its dependencies added $(((used_after - used_before) / 1024)) MiB to the root"

step "Every library the programs link is there"
missing=$(in_root sh -c 'ldd /usr/libexec/quorvel/Quorvel "/usr/libexec/quorvel/Quorvel Helper (Input Processing)"' | grep 'not found' || true)
[[ -z "$missing" ]] || { echo "$missing"; echo "FAIL: libraries missing" >&2; exit 1; }
echo "none missing"

step "The helper program runs"
in_root "/usr/libexec/quorvel/Quorvel Helper (Input Processing)" --help >/dev/null
echo "it answers --help"

step "quorvel starts offscreen as a user"
in_root useradd --create-home --shell /bin/sh listener
uid=$(in_root id -u listener)
install -d -m 700 -o "$uid" -g "$uid" "$root/run/user/$uid"
log="$root/tmp/quorvel.log"
start_ns=$(date +%s%N)
chroot "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/home/listener USER=listener \
  XDG_RUNTIME_DIR="/run/user/$uid" QT_QPA_PLATFORM=offscreen \
  setpriv --reuid="$uid" --regid="$uid" --init-groups quorvel >"$log" 2>&1 &
app=$!
launched=0
for _ in $(seq 1 120); do
  if grep -q "App did finish launching" "$log"; then launched=1; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.5
done
start_ms=$((($(date +%s%N) - start_ns) / 1000000))
if [[ $launched != 1 ]]; then
  kill -TERM "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  tail -40 "$log"
  echo "FAIL: quorvel did not finish launching" >&2
  exit 1
fi
echo "finished launching within ${start_ms} ms (polled every 0.5 s)"
kill -TERM "$app"
status=0
wait "$app" || status=$?
[[ $status -eq 0 ]] || { tail -40 "$log"; echo "FAIL: quorvel exited with status $status when asked to quit" >&2; exit 1; }
echo "quit cleanly when asked"
grep -E '\b(error|critical)\b' "$log" | sed 's/^/  logged: /' | head -20 || true

step "PASS: installed and started on a fresh Debian 12 (bootstrap ${bootstrap_seconds} s, install ${install_seconds} s)"
