#!/usr/bin/env bash
# Builds lodex twice (plain, and with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in both builds;
# builds it with ThreadSanitizer for the tests of clients on many threads;
# then runs every fuzzer for a bounded time (scripts/fuzz.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" test
"$root/scripts/deps.sh" fuzz

jobs="$(nproc)"
run_suite() {
  local name="$1"; shift
  local build="$root/build-$name"
  echo "=== $name build"
  cmake -S "$root" -B "$build" -DLODEX_BUILD_TESTS=ON -DLODEX_WERROR=ON "$@" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  (cd "$build" && ctest --output-on-failure -j "$jobs" | grep -v -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^ *Start +[0-9]+:')
}

run_suite release -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Any leak report, like any other sanitizer report, fails the case it
# happens in.
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
run_suite sanitize -DCMAKE_BUILD_TYPE=Debug -DLODEX_SANITIZE=ON
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "=== thread build"
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLODEX_TSAN=ON -DLODEX_WERROR=ON >/dev/null
cmake --build "$tsan" -j "$jobs" --target lodex_thread_tests >/dev/null
# Both ways lodex.h gives for GLib's slice allocator: the suppressions file
# that is installed, and the slice allocator off.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/misc/tsan.supp" "$tsan/lodex_thread_tests"
G_SLICE=always-malloc TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$tsan/lodex_thread_tests"
"$root/scripts/fuzz.sh" "${LODEX_FUZZ_SECONDS:-60}"
echo "=== all tests passed"
