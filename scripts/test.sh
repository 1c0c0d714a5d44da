#!/bin/sh
# Builds and runs every test: the release build, then the same tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, then the webhook decoder fuzzer for a bounded time, then the
# format check. Installs what it needs first.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh --test

jobs=$(nproc)

for preset in release sanitize; do
  echo "=== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset tests"
  ctest --preset "$preset" -j "$jobs" --timeout 600
done

if [ -x scripts/fuzz.sh ]; then
  echo "=== fuzzing the webhook decoder"
  scripts/fuzz.sh 60
fi

echo "=== format check"
git ls-files '*.cpp' '*.hpp' | xargs clang-format-14 --dry-run --Werror
