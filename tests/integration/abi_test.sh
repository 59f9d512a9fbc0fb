#!/usr/bin/env bash
# The exported interface of liblodex.so.1 only grows: compared with the one
# recorded in src/api/liblodex.abi, nothing is removed or changed (functions
# may be added). A change that breaks the ABI needs a new SONAME, and then a
# new record (scripts/abi-record.sh).
#   abi_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
src="$2" build="$3"
library="$build/liblodex.so.1"
baseline="$src/src/api/liblodex.abi"
if ! command -v abidiff >/dev/null; then
  echo "SKIPPED: abidiff is not installed (Debian package abigail-tools)"
  exit 77
fi
sections="$(readelf -S "$library")"
if ! grep -q '\.debug_info' <<<"$sections"; then
  echo "SKIPPED: $library has no debug information (build with RelWithDebInfo or Debug)"
  exit 77
fi

soname() { readelf -d "$1" | sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p'; }
recorded="$(sed -n "s/.* soname='\([^']*\)'.*/\1/p;q" "$baseline")"
if [ "$(soname "$library")" != "$recorded" ]; then
  echo "SKIPPED: the SONAME is $(soname "$library"), the record's $recorded: record the new ABI"
  exit 77
fi

check() {
  abidiff --no-added-syms --hd2 "$src/include/lodex" --drop-private-types "$1" "$library"
}

status=0
report="$(check "$baseline")" || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: the ABI of liblodex.so.1 changed incompatibly (abidiff status $status):"
  echo "$report"
  exit 1
fi
echo "ok: the ABI only grew"

# The check itself: a record with a function the library lacks is a removal.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sed 's/lodex_version_number/lodex_version_numbr/g' "$baseline" >"$work/removed.abi"
status=0
check "$work/removed.abi" >/dev/null || status=$?
if [ $((status & 8)) -eq 0 ]; then
  echo "FAIL: a removed function went unnoticed (abidiff status $status)"
  exit 1
fi
echo "ok: a removed function is caught"
