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
# A package file touched, saying the same: the flags are asked again, but
# nothing is relinked.
touch -d '2005-01-01' "$build/flags.mk"
linked="$(stat -c %y "$build/hello")"
touch "$work/copy/lib/lodex/greet.lx"
make -s -C "$work/copy/depfile" BUILD="$build" LODEX="$lodex" >/dev/null
if [ "$(stat -c %y "$build/hello")" = "$linked" ]; then echo "ok: a touch relinks nothing"; else
  echo "FAIL: hello was made again though the answer did not change"; failures=$((failures + 1)); fi

# The snippet of the README, which lodex-inspect(1) shows too, as a user
# copies it: with a program made from its flags, on a package that is
# missing, then found, touched, edited and removed.
readme="$(sed -n '/^    flags.mk:$/,/^    include flags.mk$/s/^    //p' "$2/README.md")"
manual="$(sed -n '/^flags.mk:$/,/^include flags.mk$/{s/\\-/-/g; s/\\e/\\/g; p}' "$2/doc/lodex-inspect.1.in")"
if [ -z "$readme" ] || [ "$readme" != "$manual" ]; then
  echo "FAIL: the make snippets of README.md and lodex-inspect(1) differ:"
  diff <(echo "$readme") <(echo "$manual") || true
  failures=$((failures + 1))
fi
snippet="$work/snippet"
mkdir -p "$snippet/lx"
{ echo "$readme"; printf 'prog: flags.mk\n\t@echo "$(CFLAGS)" >$@; echo linked >>links\n'; } >"$snippet/Makefile"
PATH="$(dirname "$lodex"):$PATH" LODEX_PATH="$snippet/lx" LODEX_LIBDIR=
export PATH LODEX_PATH LODEX_LIBDIR
runs() {  # runs WHAT "FIRST SECOND": the statuses of two makes of prog
  local first=0 second=0
  make -s -C "$snippet" prog >/dev/null 2>&1 || first=$?
  make -s -C "$snippet" prog >/dev/null 2>&1 || second=$?
  if [ "$first $second" = "$2" ]; then echo "ok: snippet: $1"; else
    echo "FAIL: snippet: $1: make gave $first, then $second"; failures=$((failures + 1)); fi
}
holds() {  # holds WHAT FLAGS LINKS: prog made with FLAGS, linked LINKS times
  local got
  got="$(cat "$snippet/prog" 2>/dev/null) $(wc -l <"$snippet/links" 2>/dev/null) $(cat "$snippet/flags.mk" 2>/dev/null)"
  got="$(tr -s ' ' <<<"$got" | sed 's/ $//')"
  [ "$got" = "$2 $3 CFLAGS = $2" ] || { echo "FAIL: snippet: $1: $got"; failures=$((failures + 1)); }
}
runs "libpng missing" "2 2"
[ ! -e "$snippet/flags.mk" ] || { echo "FAIL: snippet: flags.mk made without libpng"; failures=$((failures + 1)); }
printf 'Name: libpng\nVersion: 1\nDescription: d\nCflags: -DV=1\n' >"$snippet/lx/libpng.lx"
touch -d '2001-01-01' "$snippet/lx/libpng.lx" "$snippet/lx"
runs "libpng found" "0 0"
holds "libpng found" "-DV=1" 1
touch -d '2005-01-01' "$snippet/flags.mk"
touch -d '2006-01-01' "$snippet/prog"
touch "$snippet/lx/libpng.lx"
runs "libpng touched" "0 0"
holds "libpng touched, not relinked" "-DV=1" 1
sed -i 's/V=1/V=2/' "$snippet/lx/libpng.lx"
runs "libpng edited" "0 0"
holds "libpng edited" "-DV=2" 2
rm "$snippet/lx/libpng.lx"
runs "libpng removed" "2 2"
holds "libpng removed, the flags kept" "-DV=2" 2
[ "$failures" -eq 0 ]
