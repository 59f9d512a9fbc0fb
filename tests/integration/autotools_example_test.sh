#!/usr/bin/env bash
# examples/autotools/: a library built with real autoconf and automake that
# installs its package file through LODEX_INSTALLDIR, configured with
# several prefixes and directories (an absolute --libdir outside the prefix,
# --exec-prefix, --with-lodexdir), each installed file
# read by lodex and a program linked and run from what it says.
#   autotools_example_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lodex="$(realpath "$1")" src="$2"
for tool in autoreconf automake; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (Debian packages autoconf, automake)"
    exit 77
  fi
done
work="$(mktemp -d /tmp/lodex-autotools-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cp -r "$src/examples/autotools" "$work/chime"
cp "$src/misc/lodex.m4" "$work/chime/"
(cd "$work/chime" && autoreconf -fi -I . >/dev/null 2>&1) || { echo "FAIL: autoreconf"; exit 1; }
cat > "$work/use.c" <<'C'
#include <chime.h>
#include <stdio.h>
int main(void) { printf("%s %d\n", chime(2), CHIME_RINGS); return 0; }
C

# One configuration: configure ARGS, install, and find the package file in
# the directory named.
try() {  # try NAME LODEX-DIR CONFIGURE-ARGS...
  local name="$1" lodexdir="$2"; shift 2
  local build="$work/build-$name"
  mkdir -p "$build"
  (cd "$build" && "$work/chime/configure" "$@" >/dev/null && make -s >/dev/null &&
     make -s install >/dev/null) || { fail "$name: build"; return; }
  local file="$lodexdir/chime.lx"
  [ -f "$file" ] || { fail "$name: no $file"; return; }
  local flags
  flags="$(LODEX_PATH="$lodexdir" LODEX_LIBDIR= "$lodex" --cflags --libs --static chime)" ||
    { fail "$name: lodex: $flags"; return; }
  if ! "${CC:-cc}" -o "$build/use" "$work/use.c" $flags 2>"$build/cc.log"; then
    fail "$name: link with '$flags': $(cat "$build/cc.log")"
    return
  fi
  local out
  out="$("$build/use")"
  if [ "$out" = "ding dong 1" ]; then echo "ok: $name: $flags"; else fail "$name: ran '$out'"; fi
}

p="$work/p"
try default "$p/lib/lodex" --prefix="$p"
try libdir-elsewhere "$work/elsewhere/lib64/lodex" --prefix="$work/q" --libdir="$work/elsewhere/lib64"
try exec-prefix "$work/e/lib/lodex" --prefix="$work/r" --exec-prefix="$work/e"
try with-lodexdir "$work/pcdir" --prefix="$work/s" --with-lodexdir="$work/pcdir"

# The installed file keeps the variables, not the values they had.
file="$p/lib/lodex/chime.lx"
if grep -qx 'libdir=${exec_prefix}/lib' "$file" && grep -qx "prefix=$p" "$file"; then
  echo "ok: the directories stay variables"
else
  fail "the installed file: $(cat "$file")"
fi
# --help names the option.
if grep -q -- '--with-lodexdir=DIR' <<<"$("$work/chime/configure" --help)"; then
  echo "ok: configure --help names --with-lodexdir"
else
  fail "configure --help does not name --with-lodexdir"
fi

[ "$failures" -eq 0 ]
