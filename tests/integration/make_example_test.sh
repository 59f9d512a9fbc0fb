#!/usr/bin/env bash
# examples/Makefile builds a program with its flags from lodex.
#   make_example_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lodex="$(realpath "$1")"
work="$(mktemp -d /tmp/lodex-make-XXXXXX)"
trap 'rm -rf "$work"' EXIT
make -s -C "$2/examples" BUILD="$work" LODEX="$lodex"
output="$("$work/hello")"
[ "$output" = "Hello, lodex!" ] && echo "ok: $output" || { echo "FAIL: hello printed '$output'"; exit 1; }
# make sbom: the bills of materials of what hello links, greet's licence in each.
make -s -C "$2/examples" BUILD="$work" LODEX="$lodex" LODEX_INSPECT="$3/lodex-inspect" sbom
for document in hello.cdx.json hello.spdx.json hello.spdx3.json; do
  grep -q '"name": "greet"' "$work/$document" && grep -q '"MIT"' "$work/$document" ||
    { echo "FAIL: make sbom: $document"; exit 1; }
done
echo "ok: make sbom"

# examples/depfile/Makefile keeps the flags in a file that make makes again
# when an input of lodex's answer changes, through lodex-inspect's depfile:
# on a copy of the examples, whose package files the test edits.
cp -r "$2/examples" "$work/copy"
build="$work/depfile-build"
make -s -C "$work/copy/depfile" BUILD="$build" LODEX="$lodex" >/dev/null
failures=0
check() {  # check EXPECTED-OUTPUT WHAT
  local output
  output="$("$build/hello")"
  if [ "$output" = "$1" ]; then echo "ok: $2: $output"; else echo "FAIL: $2: hello printed '$output'"; failures=$((failures + 1)); fi
}
check "Hello, lodex!" "first build"
if make -q -C "$work/copy/depfile" BUILD="$build" LODEX="$lodex" >/dev/null 2>&1; then
  echo "ok: nothing to do when nothing changed"
else
  echo "FAIL: make would do something with nothing changed"; failures=$((failures + 1))
fi
sleep 1  # a coarse clock must see the edit as newer
sed -i 's/ -DGREET_FROM_LODEX//' "$work/copy/share/lodex/greet.lx"
make -s -C "$work/copy/depfile" BUILD="$build" LODEX="$lodex" >/dev/null
check "Hello, world!" "after the package file was edited"
# A package file found first, in a directory searched before.
sleep 1
sed 's/^Cflags: .*/& -DGREET_FROM_LODEX/' "$work/copy/share/lodex/greet.lx" >"$work/copy/lib/lodex/greet.lx"
make -s -C "$work/copy/depfile" BUILD="$build" LODEX="$lodex" >/dev/null
check "Hello, lodex!" "after a package file appeared that is found first"
[ "$failures" -eq 0 ]
