#!/usr/bin/env bash
# The front end as this build does not make it: for AArch64 with its own
# system calls, run by qemu-user, and for this machine on libc (as on the
# machines without system calls of its own). front_end_cross_check.py says
# what each must do. Built here with the flags CMakeLists.txt gives a front
# end, with a build id of the test's own and no program proper to run.
#   front_end_cross_test.sh SOURCE-DIR
set -euo pipefail
src="$1"
compiler=aarch64-linux-gnu-g++
qemu=qemu-aarch64
work="$(mktemp -d /tmp/lodex-front-end-cross-XXXXXX)"
trap 'rm -rf "$work"' EXIT
common=(-std=c++17 -O2 -Wall -Wextra -Werror -DLODEX_PROGRAM_FROM_FRONT_END='"lodex-program"'
        -DLODEX_PROGRAM_INSTALLED="\"$work/no/lodex-program\"" -fno-exceptions -fno-rtti
        -I"$src/src" -I"$work/generated")
sources=("$src/src/tools/lodex.cc" "$src/src/tools/front_end_start.cc" "$src/src/base/answer_record.cc")
mkdir "$work/generated"
printf '#pragma once\n#define LODEX_PROGRAM_BUILD_ID "%s"\n' \
  "$(for i in $(seq 1 20); do printf '\\x%02x' "$i"; done)" >"$work/generated/front_end_program_id.h"

echo "== on libc, here"
mkdir "$work/libc"
g++ "${common[@]}" "${sources[@]}" -o "$work/libc/lodex"
python3 "$src/tests/integration/front_end_cross_check.py" "$work/libc/lodex" - "$src" "$work/libc"

echo "== AArch64, no library, by $qemu"
for tool in "$compiler" "$qemu"; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
mkdir "$work/aarch64"
"$compiler" "${common[@]}" -DLODEX_FRONT_END_FREESTANDING -ffunction-sections -fdata-sections -fno-pie \
  -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-tree-loop-distribute-patterns \
  -U_FORTIFY_SOURCE "${sources[@]}" -static -nostdlib -no-pie -Wl,--build-id=sha1 -Wl,--gc-sections -lgcc \
  -o "$work/aarch64/lodex"
python3 "$src/tests/integration/front_end_cross_check.py" "$work/aarch64/lodex" "$qemu" "$src" "$work/aarch64"
