#!/usr/bin/env bash
# lodex-lint as a program: its report lines, its exit status, and files it
# cannot read.
#   lint_program_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lint="$3/lodex-lint"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'Name: good\nVersion: 1\nDescription: d\n' >"$work/good.lx"
printf 'Name: warned\nVersion: 1\nDescription: d\nLibs: -L/opt/w/lib -lw\n' >"$work/warned.lx"
printf 'Name: bad\nDescription: d\n' >"$work/bad.lx"

failures=0
expect() {  # LABEL STATUS EXPECTED-STDOUT ARGS...
  local label="$1" status="$2" expected="$3" got=0 output
  shift 3
  output="$(cd "$work" && "$lint" "$@" 2>"$work/stderr")" || got=$?
  # The scratch directory is in /tmp, which files here may name.
  [ -z "${ALLOW_TMP:-}" ] || output="$(grep -v 'points into /tmp' <<<"$output" || true)"
  if [ "$got" != "$status" ] || [ "$output" != "$expected" ]; then
    echo "FAIL: $label: status $got (expected $status), output:"; echo "$output"; cat "$work/stderr"
    failures=$((failures + 1))
  else
    echo "ok: $label"
  fi
}
expect "a good file" 0 "" good.lx
expect "warnings only" 0 "warned.lx:4: warning: the absolute path in '-L/opt/w/lib' does not go through a variable: the file cannot be moved with --define-variable=prefix=..." warned.lx
expect "an error among good files" 1 "bad.lx:1: error: there is no Version field, which lodex needs" good.lx bad.lx good.lx
: >"$work/empty.lx"
expect "an empty file" 1 "empty.lx:1: error: there is no Name field, which lodex needs
empty.lx:1: error: there is no Version field, which lodex needs
empty.lx:1: error: there is no Description field, which lodex needs" empty.lx
expect "a missing file" 1 "gone.lx:1: error: cannot be read: No such file or directory" gone.lx good.lx
expect "a directory" 1 ".:1: error: cannot be read: Is a directory" .
ln -s /dev/zero "$work/zero.lx"
expect "a link to a device" 1 "zero.lx:1: error: cannot be read: it is not a regular file" zero.lx
expect "no file" 2 ""
expect "an unknown option" 2 "" --frobnicate good.lx
expect "--search-path with LODEX_PATH" 0 "" --search-path good.lx
printf 'Name: r\nVersion: 1\nDescription: d\nRequires: good, absent\n' >"$work/r.lx"
LODEX_PATH="$work" expect "--search-path finds a missing package" 1 \
  "r.lx:4: error: Requires names 'absent', which is not in the search path" --search-path r.lx
# Target profiles, read as lodex reads them.
printf 'Sysroot: /sdk\nPath: /sdk/usr/lib/lodex\n' >"$work/board.lxtarget"
printf 'Path: lib/lodex\nSysroot:\n' >"$work/bad-board.lxtarget"
cp "$work/board.lxtarget" "$work/my board.lxtarget"
expect "a good profile" 0 "" board.lxtarget good.lx
expect "a profile with an error and a warning" 1 \
  "bad-board.lxtarget:1: warning: Path names 'lib/lodex', which is not an absolute directory: it depends on where lodex runs
bad-board.lxtarget:2: error: Sysroot is empty: leave the line out for a target without a sysroot" bad-board.lxtarget
expect "a profile lodex cannot find by its name" 1 \
  "my board.lxtarget:1: error: lodex finds a profile by the name of its target, and 'my board' is not one: name a target with letters, digits, '.', '_', '+' and '-'" \
  "my board.lxtarget"
# --search-path for a target: the profile's path.
LODEX_TARGET=t LODEX_TARGET_PATH="$work/targets" LODEX_PATH= expect "--search-path, target without a profile" 2 "" \
  --search-path r.lx
mkdir "$work/targets"
printf 'Path: %s\n' "$work" >"$work/targets/t.lxtarget"
LODEX_TARGET=t LODEX_TARGET_PATH="$work/targets" LODEX_PATH= expect "--search-path, the target's path" 1 \
  "r.lx:4: error: Requires names 'absent', which is not in the search path" --search-path r.lx
# --installed: an archive installed without a shared library, whose needs
# the file must declare (symbols read with nm).
if command -v nm >/dev/null && command -v "${CC:-cc}" >/dev/null; then
  mkdir -p "$work/a/lib/lodex" "$work/a/include"
  printf 'double cbrt(double);\nvoid dep_part(void);\ndouble needs(double x) { dep_part(); return cbrt(x); }\n' >"$work/n.c"
  printf 'void dep_part(void) {}\n' >"$work/d.c"
  "${CC:-cc}" -c -o "$work/n.o" "$work/n.c" && ar rcs "$work/a/lib/libneeds.a" "$work/n.o"
  "${CC:-cc}" -c -o "$work/d.o" "$work/d.c" && ar rcs "$work/a/lib/libdep.a" "$work/d.o"
  printf 'prefix=%s\nName: dep\nVersion: 1\nDescription: d\nLibs: -L${prefix}/lib -ldep\n' "$work/a" \
    >"$work/a/lib/lodex/dep.lx"
  head='Name: needs\nVersion: 1\nDescription: d\nCflags: -I${prefix}/include\nLibs: -L${prefix}/lib -lneeds\n'
  printf "prefix=%s\n$head" "$work/a" >"$work/needs.lx"
  export ALLOW_TMP=1
  expect "--installed: an archive's needs undeclared" 0 \
    "needs.lx:6: warning: $work/a/lib/libneeds.a is only an archive, and needs cbrt, dep_part, which no library of this file defines: add what defines them to Libs.private (or its package to Requires.private)" \
    --installed needs.lx
  printf "prefix=%s\n${head}Libs.private: -lm\nRequires.private: dep\n" "$work/a" >"$work/declared.lx"
  LODEX_PATH="$work/a/lib/lodex" expect "--installed: an archive's needs declared" 0 "" --installed declared.lx
  printf 'libdir=/lib\nother=/nowhere/lib\nName: rooted\nVersion: 1\nDescription: d\nLibs: -L${libdir} -L${other}\n' \
    >"$work/rooted.lx"
  expect "--installed under a sysroot" 0 \
    "rooted.lx:6: warning: the directory of '-L/nowhere/lib' does not exist in the sysroot $work/a: is the prefix right, or was the file installed before the library?" \
    --installed --sysroot="$work/a" rooted.lx
  unset ALLOW_TMP
fi
if [ -w /dev/full ]; then
  status=0
  "$lint" "$work/bad.lx" >/dev/full 2>/dev/null || status=$?
  if [ "$status" -eq 1 ]; then echo "ok: a failed write"; else
    echo "FAIL: a failed write gives status $status"; failures=$((failures + 1)); fi
fi
[ "$failures" -eq 0 ]
