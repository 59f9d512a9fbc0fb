#!/usr/bin/env bash
# Whole-process benchmark of lodex against the floor program.
#
#   bench/run.sh [--callgrind] [--pairs=N] [--only=TREE]
#
# Builds lodex (Release) and the benchmark programs in build-bench/, writes
# the trees into a temporary directory, and prints a Markdown table. With
# --callgrind it adds instruction counts, which are stable on a noisy machine
# (and take a few minutes more). The micro-benchmarks are in
# build-bench/lodex_micro_bench.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" bench

build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLODEX_BUILD_TESTS=OFF \
  -DLODEX_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

trees="$(mktemp -d /tmp/lodex-bench-XXXXXX)"
trap 'rm -rf "$trees"' EXIT
"$build/lodex_gen_trees" "$trees" 1
"$build/lodex_bench_runner" --lodex="$build/lodex" --floor="$build/lodex_floor" \
  --trees="$trees" "$@"
