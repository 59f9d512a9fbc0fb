#!/usr/bin/env bash
# lodex-lint on the package files of a real Debian system: packages in real
# use have no error, and the only one --search-path finds is explained.
# The tree is LODEX_REALWORLD, by default ../shared/trees/realworld beside
# the checkout; without it the test is skipped.
#   lint_realworld_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lint="$3/lodex-lint"
source "$2/tests/integration/realworld_tree.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if ! realworld_copy "$2" "$work"; then
  echo "SKIPPED: no real system's tree"
  exit 77
fi
links=$REALWORLD_LINKS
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
export LODEX_LIBDIR="$REALWORLD_PATH"
unset LODEX_PATH
status=0
"$lint" --search-path "${files[@]}" >"$work/search.txt" || status=$?
check "with --search-path" \
  "usr/lib/x86_64-linux-gnu/lodex/gstreamer-webrtc-nice-1.0.lx:16: error: Requires names 'nice', which is not in the search path (near names: ice)" \
  "$work/search.txt"
[ "$status" -eq 1 ] || { echo "FAIL: status $status with an error"; failures=$((failures + 1)); }

# Against what is installed (this machine has few of the libraries the tree
# describes): warnings only, counted by kind.
status=0
"$lint" --installed "${files[@]}" >"$work/installed.txt" || status=$?
check "with --installed" "" "$work/installed.txt"
grep ': warning: ' "$work/installed.txt" | sed -E 's/^[^:]*:[0-9]+: warning: //; s/'\''[^'\'']*'\''/.../g; s|/[^ ,:]*|PATH|g' |
  cut -c1-60 | sort | uniq -c | sort -rn | sed 's/^/  /'
[ "$status" -eq 0 ] || { echo "FAIL: status $status without errors"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
