#!/usr/bin/env bash
# lodex-lint's SPDX expression parser against python3-license-expression:
# for a table of expressions, lodex-lint calls one "no SPDX licence
# expression" exactly when that library cannot parse it. (The library also
# refuses a licence after WITH, which lodex-lint reports as an identifier not
# on the exception list: such cases are not in the table.) And the bundled
# licence list is the one the installed Debian packages hold, when they are
# installed.
#   license_crosscheck_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
src="$2" build="$3"
python=/usr/bin/python3
if ! "$python" -c 'import license_expression' 2>/dev/null; then
  echo "SKIPPED: no python3-license-expression"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
cat >"$work/expressions" <<'E'
MIT
MIT OR Apache-2.0
(MIT
MIT)
MIT OR
OR MIT
MIT Apache-2.0
GPL-2.0-or-later WITH Classpath-exception-2.0
LicenseRef-X
MIT WITH
GPL-2.0+
(MIT)AND(Zlib)
MIT AND (Zlib OR BSD-3-Clause)
GPL/2
((MIT))
MIT AND AND Zlib
()
Apache-2.0 WITH LLVM-exception OR MIT
LicenseRef-a AND LicenseRef-b
Zlib OR (MIT AND (BSD-2-Clause OR ISC))
MIT WITH Classpath-exception-2.0 WITH x
(MIT OR Zlib) AND (ISC OR (BSD-2-Clause AND Apache-2.0))
MIT (Zlib)
LGPL-2.1-or-later AND
E
n=0
while IFS= read -r expression; do
  n=$((n + 1))
  printf 'Name: x\nVersion: 1\nDescription: d\nLicense: %s\n' "$expression" >"$work/x.lx"
  ours=valid
  report="$("$build/lodex-lint" "$work/x.lx" 2>&1 || true)"
  grep -q "is no SPDX licence expression" <<<"$report" && ours=invalid
  theirs="$("$python" - "$expression" <<'PY'
import sys
from license_expression import get_spdx_licensing
try:
    parsed = get_spdx_licensing().parse(sys.argv[1], validate=False, strict=True)
    print("valid" if parsed is not None else "invalid")
except Exception:
    print("invalid")
PY
)"
  if [ "$ours" = "$theirs" ]; then echo "ok: '$expression' $ours"; else
    echo "FAIL: '$expression': lodex-lint $ours, license-expression $theirs"; failures=$((failures + 1)); fi
done <"$work/expressions"

if [ -f /usr/share/nodejs/spdx-license-ids/index.json ] && [ -f /usr/share/nodejs/spdx-exceptions/index.json ]; then
  "$src/scripts/spdx-license-list.sh" --check || failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "ok: $n expressions agree"
[ "$failures" -eq 0 ]
