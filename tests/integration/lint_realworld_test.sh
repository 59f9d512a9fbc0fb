#!/usr/bin/env bash
# lodex-lint on the package files of a real Debian system: packages in real
# use have no error, and the only one --search-path finds is explained.
# The tree is LODEX_REALWORLD, by default ../shared/trees/realworld beside
# the checkout; without it the test is skipped.
#   lint_realworld_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lint="$3/lodex-lint"
realworld="${LODEX_REALWORLD:-$2/../shared/trees/realworld}"
if [ ! -d "$realworld/usr" ]; then
  echo "SKIPPED: no real system's tree at $realworld"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -a "$realworld/usr" "$work/"
chmod -R u+w "$work"
# The tree stores its symbolic links as small files holding the target's
# name; on the system they are links, and they are links again here.
links=0
while read -r file; do
  target="$(cat "$file")"
  if [ "$(wc -l <"$file")" -le 1 ] && [ -f "$(dirname "$file")/$target" ]; then
    ln -sf "$target" "$file"
    links=$((links + 1))
  fi
done < <(find "$work" -name '*.lx' -type f -size -100c)
mapfile -t files < <(find "$work" -name '*.lx' | sort)
echo "${#files[@]} files, $links of them links"

failures=0
check() {  # LABEL EXPECTED-ERRORS REPORT
  local errors
  errors="$(grep ': error: ' "$3" | sed "s|$work/||" || true)"
  echo "$1: $(grep -c ': warning: ' "$3" || true) warnings"
  if [ "$errors" != "$2" ]; then
    echo "FAIL: $1: errors differ from the expected ones:"
    diff <(echo "$2") <(echo "$errors") || true
    failures=$((failures + 1))
  fi
}

status=0
"$lint" "${files[@]}" >"$work/plain.txt" || status=$?
check "every file" "" "$work/plain.txt"
# Warnings are allowed; what they are, by kind.
grep ': warning: ' "$work/plain.txt" | sed -E 's/^[^:]*:[0-9]+: warning: //; s/'\''[^'\'']*'\''/.../g; s/ \([^)]*\)//g' |
  cut -c1-60 | sort | uniq -c | sort -rn | sed 's/^/  /'
[ "$status" -eq 0 ] || { echo "FAIL: status $status without errors"; failures=$((failures + 1)); }

# One package requires a package no -dev package of this system installs:
# gstreamer-webrtc-nice-1.0 needs libnice's 'nice', which is not in the tree.
export LODEX_LIBDIR="$work/usr/lib/x86_64-linux-gnu/lodex:$work/usr/share/lodex"
unset LODEX_PATH
status=0
"$lint" --search-path "${files[@]}" >"$work/search.txt" || status=$?
check "with --search-path" \
  "usr/lib/x86_64-linux-gnu/lodex/gstreamer-webrtc-nice-1.0.lx:16: error: Requires names 'nice', which is not in the search path" \
  "$work/search.txt"
[ "$status" -eq 1 ] || { echo "FAIL: status $status with an error"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
