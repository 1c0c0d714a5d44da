#!/bin/sh
# Builds the service and runs it in a demo working folder (./run/demo) on the embedded demo
# store. Open http://localhost:3311/kds/ for the kitchen screen.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release --target kavell -j "$(nproc)"

scripts/make-demo.sh run/demo
cd run/demo
echo "Kavell demo: http://localhost:3311/ (kitchen screen: http://localhost:3311/kds/)"
exec ../../build/release/kavell/kavell
