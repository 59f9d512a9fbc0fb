#!/usr/bin/env bash
# The depfile of lodex-inspect inputs, as GNU make and ninja read it back:
# a package found under a directory named with each character a path can
# hold is watched by both (up to date after the depfile is made, out of date
# after the package file is touched or removed, the recipe never replaced),
# or the depfile is refused with a message naming the path and the
# character, and nothing is written.
#   depfile_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
inspect="$(realpath "$3")/lodex-inspect"
for tool in make ninja; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: no $tool (Debian packages make, ninja-build)"
    exit 77
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export LODEX_LIBDIR= LODEX_SYSTEM_LIBRARY_PATH=

# The build that watches flags.mk through the depfile, for each tool. The
# ninja rule puts back the depfile, which ninja removes once it is read.
cat >"$work/Makefile" <<'MAKE'
flags.mk:
	@echo ran >>ran.log
	@touch $@
-include flags.d
MAKE
cat >"$work/build.ninja" <<'NINJA'
rule flags
  command = cp flags.d.made flags.d && touch flags.mk
  depfile = flags.d
  deps = gcc
build flags.mk: flags
NINJA

status_of() {  # status_of COMMAND...: its exit status, its output dropped
  local status=0
  "$@" >/dev/null 2>&1 || status=$?
  echo "$status"
}

# check_read_back CASE MODULE: the depfile in $work/CASE/b, made for MODULE,
# as make and ninja read it.
check_read_back() {
  local case="$1" module="$2" b="$work/$1/b" package
  package="$("$inspect" inputs --paths "$module" | sed -n 1p)"
  (cd "$b" && cp flags.d flags.d.made && cp "$work/Makefile" "$work/build.ninja" .)
  # make: the recipe runs, then there is nothing to do until an input is
  # newer; a package file removed makes the target out of date, not an error.
  (cd "$b" && make -s flags.mk >make.out 2>&1) || fail "$case: make: $(cat "$b/make.out")"
  [ ! -s "$b/make.out" ] || fail "$case: make said: $(cat "$b/make.out")"
  touch -d '2005-01-01' "$b/flags.mk"
  [ "$(cd "$b" && status_of make -q flags.mk)" = 0 ] || fail "$case: make has work with nothing changed"
  touch "$package"
  [ "$(cd "$b" && status_of make -q flags.mk)" = 1 ] || fail "$case: make has no work after a touch"
  (cd "$b" && make -s flags.mk) >/dev/null 2>&1 || fail "$case: make after the touch"
  [ "$(wc -l <"$b/ran.log")" -eq 2 ] || fail "$case: the recipe ran $(wc -l <"$b/ran.log") times, not 2"
  mv "$package" "$package.gone"
  [ "$(cd "$b" && status_of make -q flags.mk)" = 1 ] || fail "$case: make -q after the package file was removed: \
$(cd "$b" && make -q flags.mk 2>&1)"
  mv "$package.gone" "$package"
  # ninja: the deps it records are the paths watched, each as it is; a
  # package file touched or removed leaves work to do.
  touch -d '2001-01-01' "$package" "$(dirname "$package")"
  (cd "$b" && ninja >ninja.out 2>&1) || fail "$case: ninja: $(cat "$b/ninja.out")"
  (cd "$b" && ninja -t deps flags.mk) | sed -n '2,$p' | sed 's/^    //; /^$/d' >"$b/ninja.deps"
  "$inspect" inputs --paths "$module" >"$b/watched"
  cmp -s "$b/ninja.deps" "$b/watched" || fail "$case: ninja reads $(cat "$b/ninja.deps") for $(cat "$b/watched")"
  touch -d '2005-01-01' "$b/flags.mk"
  [ "$(cd "$b" && ninja -n | tail -1)" = "ninja: no work to do." ] || fail "$case: ninja has work with nothing changed"
  touch "$package"
  (cd "$b" && ninja -n) | grep '^\[1/1\]' >/dev/null || fail "$case: ninja has no work after a touch"
  touch -d '2001-01-01' "$package"
  mv "$package" "$package.gone"
  (cd "$b" && ninja -n) | grep '^\[1/1\]' >/dev/null || fail "$case: ninja has no work after the package file was removed"
  mv "$package.gone" "$package"
}

# check_refused CASE MODULE WHAT [TARGET]: the depfile is refused with a
# message naming the path (or the target) and WHAT; flags.d stays as it was.
check_refused() {
  local case="$1" module="$2" what="$3" target="${4:-flags.mk}" b="$work/$1/b" status=0
  echo old >"$b/flags.d"
  (cd "$b" && "$inspect" inputs --depfile=flags.d --target="$target" "$module") >"$b/out" 2>"$b/err" || status=$?
  [ "$status" -eq 1 ] || fail "$case: status $status for a name make and ninja cannot both read"
  grep -qF -- "lodex-inspect: cannot write '" "$b/err" && grep -qF -- "its $what" "$b/err" ||
    fail "$case: message: $(cat "$b/err")"
  [ "$(cat "$b/flags.d")" = old ] || fail "$case: flags.d was written: $(cat "$b/flags.d")"
}

