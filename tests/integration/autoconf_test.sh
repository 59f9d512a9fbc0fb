#!/usr/bin/env bash
# The autoconf macros of misc/lodex.m4 in a real configure script.
#   autoconf_test.sh LODEX SOURCE-DIR
set -euo pipefail
lodex="$(realpath "$1")"
source_dir="$2"
if ! command -v autoconf >/dev/null; then
  echo "SKIPPED: autoconf is not installed (Debian package autoconf)"
  exit 77
fi

work="$(mktemp -d /tmp/lodex-autoconf-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir pc
cat > pc/greet.lx <<'LX'
prefix=/opt/greet
Name: greet
Description: Greets people
Version: 1.2
Requires: words
Cflags: -I${prefix}/include -DGREET
Libs: -L${prefix}/lib -lgreet
Libs.private: -lm
LX
cat > pc/words.lx <<'LX'
Name: words
Description: Words to greet with
Version: 0.5
Libs: -lwords
LX

cp "$source_dir/misc/lodex.m4" .
cat > configure.ac <<'AC'
AC_INIT([consumer], [1.0])
m4_include([lodex.m4])
LODEX_PROG_LODEX([1.0])
LODEX_CHECK_MODULES([GREET], [greet >= 1.0, words])
LODEX_CHECK_MODULES([GREET_STATIC], [greet], [], [], [static])
LODEX_CHECK_EXISTS([words >= 1], [have_new_words=yes], [have_new_words=no])
LODEX_CHECK_MODULES([OPTIONAL], [nosuch], [have_optional=yes], [have_optional=no])
AC_SUBST([have_new_words])
AC_SUBST([have_optional])
AC_CONFIG_FILES([result])
AC_OUTPUT
AC
cat > result.in <<'IN'
cflags=@GREET_CFLAGS@
libs=@GREET_LIBS@
static_libs=@GREET_STATIC_LIBS@
new_words=@have_new_words@
optional=@have_optional@
IN
autoconf --force

failures=0
expect() {  # expect LABEL EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"
    echo "  expected: $2"
    echo "  actual:   $3"
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

env -u GREET_CFLAGS -u GREET_LIBS LODEX="$lodex" LODEX_PATH="$work/pc" LODEX_LIBDIR= \
  ./configure >configure.out 2>&1 || { cat configure.out; exit 1; }
# Not cross-compiling: lodex answers for its own machine.
if grep -qF "lodex answers for the host" configure.out; then
  echo "FAIL: a native configure named a target"; failures=$((failures + 1))
else
  echo "ok: a native configure names no target"
fi
expect "flags from lodex" \
  "cflags=-DGREET -I/opt/greet/include |libs=-L/opt/greet/lib -lgreet -lwords |static_libs=-L/opt/greet/lib -lgreet -lm -lwords |new_words=no|optional=no" \
  "$(tr '\n' '|' < result | sed 's/|$//')"

LODEX="$lodex" LODEX_PATH="$work/pc" LODEX_LIBDIR= GREET_CFLAGS="-I/mine" GREET_LIBS="-lmine" \
  ./configure >configure.out 2>&1 || { cat configure.out; exit 1; }
expect "flags the user set win" "cflags=-I/mine|libs=-lmine" "$(head -2 result | tr '\n' '|' | sed 's/|$//')"

LODEX="$lodex" LODEX_PATH="$work/pc" LODEX_LIBDIR= GREET_LIBS="-lmine" \
  ./configure >configure.out 2>&1 || { cat configure.out; exit 1; }
expect "one variable set, the other from lodex" "cflags=-DGREET -I/opt/greet/include |libs=-lmine" \
  "$(head -2 result | tr '\n' '|' | sed 's/|$//')"

# A constraint that fails stops configure with a message that helps.
sed -i 's/greet >= 1.0, words/greet >= 2.0, words, missing-lib/' configure.ac
autoconf --force
status=0
LODEX="$lodex" LODEX_PATH="$work/pc" LODEX_LIBDIR= ./configure >configure.out 2>&1 || status=$?
expect "failed check stops configure" 1 "$status"
for wanted in "the packages greet >= 2.0, words, missing-lib were not found" \
              "Requested 'greet >= 2.0' but version of greet is 1.2" \
              "No package 'missing-lib' found" \
              "greet: version 1.2 found" \
              "missing-lib: not found" \
              "GREET_CFLAGS and GREET_LIBS"; do
  if grep -qF "$wanted" configure.out; then echo "ok: message says: $wanted"; else
    echo "FAIL: message lacks: $wanted"; cat configure.out; failures=$((failures + 1)); fi
done

# lodex too old: LODEX is dropped, and the check fails with a message.
sed -i 's/LODEX_PROG_LODEX(\[1.0\])/LODEX_PROG_LODEX([999])/' configure.ac
autoconf --force
status=0
LODEX="$lodex" LODEX_PATH="$work/pc" ./configure >configure.out 2>&1 || status=$?
expect "too old lodex fails the check" 1 "$status"
grep -qF "no suitable lodex program was found" configure.out && echo "ok: says lodex is missing" || {
  echo "FAIL: no word about lodex"; cat configure.out; failures=$((failures + 1)); }

[ "$failures" -eq 0 ]
