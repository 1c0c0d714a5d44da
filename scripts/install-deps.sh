#!/bin/sh
# Installs the Debian packages that building, running, testing and benchmarking need.
# Idempotent: a second run installs nothing new.
set -eu

PACKAGES="
  build-essential g++ cmake ninja-build pkg-config git
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libssl-dev openssl
  unixodbc unixodbc-dev tdsodbc libsqliteodbc sqlite3
  libgtest-dev googletest
  python3 python3-pyftpdlib
  curl
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
fi

if [ "${1:-}" = "--bench" ] || [ "${1:-}" = "--browser" ]; then
  extra=""
  [ "${1:-}" = "--bench" ] && extra="wrk nginx-light"
  [ "${1:-}" = "--browser" ] && extra="chromium"
  for p in $extra; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p"
    fi
  done
fi
