#!/usr/bin/env bash
# Installs the npm packages that end-to-end tests drive as real clients of the program
# (tests/clients), exactly as its package-lock.json pins them. Quiet and quick when they
# already are; node and npm come from Debian when the machine has none.
set -euo pipefail
clients="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/clients" && pwd)"
stamp="$clients/node_modules/.installed-from-package-lock.json"
cmp -s "$clients/package-lock.json" "$stamp" && exit 0

if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  sudo_cmd=()
  if [[ "$(id -u)" -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "install-test-clients: need node and npm, or root or sudo to install them" >&2; exit 1; }
    sudo_cmd=(sudo)
  fi
  echo "install-test-clients: installing nodejs npm"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi

echo "install-test-clients: npm ci in tests/clients"
# Optional packages are left out: the OSC client's serial-port support is of no use here.
if ! (cd "$clients" && npm ci --ignore-scripts --omit=optional --no-audit --no-fund --loglevel=error --fetch-retries=1); then
  echo "install-test-clients: npm ci failed in tests/clients: the tests that drive real clients need" \
       "its packages from the npm registry (no network?)" >&2
  exit 1
fi
cp "$clients/package-lock.json" "$stamp"
