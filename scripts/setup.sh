#!/usr/bin/env bash
# Installs what Tamrin needs to build and test, and makes sure a Firebird 3
# server listens on 127.0.0.1:3050 with the test credentials of test.env.
# Safe to run again: every step checks before it acts.
#
#   scripts/setup.sh              packages and server
#   scripts/setup.sh --no-server  packages only
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
with_server=1
[ "${1:-}" != "--no-server" ] || with_server=0
# shellcheck source=test.env
. "$here/test.env"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format
  qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev qtkeychain-qt6-dev libedit-dev
  firebird3.0-server firebird3.0-utils firebird-dev firebird3.0-examples
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libclang-rt-14-dev python3 ccache
  desktop-file-utils appstream groff-base file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The server package asks for a SYSDBA password; answer it up front.
  echo "firebird3.0-server shared/firebird/enabled boolean true" | $SUDO debconf-set-selections
  echo "firebird3.0-server shared/firebird/sysdba_password/new_password password $TAMRIN_TEST_PASSWORD" | $SUDO debconf-set-selections
  # No init system runs here: keep the package scripts from trying to start services.
  policy=/usr/sbin/policy-rc.d
  created_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod +x "$policy"
    created_policy=1
  fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  [ "$created_policy" -eq 0 ] || $SUDO rm -f "$policy"
fi

# The outside checks of tamrin-dap (the protocol) and tamrin-mcp (the
# official client library) run on Node with packages of their own; they
# come from their lock files.
for check in dap/conformance mcp/sdk; do
  folder="$here/../tests/$check"
  if command -v npm >/dev/null && [ ! -d "$folder/node_modules" ]; then
    echo "setup: installing the packages of tests/$check"
    npm ci --prefix "$folder" --no-audit --no-fund ||
      echo "setup: npm ci failed; ctest skips the check in tests/$check" >&2
  fi
done

[ "$with_server" -eq 1 ] || exit 0

fbconf=/etc/firebird/3.0/firebird.conf
fbbin=/usr/sbin/fbguard
isql=/usr/bin/isql-fb
secdb=/var/lib/firebird/3.0/system/security3.fdb

# Listen on loopback only.
if ! grep -Eq '^[[:space:]]*RemoteBindAddress[[:space:]]*=[[:space:]]*127\.0\.0\.1' "$fbconf"; then
  $SUDO sed -i -E '/^[[:space:]]*#?[[:space:]]*RemoteBindAddress[[:space:]]*=/d' "$fbconf"
  echo "RemoteBindAddress = 127.0.0.1" | $SUDO tee -a "$fbconf" >/dev/null
fi
if ! grep -Eq '^[[:space:]]*RemoteServicePort[[:space:]]*=[[:space:]]*'"$TAMRIN_TEST_PORT" "$fbconf"; then
  $SUDO sed -i -E '/^[[:space:]]*#?[[:space:]]*RemoteServicePort[[:space:]]*=/d' "$fbconf"
  echo "RemoteServicePort = $TAMRIN_TEST_PORT" | $SUDO tee -a "$fbconf" >/dev/null
fi

server_listening() {
  (exec 3<>"/dev/tcp/127.0.0.1/$TAMRIN_TEST_PORT") 2>/dev/null
}

check_login() {
  ISC_USER= ISC_PASSWORD= fbsvcmgr "$TAMRIN_TEST_HOST/$TAMRIN_TEST_PORT:service_mgr" \
    -user "$TAMRIN_TEST_USER" -password "$TAMRIN_TEST_PASSWORD" info_server_version >/dev/null 2>&1
}

set_sysdba_password() {
  # The security database is opened through the embedded engine, which
  # needs no password; the server must not hold it open at the same time.
  echo "create or alter user $TAMRIN_TEST_USER password '$TAMRIN_TEST_PASSWORD' using plugin Srp; commit;" |
    $SUDO "$isql" -q -user "$TAMRIN_TEST_USER" "$secdb"
  $SUDO chown firebird:firebird "$secdb"
}

stop_server() {
  $SUDO pkill -x fbguard 2>/dev/null || true
  $SUDO pkill -x firebird 2>/dev/null || true
  for _ in $(seq 50); do
    pgrep -x firebird >/dev/null || pgrep -x fbguard >/dev/null || return 0
    sleep 0.1
  done
}

start_server() {
  $SUDO mkdir -p /var/run/firebird/3.0
  $SUDO chown firebird:firebird /var/run/firebird/3.0
  if command -v runuser >/dev/null; then
    $SUDO runuser -u firebird -- "$fbbin" -daemon -forever
  else
    $SUDO su -s /bin/sh firebird -c "$fbbin -daemon -forever"
  fi
  for _ in $(seq 100); do
    server_listening && return 0
    sleep 0.1
  done
  echo "setup: the Firebird server did not start" >&2
  return 1
}

if server_listening && check_login; then
  echo "setup: Firebird server is running on 127.0.0.1:$TAMRIN_TEST_PORT"
  exit 0
fi

stop_server
set_sysdba_password
start_server
if ! check_login; then
  echo "setup: cannot log in to the Firebird server as $TAMRIN_TEST_USER" >&2
  exit 1
fi
echo "setup: Firebird server started on 127.0.0.1:$TAMRIN_TEST_PORT"
