#!/usr/bin/env bash
# The front end as this build does not make it: for AArch64 with its own
# system calls, run by qemu-user, and for this machine on libc (as on the
# machines without system calls of its own). front_end_cross_check.py says
# what each must do. Built here with the options CMakeLists.txt gives a
# front end, with a build id of the test's own and no program proper to run.
#   front_end_cross_test.sh SOURCE-DIR OPTIONS LINK-OPTIONS FREESTANDING-OPTIONS FREESTANDING-LINK-OPTIONS
# (each list of options as CMake writes one: separated by semicolons)
set -euo pipefail
src="$1"
# options NAME LIST: the array NAME holds the list's options, empty ones left
# out (an option for another compiler becomes an empty one).
options() {
  local -n into="$1"
  local option split
  into=()
  IFS=';' read -ra split <<<"$2"
  for option in "${split[@]}"; do [ -z "$option" ] || into+=("$option"); done
}
options compile "$2"
options link "$3"
options freestanding "$4"
options freestanding_link "$5"
compiler=aarch64-linux-gnu-g++
qemu=qemu-aarch64
work="$(mktemp -d /tmp/lodex-front-end-cross-XXXXXX)"
trap 'rm -rf "$work"' EXIT
common=(-std=c++17 -O2 "${compile[@]}" -DLODEX_PROGRAM_FROM_FRONT_END='"lodex-program"'
        -DLODEX_PROGRAM_INSTALLED="\"$work/no/lodex-program\"" -I"$src/src" -I"$work/generated")
sources=("$src/src/tools/lodex.cc" "$src/src/tools/front_end_start.cc" "$src/src/base/answer_record.cc")
mkdir "$work/generated"
printf '#pragma once\n#define LODEX_PROGRAM_BUILD_ID "%s"\n' \
  "$(for i in $(seq 1 20); do printf '\\x%02x' "$i"; done)" >"$work/generated/front_end_program_id.h"

echo "== on libc, here"
mkdir "$work/libc"
g++ "${common[@]}" "${sources[@]}" "${link[@]}" -o "$work/libc/lodex"
python3 "$src/tests/integration/front_end_cross_check.py" "$work/libc/lodex" - "$src" "$work/libc"

echo "== AArch64, no library, by $qemu"
for tool in "$compiler" "$qemu"; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
mkdir "$work/aarch64"
# (the memory functions the front end brings are not to become calls of
# themselves: CMake gives front_end_start.cc that option alone)
"$compiler" "${common[@]}" "${freestanding[@]}" -DLODEX_FRONT_END_FREESTANDING -fno-tree-loop-distribute-patterns \
  "${sources[@]}" "${link[@]}" "${freestanding_link[@]}" -lgcc -o "$work/aarch64/lodex"
python3 "$src/tests/integration/front_end_cross_check.py" "$work/aarch64/lodex" "$qemu" "$src" "$work/aarch64"
