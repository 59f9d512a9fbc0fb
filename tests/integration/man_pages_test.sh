#!/usr/bin/env bash
# The man pages render without a single warning.
#   man_pages_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
if ! command -v groff >/dev/null; then
  echo "SKIPPED: groff is not installed (Debian package groff-base)"
  exit 77
fi
failures=0
for page in "$3/doc/lodex.1" "$3/doc/lodex-lint.1" "$3/doc/lodex-inspect.1" "$3/doc/lodex.3" "$3/doc/lodex.lx.5" \
            "$3/doc/lodex.lxtarget.5" "$3/doc/lodex-cmake.7"; do
  warnings="$(groff -man -ww -z "$page" 2>&1)"
  if command -v man >/dev/null; then
    warnings+="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  fi
  if [ -z "$warnings" ]; then echo "ok: $(basename "$page")"; else
    echo "FAIL: $(basename "$page"):"; echo "$warnings"; failures=$((failures + 1)); fi
done
# lodex(1) points at the other programs' pages, and they at it.
for pair in lodex:lodex-lint lodex:lodex-inspect lodex-lint:lodex lodex-inspect:lodex; do
  page="${pair%%:*}" other="${pair#*:}"
  if grep -qE "^\.BR ${other//-/\\\\-} \(1\),?\$" <<<"$(sed -n '/^\.SH "SEE ALSO"/,$p' "$3/doc/$page.1")"; then
    echo "ok: $page(1) names $other(1)"
  else
    echo "FAIL: $page(1) lacks $other(1) in SEE ALSO"; failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
