#!/usr/bin/env bash
# Starts (or stops) the services the tests talk to, for one test run:
#   a D-Bus system bus, avahi-daemon on the loopback interface only,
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

start_system_bus() {
  local sock=/run/dbus/system_bus_socket pidf=/run/dbus/pid
  if [[ -S "$sock" ]] && dbus-send --system --dest=org.freedesktop.DBus --type=method_call --print-reply \
       /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1; then
    log "system bus already running"
    return 0
  fi
  mkdir -p /run/dbus
  if [[ -f "$pidf" ]] && ! alive "$(cat "$pidf")"; then rm -f "$pidf"; fi
  local pid
  pid="$(dbus-daemon --system --fork --print-pid)" || { log "cannot start the system bus"; return 1; }
  remember system-bus "$pid"
  wait_for 5 test -S "$sock"
}

start_avahi() {
  if avahi-daemon --check 2>/dev/null; then
    log "avahi-daemon already running; leaving it"
    return 0
  fi
  local conf="$statedir/avahi-daemon.conf"
  cat >"$conf" <<CONF
[server]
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
publish-addresses=yes
publish-domain=no
[reflector]
enable-reflector=no
CONF
  rm -f /run/avahi-daemon/pid
  avahi-daemon -f "$conf" --no-drop-root --no-chroot --no-rlimits -D >/dev/null 2>&1 \
    || { log "cannot start avahi-daemon"; return 1; }
  wait_for 5 test -f /run/avahi-daemon/pid || { log "avahi-daemon did not start"; return 1; }
  remember avahi "$(cat /run/avahi-daemon/pid)"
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
    start_system_bus || status=1
    if start_avahi; then
      echo "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket" >>"$envfile"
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
