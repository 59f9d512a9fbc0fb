#!/usr/bin/env bash
# Whole-process benchmark of lodex against its floors, and of the library
# answering in-process against the program.
#
#   bench/run.sh [--callgrind] [--pairs=N] [--only=TREE,...] [--baseline=LODEX]
#
# Builds lodex (Release) and the benchmark programs in build-bench/, writes
# the generated trees into a temporary directory beside a copy of the real
# system's package files (LODEX_REALWORLD, by default ../shared/trees/realworld
# next to this checkout), and prints Markdown tables. With --callgrind it adds
# instruction counts, which are stable on a noisy machine (and take minutes
# more). --baseline=LODEX times another lodex program (an earlier
# release) in the same alternation. With the real system's tree, the
# configure-like series of bench/configure_questions.txt follows the rows.
# The ratios go to build-bench/ratios.tsv, and bench/plot.py draws them into
# build-bench/ratios.svg (doc/ratios.svg is a copy). The in-process table
# compares repeated questions with the stat floor (the same stats alone).
# Last, lodex-inspect is timed against lodex for the same question (with
# lodex_compare): on the real system's tree, then each command on questions
# that fail deep down a chain and on 2,000 modules of one directory. The
# micro-benchmarks are in build-bench/lodex_micro_bench. After the series,
# the answer cache's table times a hit and a miss (LODEX_CACHE_DIR) against
# lodex without the cache, the probe floor and the hit floor
# (bench/hit_floor.c), and gives what writing a record's file costs a new
# process (bench/write_floor.c); at the end, the granularity of the file systems'
# stamps (bench/timestamp_granularity.c).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" bench

build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLODEX_BUILD_TESTS=OFF \
  -DLODEX_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

trees="$(mktemp -d /tmp/lodex-bench-XXXXXX)"
trap 'chmod -R u+w "$trees"; rm -rf "$trees"' EXIT
"$build/lodex_gen_trees" "$trees" 1

realworld="${LODEX_REALWORLD:-$root/../shared/trees/realworld}"
if [ -d "$realworld/usr" ]; then
  mkdir -p "$trees/realworld"
  cp -a "$realworld/usr" "$trees/realworld/"
  chmod -R u+w "$trees/realworld"
  # The tree's symbolic links reach this copy as files that hold the name of
  # their target; they are links again here.
  find "$trees/realworld" -name '*.lx' -type f -size -100c | while read -r file; do
    target="$(cat "$file")"
    if [ "$(wc -l <"$file")" -le 1 ] && [ -f "$(dirname "$file")/$target" ]; then ln -sf "$target" "$file"; fi
  done
else
  echo "no real system's tree at $realworld: its rows are left out" >&2
fi
# Files a moment old (the trees and the programs just built), so that a
# client trusts what it read of them and the cache writes its records.
sleep 3

echo "## lodex and its floors"
series=()
[ -d "$trees/realworld" ] && series=(--series="$root/bench/configure_questions.txt")
"$build/lodex_bench_runner" --lodex="$build/lodex" --floor="$build/lodex_floor" --trees="$trees" \
  --tsv="$build/ratios.tsv" "${series[@]}" --hit-floor="$build/lodex_hit_floor" \
  --write-floor="$build/lodex_write_floor" "$@"
python3 "$root/bench/plot.py" "$build/ratios.tsv" "$build/ratios.svg"

echo
echo "## 1,000 questions through one client, and 1,000 program runs"
echo
echo "| question | runs | program ms | library ms | × faster | one program run ms | first question ms | × faster | stats per question | repeated ms | stat floor ms | × stat floor |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
examples="$root/examples/lib/lodex:$root/examples/share/lodex"
"$build/lodex_embed_bench" --lodex="$build/lodex" --path="$trees/dense" --cflags d299
"$build/lodex_embed_bench" --lodex="$build/lodex" --path="$trees/dense" --static --libs d299
"$build/lodex_embed_bench" --lodex="$build/lodex" --path="$examples" --cflags --libs libimage
"$build/lodex_embed_bench" --lodex="$build/lodex" --path="$examples" --exists 'libpng >= 1.6'
if [ -d "$trees/realworld" ]; then
  "$build/lodex_embed_bench" --lodex="$build/lodex" \
    --path="$trees/realworld/usr/lib/x86_64-linux-gnu/lodex:$trees/realworld/usr/share/lodex" --cflags gtk4

  echo
  echo "## lodex-inspect against lodex"
  echo
  echo "| question | lodex ms | lodex-inspect ms | × lodex |"
  echo "|---|---:|---:|---:|"
  for modules in gtk4 grpc++; do
    for command in json inputs; do
      read -r plain inspect ratio < <(env -u LODEX_PATH \
        LODEX_LIBDIR="$trees/realworld/usr/lib/x86_64-linux-gnu/lodex:$trees/realworld/usr/share/lodex" \
        "$build/lodex_compare" 41 "$build/lodex" --cflags --libs "$modules" -- "$build/lodex-inspect" "$command" "$modules")
      echo "| $command $modules (against --cflags --libs) | $plain | $inspect | $ratio |"
    done
  done
fi

# Questions that fail at the bottom of a deep chain, and many modules of a
# large directory: each lodex-inspect command against lodex --cflags --libs
# for the same question, in one run (the bound: 2 × lodex).
echo
echo "## lodex-inspect against lodex: deep failures and many modules"
echo
echo "| tree | question | command | lodex ms | lodex-inspect ms | × lodex | within 2 × |"
echo "|---|---|---|---:|---:|---:|---|"
many="$(seq -f 'n%g' 0 5 9999 | paste -sd ' ')"
for row in "deep_missing|m0|m0 (20,000 deep, the last requirement missing)|5" \
           "deep_conflict|k0|k0 (20,000 deep, k0 conflicts with the last)|5" \
           "many|$many|2,000 modules of 10,000 files in one directory|11"; do
  IFS='|' read -r tree modules label rounds <<<"$row"
  for command in json graph why inputs; do
    read -r plain inspect ratio < <(env -u LODEX_PATH LODEX_LIBDIR="$trees/$tree" \
      "$build/lodex_compare" "$rounds" "$build/lodex" --cflags --libs "$modules" -- \
      "$build/lodex-inspect" "$command" "$modules")
    within="$(awk -v r="$ratio" 'BEGIN { print (r <= 2 ? "yes" : "**no**") }')"
    echo "| $tree | $label | $command | $plain | $inspect | $ratio | $within |"
  done
done

# How finely the file systems here stamp a file: the answer cache trusts no
# record whose inputs changed within 2 s of the run.
echo
echo "## File stamps' granularity"
echo
echo '```'
stamp_dirs=("$trees")
[ -d /dev/shm ] && [ -w /dev/shm ] && stamp_dirs+=(/dev/shm)
"$build/lodex_timestamp_granularity" --changes=20000 "${stamp_dirs[@]}"
echo '```'
