#!/usr/bin/env bash
# Builds lodex twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in both builds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" test

jobs="$(nproc)"
run_suite() {
  local name="$1"; shift
  local build="$root/build-$name"
  echo "=== $name build"
  cmake -S "$root" -B "$build" -DLODEX_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  (cd "$build" && ctest --output-on-failure -j "$jobs")
  # Each runner's own summary line.
  grep -E '^\[  (PASSED|FAILED)  \]|^\[==========\] [0-9]+ tests? from .* ran' \
    "$build/Testing/Temporary/LastTest.log" || true
}

run_suite release -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite sanitize -DCMAKE_BUILD_TYPE=Debug -DLODEX_SANITIZE=ON
echo "=== all tests passed"
