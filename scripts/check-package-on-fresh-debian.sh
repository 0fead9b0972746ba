#!/usr/bin/env bash
# Installs the built package with apt into a new minimal Debian 12 root, as a user of a fresh
# system would, starts the installed programs there without a display, and has the installed
# program transcribe recorded speech that a sound server in that root plays; then lintian
# checks the package. Run by hand, as root (it needs the Debian mirror and a few minutes);
# `make test` does not run it.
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
pids=()  # what runs inside the root: stopped before its mounts go
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
cleanup() {
  local status=$?
  stop_all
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

step "quorvel starts offscreen as a user and transcribes what a sound server hears"
# Recorded speech to play, and a sound server that hears it (the package recommends one).
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends pocketsphinx-testdata pulseaudio \
  >>"$root/tmp/install.log" 2>&1 || { tail -20 "$root/tmp/install.log"; echo "FAIL: could not install the speech to play" >&2; exit 1; }
in_root useradd --create-home --shell /bin/sh listener
uid=$(in_root id -u listener)
runtime=/run/user/$uid
install -d -m 700 -o "$uid" -g "$uid" "$root$runtime"
fifo=/tmp/speech.fifo
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/home/listener XDG_RUNTIME_DIR="$runtime" \
  setpriv --reuid="$uid" --regid="$uid" --init-groups \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit -L module-native-protocol-unix -L module-null-sink \
  -L "module-pipe-source source_name=speech file=$fifo format=s16le rate=16000 channels=1" >"$root/tmp/pulseaudio.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 60); do [[ -S "$root$runtime/pulse/native" && -p "$root$fifo" ]] && break; sleep 0.5; done
[[ -p "$root$fifo" ]] || { stop_all; tail -20 "$root/tmp/pulseaudio.log"; echo "FAIL: the sound server did not start" >&2; exit 1; }
# A session configuration with one channel listening to the sound server's source, opened as
# the desktop would open the file.
channel=6f9619ff-8b86-d011-b42d-00c04fc964fe
cat >"$root/tmp/fresh.qvconfig" <<JSON
{"id":{"string":"6F9619FF-8B86-D011-B42D-00C04FC964FF"},"name":"Fresh","channels":[{"id":{"string":"$channel"},"name":"Speech",
 "channel":{"local":{"audioDevice":{"identifier":"speech","inputChannels":[{"index":0}]},"inputChannel":{"index":0}},
 "locale":{"identifier":"en_US"}}}]}
JSON
chmod 644 "$root/tmp/fresh.qvconfig"
log="$root/tmp/quorvel.log"
echo_file=/tmp/transcript.txt
start_ns=$(date +%s%N)
chroot "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/home/listener USER=listener XDG_RUNTIME_DIR="$runtime" \
  QT_QPA_PLATFORM=offscreen QUORVEL_TRANSCRIPT_ECHO="$echo_file" \
  setpriv --reuid="$uid" --regid="$uid" --init-groups quorvel /tmp/fresh.qvconfig >"$log" 2>&1 &
app=$!
pids=("$app" "${pids[@]}")
launched=0
for _ in $(seq 1 120); do
  if grep -q "App did finish launching" "$log"; then launched=1; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.5
done
start_ms=$((($(date +%s%N) - start_ns) / 1000000))
if [[ $launched != 1 ]]; then
  stop_all
  tail -40 "$log"
  echo "FAIL: quorvel did not finish launching" >&2
  exit 1
fi
echo "finished launching within ${start_ms} ms (polled every 0.5 s)"
# Played again until heard: the helper's record stream opens a moment after the channel starts.
heard=0
speech_ns=$(date +%s%N)
for _ in $(seq 1 6); do
  # At the pace the source reads it; bounded, should nothing read it.
  timeout 60 sh -c 'cat "$1"; head -c 64000 /dev/zero' sh "$root/usr/share/pocketsphinx/test/data/goforward.raw" >"$root$fifo" || true
  for _ in $(seq 1 20); do
    if grep -qi "^$channel"$'\t'".*forward.*meters" "$root$echo_file" 2>/dev/null; then heard=1; break 2; fi
    sleep 0.5
  done
done
if [[ $heard != 1 ]]; then
  stop_all
  tail -40 "$log"
  echo "FAIL: the installed program did not transcribe the recorded speech" >&2
  exit 1
fi
echo "transcribed within $((($(date +%s%N) - speech_ns) / 1000000)) ms of the first playing: $(cut -f3 "$root$echo_file" | head -1)"
kill -TERM "$app"
status=0
wait "$app" || status=$?
pids=("${pids[@]:1}")
stop_all
[[ $status -eq 0 ]] || { tail -40 "$log"; echo "FAIL: quorvel exited with status $status when asked to quit" >&2; exit 1; }
echo "quit cleanly when asked"
grep -E '\b(error|critical)\b' "$log" | sed 's/^/  logged: /' | head -20 || true

step "lintian (its overrides shipped in the package), in the root: lintian pulls in much of Perl"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends lintian >>"$root/tmp/install.log" 2>&1 ||
  { tail -20 "$root/tmp/install.log"; echo "FAIL: could not install lintian" >&2; exit 1; }
in_root lintian --version
# Shown with what the overrides silence; judged without them (shown, they count as reported).
in_root lintian --display-info --show-overrides "/tmp/$(basename "$deb")" 2>&1 | grep -v '^running with root' || true
in_root lintian --fail-on error,warning "/tmp/$(basename "$deb")" >/dev/null 2>&1 ||
  { echo "FAIL: lintian reports errors or warnings" >&2; exit 1; }
echo "no errors or warnings"

step "PASS: installed, started and transcribed on a fresh Debian 12 (bootstrap ${bootstrap_seconds} s, install ${install_seconds} s)"
