#!/bin/sh
# clang-tidy over the service's own sources (not the tests), using the release build's
# compile commands. Exits non-zero on any finding.
set -eu
cd "$(dirname "$0")/.."
[ -f build/release/compile_commands.json ] || cmake --preset release >/dev/null
git ls-files 'lib/*.cpp' 'kavell/*.cpp' | xargs -P "$(nproc)" -n 4 clang-tidy-14 -p build/release --quiet --extra-arg=-Wno-unknown-warning-option
