#!/usr/bin/env bash
# Starts (or stops) the services the tests talk to, for one test run:
#   a bus standing in for the system bus, with avahi-daemon on the loopback interface only,
#   a PulseAudio server in user mode with a null sink, and a session bus with
#   gnome-keyring's Secret Service unlocked.
# `start ENVFILE` writes the variables the tests need to ENVFILE (sourced by
# `make test`); `stop ENVFILE` ends exactly the processes that start began.
set -uo pipefail

cmd="${1:-}"
envfile="${2:-build/test-services.env}"
envfile="$(mkdir -p "$(dirname "$envfile")" && cd "$(dirname "$envfile")" && pwd)/$(basename "$envfile")"
statedir="${envfile%.env}.d"
pidfile="$statedir/pids"

log() { echo "test-services: $*" >&2; }

alive() { [[ -n "${1:-}" ]] && kill -0 "$1" 2>/dev/null; }

remember() { echo "$1 $2" >>"$pidfile"; }

wait_for() {  # wait_for SECONDS command...
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS >= deadline)) && return 1
    sleep 0.1
  done
}

# The suite's own mDNS responder, whatever the machine already runs: a desktop's avahi-daemon
# (every interface, the machine's LAN addresses under its host name) answers with addresses the
# tests' loopback servers do not listen on, and only one daemon can own /run/avahi-daemon and the
# system bus's Avahi name. So ours has a bus of its own, its run directory in a mount namespace
# of its own, and loopback only; mDNS responders share port 5353. A desktop's daemon answers on
# loopback too, for 127.0.0.1's reverse name among others: ours claims no address of the machine
# (which would rename the desktop's host), only a host name of its own for 127.0.0.1, unreversed.
start_discovery_bus() {
  local conf="$statedir/discovery-bus.conf" sock="$statedir/discovery-bus.socket" pid
  cat >"$conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
  pid="$(dbus-daemon --config-file="$conf" --fork --print-pid)" || { log "cannot start a bus for avahi-daemon"; return 1; }
  remember discovery-bus "$pid"
  wait_for 5 test -S "$sock" || { log "the bus for avahi-daemon does not answer"; return 1; }
  echo "unix:path=$sock"
}

avahi_answers() {  # avahi_answers BUSADDRESS: the daemon owns its name on that bus
  DBUS_SYSTEM_BUS_ADDRESS="$1" dbus-send --system --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Avahi 2>/dev/null \
    | grep -q 'boolean true'
}

start_avahi() {
  local bus conf="$statedir/avahi-daemon.conf" rundir="$statedir/avahi-run" empty="$statedir/avahi-empty"
  local host="quorvel-test-$$-$RANDOM"
  command -v unshare >/dev/null || { log "discovery: no unshare to give avahi-daemon a run directory of its own"; return 1; }
  bus="$(start_discovery_bus)" || return 1
  mkdir -p "$rundir" "$empty"
  cat >"$conf" <<CONF
[server]
host-name=$host
allow-interfaces=lo
use-ipv4=yes
use-ipv6=no
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-workstation=no
publish-hinfo=no
publish-addresses=no
publish-domain=no
[reflector]
enable-reflector=no
CONF
  # The machine's static services and hosts are not the suite's.
  DBUS_SYSTEM_BUS_ADDRESS="$bus" unshare --mount --propagation private sh -c '
      mount --bind "$1" /run/avahi-daemon 2>/dev/null || { mkdir -p /run/avahi-daemon && mount --bind "$1" /run/avahi-daemon; } || exit 97
      mount --bind "$2" /etc/avahi/services 2>/dev/null
      exec avahi-daemon -f "$3" --no-drop-root --no-chroot --no-rlimits' sh "$rundir" "$empty" "$conf" \
      >"$statedir/avahi-daemon.log" 2>&1 &
  remember avahi "$!"
  wait_for 10 avahi_answers "$bus" \
    || { log "avahi-daemon did not start (see $statedir/avahi-daemon.log)"; return 1; }
  DBUS_SYSTEM_BUS_ADDRESS="$bus" avahi-publish --address --no-reverse "$host.local" 127.0.0.1 \
      >"$statedir/avahi-publish.log" 2>&1 &
  remember avahi-host "$!"
  wait_for 10 grep -q 'Established' "$statedir/avahi-publish.log" \
    || { log "avahi-daemon does not publish the test host name (see $statedir/avahi-publish.log)"; return 1; }
  echo "DBUS_SYSTEM_BUS_ADDRESS=$bus" >>"$envfile"
}

