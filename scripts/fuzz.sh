#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time; any finding
# fails the run and leaves its input in build-fuzz/findings/.
#
#   scripts/fuzz.sh [SECONDS-PER-HARNESS]     (default 60)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" fuzz
seconds="${1:-60}"

build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLODEX_BUILD_TESTS=OFF -DLODEX_BUILD_FUZZERS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

work="$(mktemp -d /tmp/lodex-fuzz-run-XXXXXX)"
trap 'rm -rf "$work"' EXIT
findings="$build/findings"
mkdir -p "$findings"

harnesses=(fuzz_package_file fuzz_fields fuzz_version fuzz_whole_run fuzz_target_profile fuzz_inspect fuzz_answer_record)
# Seeds: the committed ones, plus every example package file (the reader's
# harness takes a leading byte choosing its switches).
for harness in "${harnesses[@]}"; do
  mkdir -p "$work/$harness"
  cp "$root/fuzz/seeds/$harness/"* "$work/$harness/"
done
for file in "$root"/examples/*/lodex/*.lx; do
  name="$(basename "$file")"
  { printf '\000'; cat "$file"; } > "$work/fuzz_package_file/$name"
  { printf '\001'; cat "$file"; } > "$work/fuzz_whole_run/$name"
  { printf '\000'; cat "$file"; } > "$work/fuzz_inspect/$name"
done

# The harnesses run side by side, as many at once as there are cores (at
# most three, each may take up to its 4 GiB), each for its time.
fuzz_one() {
  "$build/$1" "$work/$1" -dict="$root/fuzz/lodex.dict" \
    -max_total_time="$seconds" -close_fd_mask=3 -max_len=8192 -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$findings/$1-" -print_final_stats=1 2>"$work/$1.log"
  echo $? >"$work/$1.status"
}
parallel="$(nproc)"
[ "$parallel" -le 3 ] || parallel=3
running=0
for harness in "${harnesses[@]}"; do
  echo "=== $harness, ${seconds}s"
  fuzz_one "$harness" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

status=0
for harness in "${harnesses[@]}"; do
  if [ "$(cat "$work/$harness.status" 2>/dev/null || echo 1)" != 0 ]; then
    echo "FINDING in $harness:"
    tail -n 60 "$work/$harness.log"
    status=1
  fi
  echo "$harness: $(grep -E '^stat::number_of_executed_units' "$work/$harness.log" || echo 'no stats')"
done
exit "$status"
