#!/usr/bin/env bash
# Records the exported interface of liblodex.so.1 in src/api/liblodex.abi,
# which tests/integration/abi_test.sh compares every build with. Run it when
# the interface grew (new functions), or when a new SONAME starts a new ABI.
#   scripts/abi-record.sh [BUILD-DIR]      (default build-abi/, made here)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-abi}"
if [ ! -f "$build/liblodex.so.1" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLODEX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target liblodex_shared >/dev/null
fi
abidw --headers-dir "$root/include/lodex" --drop-private-types --exported-interfaces-only \
  --no-corpus-path --no-comp-dir-path --no-show-locs "$build/liblodex.so.1" |
  sed "s#path='$root/#path='#" >"$root/src/api/liblodex.abi"
echo "recorded $(grep -c '<elf-symbol ' "$root/src/api/liblodex.abi") functions in src/api/liblodex.abi"