start_pulseaudio() {
  local runtime="$statedir/pulse-runtime"
  mkdir -p "$runtime" && chmod 700 "$runtime"
  # The server's default of 256 open files stops at about 47 pipe sources; capacity
  # benchmarks load one per channel.
  printf 'rlimit-nofile = 4096\n' >"$statedir/pulse-daemon.conf"
  PULSE_CONFIG="$statedir/pulse-daemon.conf" XDG_RUNTIME_DIR="$runtime" pulseaudio -n --daemonize=yes --exit-idle-time=-1 --disallow-exit \
      --log-target=file:"$statedir/pulseaudio.log" --load=module-native-protocol-unix >/dev/null 2>&1 \
    || { log "cannot start pulseaudio (see $statedir/pulseaudio.log)"; return 1; }
  wait_for 10 env XDG_RUNTIME_DIR="$runtime" pactl info || { log "pulseaudio does not answer"; return 1; }
  remember pulseaudio "$(cat "$runtime/pulse/pid")"
  XDG_RUNTIME_DIR="$runtime" pactl load-module module-null-sink sink_name=quorvel_test_sink \
      sink_properties=device.description=QuorvelTestSink >/dev/null
  {
    echo "QUORVEL_PULSE_RUNTIME=$runtime"
    echo "PULSE_SERVER=unix:$runtime/pulse/native"
    echo "QUORVEL_TEST_PULSE_SINK=quorvel_test_sink"
  } >>"$envfile"
}

secret_service_owned() {
  DBUS_SESSION_BUS_ADDRESS="$1" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true'
}

start_secret_service() {
  local out address pid data="$statedir/keyring-data"
  mkdir -p "$data/keyrings"
  out="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)" || { log "cannot start a session bus"; return 1; }
  address="$(sed -n 1p <<<"$out")"; pid="$(sed -n 2p <<<"$out")"
  remember session-bus "$pid"
  DBUS_SESSION_BUS_ADDRESS="$address" XDG_DATA_HOME="$data" \
    gnome-keyring-daemon --foreground --unlock --components=secrets \
      < <(printf 'quorvel-test-keyring') >"$statedir/keyring.log" 2>&1 &
  remember keyring "$!"
  # Ask the bus who owns the name: talking to org.freedesktop.secrets itself
  # would make the bus activate a second keyring daemon.
  wait_for 10 secret_service_owned "$address" \
    || { log "the Secret Service does not answer (see $statedir/keyring.log)"; return 1; }
  {
    echo "DBUS_SESSION_BUS_ADDRESS=$address"
    echo "QUORVEL_TEST_SECRET_SERVICE=1"
  } >>"$envfile"
}

stop_all() {
  [[ -f "$pidfile" ]] || return 0
  tac "$pidfile" | while read -r name pid; do
    if alive "$pid"; then
      kill "$pid" 2>/dev/null
      for _ in $(seq 50); do alive "$pid" || break; sleep 0.1; done
      alive "$pid" && kill -9 "$pid" 2>/dev/null
    fi
  done
  rm -f "$pidfile"
}

case "$cmd" in
  start)
    stop_all
    rm -rf "$statedir"; mkdir -p "$statedir"; : >"$envfile"; : >"$pidfile"
    status=0
    if start_avahi; then
      echo "QUORVEL_TEST_AVAHI=1" >>"$envfile"
    else
      status=1
    fi
    start_pulseaudio || status=1
    start_secret_service || status=1
    # A service that fails to start is reported here; the tests that need it
    # then fail with a message naming it, and the others still run.
    [[ $status -eq 0 ]] || log "some services did not start; see the messages above"
    exit 0
    ;;
  stop)
    stop_all
    ;;
  *)
    echo "usage: $0 start|stop [ENVFILE]" >&2
    exit 2
    ;;
esac
