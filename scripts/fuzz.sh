#!/usr/bin/env bash
# Builds the webhook decoder fuzz target with clang, libFuzzer, ASan and UBSan in its own build
# folder, then runs it for a bounded time from a seed corpus of the worked example bodies.
#
#   scripts/fuzz.sh                 # 60 s
#   scripts/fuzz.sh 600            # or FUZZ_SECONDS=600
# Exits non-zero when the fuzzer finds a crash, leak or undefined behaviour; the input that
# caused it is left in the build folder as crash-*/leak-*.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
seconds=${1:-${FUZZ_SECONDS:-60}}
jobs=${FUZZ_BUILD_JOBS:-2}

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DKAVELL_SANITIZE=ON \
  -DKAVELL_TESTS=OFF \
  -DKAVELL_FUZZ=ON >/dev/null
ninja -C "$build" -j"$jobs" webhook_decode_fuzz

corpus=$build/fuzz-corpus/webhook
mkdir -p "$corpus"
cp "$root"/tests/kavell/inline/fixtures/*.json "$root"/tests/kavell/OCard/fixtures/*.json "$corpus"/

cd "$build"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
"$build/fuzz/webhook_decode_fuzz" \
  -max_total_time="$seconds" \
  -max_len=65536 \
  -timeout=10 \
  -print_final_stats=1 \
  -dict="$root/fuzz/webhook.dict" \
  "$corpus"
