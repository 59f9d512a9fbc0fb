#!/usr/bin/env bash
# Many runs appending to one log at once leave every line whole and lose
# none; a listing cut short by its reader ends as a pipe's writer should.
#   streams_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lodex="$(realpath "$1")"
examples="$2/examples"
work="$(mktemp -d /tmp/lodex-streams-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export LODEX_PATH="$examples/lib/lodex:$examples/share/lodex" LODEX_LIBDIR=
failures=0

# 64 runs at once, 300 names each (each run's own missing names among
# packages that exist), three times over, into one log.
log="$work/log"
for round in 1 2 3; do
  for run in $(seq 1 64); do
    names=()
    for i in $(seq 1 100); do names+=(zlib "missing-$round-$run-$i" "libpng >= 1.6"); done
    LODEX_LOG="$log" "$lodex" --exists "${names[@]}" 2>/dev/null &
  done
  wait || true
done
lines="$(wc -l <"$log")"
expected=$((3 * 64 * 300))
[ "$lines" -eq "$expected" ] && echo "ok: $lines log lines" || { echo "FAIL: $lines log lines, expected $expected"; failures=$((failures + 1)); }
odd="$(grep -cvE '^(zlib \(any\) \(null\)|libpng >= 1\.6|missing-[0-9]+-[0-9]+-[0-9]+ NOT-FOUND)$' "$log" || true)"
[ "$odd" -eq 0 ] && echo "ok: every line whole" || { echo "FAIL: $odd lines not whole:"; grep -vE '^(zlib|libpng|missing)' "$log" | head -5; failures=$((failures + 1)); }
distinct="$(grep -c NOT-FOUND "$log" | tr -d ' ')"
unique="$(grep NOT-FOUND "$log" | sort -u | wc -l | tr -d ' ')"
[ "$distinct" -eq $((3 * 64 * 100)) ] && [ "$unique" -eq "$distinct" ] && echo "ok: no line lost or doubled" ||
  { echo "FAIL: $distinct missing-package lines, $unique distinct"; failures=$((failures + 1)); }

# A listing longer than a pipe holds, read only up to its first line: lodex
# ends quietly (or as SIGPIPE ends a writer), with nothing on standard error.
mkdir -p "$work/many"
for i in $(seq 1 3000); do
  printf 'Name: p%s\nVersion: 1\nDescription: package %s of many, with a longer description\n' "$i" "$i" >"$work/many/p$i.lx"
done
set +e
first="$(LODEX_PATH="$work/many" "$lodex" --list-all 2>"$work/listing-err" | head -n 1; echo "status ${PIPESTATUS[0]}")"
set -e
status="${first##*status }"
if grep -q "^p[0-9]* *p[0-9]* - package" <<<"$first" && { [ "$status" -eq 0 ] || [ "$status" -eq 141 ]; } &&
   [ ! -s "$work/listing-err" ]; then
  echo "ok: a listing cut short ends with status $status and no message"
else
  echo "FAIL: listing cut short: $first"; cat "$work/listing-err"; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
