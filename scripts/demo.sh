#!/usr/bin/env bash
# Builds lodex and runs it on the example packages in examples/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" build

build="$root/build"
cmake -S "$root" -B "$build" -DLODEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
lodex="$build/lodex"

show() {
  printf '\n$ lodex %s\n' "$*"
  "$lodex" "$@" || printf '(exit status %d)\n' "$?"
}

export LODEX_PATH="$root/examples/lib/lodex:$root/examples/share/lodex"
printf 'LODEX_PATH=%s\n' "$LODEX_PATH"
show --version