# A directory named with each character, holding the search directory lx
# with p.lx; where ':' (LODEX_PATH's separator) is in it, the package file's
# path is the module.
names=(space hash dollar dollars colon rparen rbracket bang at tilde backslash
       percent semicolon equals bar lparen lbracket quote dquote amp star question tab injection)
parts=(' ' '#' '$' '$$' ':' ')' ']' '!' '@' '~' '\'
       '%' ';' '=' '|' '(' '[' "'" '"' '&' '*' '?' $'\t' 'sdk;touch${IFS}PWNED;true')
refused=('' '' '' '' '' '' '' '' '' '' ''
         "'%'" "';'" "'='" "'|'" "'('" "'['" "'''" "'\"'" "'&'" "'*'" "'?'" tab "';'")
for i in "${!names[@]}"; do
  case="${names[$i]}" tree="$work/${names[$i]}/tree/${parts[$i]}"
  mkdir -p "$tree/lx" "$work/$case/b"
  printf 'Name: p\nVersion: 1\nDescription: d\nCflags: -DP\n' >"$tree/lx/p.lx"
  touch -d '2001-01-01' "$tree/lx/p.lx" "$tree/lx"
  if [ "$case" = colon ]; then module="$tree/lx/p.lx" LODEX_PATH=; else module=p LODEX_PATH="$tree/lx"; fi
  export LODEX_PATH
  if [ -n "${refused[$i]}" ]; then
    check_refused "$case" "$module" "${refused[$i]}"
  elif (cd "$work/$case/b" && "$inspect" inputs --depfile=flags.d --target=flags.mk "$module") 2>"$work/err"; then
    check_read_back "$case" "$module"
  else
    fail "$case: $(cat "$work/err")"
  fi
done
[ -z "$(find "$work" -name PWNED)" ] || fail "a directory's name ran a command"

# Refused for its place: a '\' that ends a directory's name, or one before
# what make and ninja each read their own way; a '~' that starts a name
# (make reads a home directory), a ':' that ends one.
b="$work/places/b"
mkdir -p "$b/~lx" "$work/places/end\\" "$work/places/a\\#b"
for dir in "$b/~lx" "$work/places/end\\" "$work/places/a\\#b"; do
  printf 'Name: p\nVersion: 1\nDescription: d\n' >"$dir/p.lx"
done
LODEX_PATH="$work/places/end\\" check_refused places p "'\\' at the end"
LODEX_PATH="$work/places/a\\#b" check_refused places p "'\\' before '#'"
LODEX_PATH="~lx" check_refused places p "'~' at the start"
LODEX_PATH="$work/places/end\\" check_refused places "$b/~lx/p.lx" "'~' at the start" '~flags.mk'
LODEX_PATH="$work/places/end\\" check_refused places "$b/~lx/p.lx" "':' at the end" 'flags.mk:'

# A target with what is escaped, as make and ninja name it; the last line
# has its end.
b="$work/target"
mkdir -p "$b/lx"
printf 'Name: p\nVersion: 1\nDescription: d\n' >"$b/lx/p.lx"
target='my $x#1: flags.mk'
(cd "$b" && LODEX_PATH="$b/lx" "$inspect" inputs --depfile=flags.d --target="$target" p)
database="$(make -p -q -f "$b/flags.d" 2>/dev/null || true)"
grep -xF "$target: $b/lx/p.lx $b/lx" <<<"$database" >/dev/null ||
  fail "make reads the target of: $(cat "$b/flags.d")"
[ "$(tail -c 1 "$b/flags.d" | od -An -c | tr -d ' ')" = '\n' ] || fail "the depfile's last line has no end"
cp "$b/flags.d" "$b/flags.d.made"
printf 'rule flags\n  command = cp flags.d.made flags.d\n  depfile = flags.d\n  deps = gcc\nbuild my$ $$x#1$:$ flags.mk: flags\n' \
  >"$b/build.ninja"
(cd "$b" && ninja >/dev/null && ninja -t deps "$target") | grep -xF "    $b/lx/p.lx" >/dev/null ||
  fail "ninja reads the target of: $(cat "$b/flags.d.made")"

# --target and --depfile with an empty name: a bad command line.
for args in "--depfile=x.d --target=" "--depfile= --target=x"; do
  status=0
  # shellcheck disable=SC2086
  (cd "$work" && LODEX_PATH="$b/lx" "$inspect" inputs $args p) 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] && grep -q '^lodex-inspect: ' "$work/err" || fail "'inputs $args': status $status, $(cat "$work/err")"
done
[ ! -e "$work/x.d" ] || fail "a depfile written for an empty target"

[ "$failures" -eq 0 ] && echo "ok: depfiles as make and ninja read them"
[ "$failures" -eq 0 ]
