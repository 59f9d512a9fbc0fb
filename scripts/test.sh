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
# With GLib's slice allocator (GLib before 2.76) and no setting, the test of
# short-lived threads must draw the sanitizer's report on GLib's memory: the
# two runs after it prove that each way lodex.h gives hides it (the
# suppressions file that is installed, and the slice allocator off).
glib_version="$(dpkg-query -W -f='${Version}' libglib2.0-0 2>/dev/null || true)"
if [ -z "$glib_version" ] || dpkg --compare-versions "$glib_version" lt 2.76; then
  reported=no
  for attempt in 1 2 3; do
    if ! TSAN_OPTIONS="halt_on_error=1" "$tsan/lodex_thread_tests" --gtest_filter='*ManyShortRunsOnThreadsThatEnd' \
        >"$tsan/unsuppressed.log" 2>&1 && grep -q 'ThreadSanitizer: data race.*libglib' "$tsan/unsuppressed.log"; then
      reported=yes
      break
    fi
  done
  if [ "$reported" != yes ]; then
    echo "the thread test drew no report on GLib's slice allocator without a setting (GLib $glib_version):" >&2
    tail -n 30 "$tsan/unsuppressed.log" >&2
    exit 1
  fi
fi
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/misc/tsan.supp" "$tsan/lodex_thread_tests"
G_SLICE=always-malloc TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$tsan/lodex_thread_tests"
"$root/scripts/fuzz.sh" "${LODEX_FUZZ_SECONDS:-60}"
echo "=== all tests passed"
