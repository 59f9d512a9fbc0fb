#!/usr/bin/env bash
# The licence and origin keywords (License, License.file, Copyright, Source,
# Supplier) change nothing lodex prints: for a tree whose files carry them,
# every question gives the same status, output and --debug trace as for the
# same tree with those lines turned into keywords lodex never knew
# ("XxLicense", ...), the trace read with the names put back.
#   origin_keywords_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lodex="$1"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tree="$work/tree"
mkdir -p "$work/files"

cat >"$work/files/app.lx" <<'LX'
prefix=/opt/app
libdir=${prefix}/lib
License: MIT OR Apache-2.0
License.file: ${prefix}/share/licenses/app/LICENSE
Copyright: 2024 The ${undefined} authors
Source: https://example.org/app.git
Supplier: Example Org
Name: app
Description: An application library
Version: 1.2
Requires: core >= 1
Requires.private: priv
Libs: -L${libdir} -lapp
Cflags: -I${prefix}/include
License: GPL-2.0-only
LX
cat >"$work/files/core.lx" <<'LX'
prefix=/opt/core
Name: core
Description: The core
Version: 1.0
License:
Copyright: broken ${
Source: not a url
Supplier: Person: A Person (a@example.org)
Libs: -L${prefix}/lib -lcore
Cflags: -I${prefix}/include
LX
cat >"$work/files/priv.lx" <<'LX'
Name: priv
Description: Private
Version: 3
License.file: COPYING
Libs: -lpriv
LX

questions=(
  "--cflags --libs app"
  "--static --libs app"
  "--modversion app core priv"
  "--print-variables app"
  "--variable=prefix app"
  "--print-requires app"
  "--print-requires-private app"
  "--list-all"
  "--exists app"
  "--validate app"
  "--debug --cflags --libs app"
  "--debug --static --libs app"
  "--debug --modversion app"
  "--debug --list-all"
  "--debug --exists app"
  "--debug --print-variables core"
  "--cflags nosuch"
)

run_all() {
  local dir="$1"
  for i in "${!questions[@]}"; do
    # shellcheck disable=SC2086
    status=0
    env -i LODEX_PATH="$tree" LODEX_LIBDIR= PATH="$PATH" "$lodex" ${questions[$i]} \
      >"$dir/$i.out" 2>"$dir/$i.err" || status=$?
    echo "$status" >"$dir/$i.status"
  done
}

# The tree made afresh, its files in the same order (a directory's entries
# come in an order its history decides, and --debug --list-all shows it),
# with the lines rewritten by the sed expression given.
make_tree() {
  rm -rf "$tree"
  mkdir "$tree"
  for name in app core priv; do sed -E "$1" "$work/files/$name.lx" >"$tree/$name.lx"; done
}

mkdir "$work/with" "$work/without"
make_tree ''
run_all "$work/with"
grep -q "Unknown keyword 'License' in '$tree/app.lx'" "$work/with/10.err" ||
  fail "the trace does not show License as an unknown keyword"

make_tree 's/^(License|License\.file|Copyright|Source|Supplier):/Xx\1:/'
[ "$(grep -c '^Xx' "$tree/app.lx")" = 6 ] || fail "the files were not rewritten"
run_all "$work/without"
# Only the keywords' own prefix goes: a temporary directory's name may hold
# "Xx" too.
for f in "$work"/without/*.err; do
  sed -i -E 's/Xx(License|Copyright|Source|Supplier)/\1/g' "$f"
done

for i in "${!questions[@]}"; do
  for part in status out err; do
    cmp -s "$work/with/$i.$part" "$work/without/$i.$part" ||
      fail "lodex ${questions[$i]}: the $part differs: $(diff "$work/with/$i.$part" "$work/without/$i.$part" | head -5)"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "PASS: ${#questions[@]} questions answer the same with and without the origin keywords"
