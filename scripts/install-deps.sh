#!/bin/sh
# Installs the Debian packages that building, running and testing need.
# Idempotent: a second run installs nothing new.
#   scripts/install-deps.sh            build and run
#   scripts/install-deps.sh --test     also the test peers, fuzzing and browser tests
#   scripts/install-deps.sh --bench    also the benchmark tools
set -eu

PACKAGES="
  build-essential g++ cmake ninja-build pkg-config git ca-certificates
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libssl-dev openssl
  unixodbc unixodbc-dev odbcinst tdsodbc libsqliteodbc sqlite3
"
TEST_PACKAGES="
  libgtest-dev googletest python3 python3-pyftpdlib
  clang-14 libclang-rt-14-dev clang-format-14
  chromium chromium-driver python3-selenium
"
BENCH_PACKAGES="wrk nginx-light"

for arg in "$@"; do
  case "$arg" in
    --test) PACKAGES="$PACKAGES $TEST_PACKAGES" ;;
    --bench) PACKAGES="$PACKAGES $BENCH_PACKAGES" ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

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
