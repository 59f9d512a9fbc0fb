#!/usr/bin/env bash
# The front end built for AArch64 with its own system calls, run by
# qemu-user: front_end_cross_check.py says what it must do. Built here with
# the flags CMakeLists.txt gives a front end without the C library, with a
# build id of the test's own and no program proper to run.
#   front_end_cross_test.sh SOURCE-DIR
set -euo pipefail
src="$1"
compiler=aarch64-linux-gnu-g++
qemu=qemu-aarch64
for tool in "$compiler" "$qemu"; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
work="$(mktemp -d /tmp/lodex-front-end-cross-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/generated"
printf '#pragma once\n#define LODEX_PROGRAM_BUILD_ID "%s"\n' \
  "$(for i in $(seq 1 20); do printf '\\x%02x' "$i"; done)" >"$work/generated/front_end_program_id.h"
"$compiler" -std=c++17 -O2 -Wall -Wextra -Werror -DLODEX_FRONT_END_FREESTANDING \
  -DLODEX_PROGRAM_FROM_FRONT_END='"lodex-program"' -DLODEX_PROGRAM_INSTALLED="\"$work/no/lodex-program\"" \
  -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections -fno-pie -fno-stack-protector \
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-tree-loop-distribute-patterns -U_FORTIFY_SOURCE \
  -I"$src/src" -I"$work/generated" "$src/src/tools/lodex.cc" "$src/src/tools/front_end_start.cc" \
  "$src/src/base/answer_record.cc" -static -nostdlib -no-pie -Wl,--build-id=sha1 -Wl,--gc-sections -lgcc \
  -o "$work/lodex"
python3 "$src/tests/integration/front_end_cross_check.py" "$work/lodex" "$qemu" "$src" "$work"
