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
record="$root/src/api/liblodex.abi"
new="$(mktemp)"
trap 'rm -f "$new"' EXIT
abidw --headers-dir "$root/include/lodex" --drop-private-types --exported-interfaces-only \
  --no-corpus-path --no-comp-dir-path --no-show-locs "$build/liblodex.so.1" |
  sed "s#path='$root/#path='#" >"$new"
# A new record only grows the old one, unless the SONAME changed with it.
soname() { sed -n "s/.* soname='\([^']*\)'.*/\1/p;q" "$1"; }
if [ -f "$record" ] && [ "$(soname "$record")" = "$(soname "$new")" ]; then
  status=0
  report="$(abidiff --no-added-syms "$record" "$new")" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$report" >&2
    echo "not recorded: the interface changed incompatibly (abidiff status $status); a new SONAME first" >&2
    exit 1
  fi
fi
cp "$new" "$record"
echo "recorded $(grep -c '<elf-symbol ' "$record") functions in src/api/liblodex.abi"
