#!/usr/bin/env bash
# lodex-inspect: its JSON validates against the schema and agrees with
# lodex (status, messages, flags text, versions) for a table of questions on
# the examples and for every package of a real system's tree; its inputs
# and depfiles; its command line.
#   inspect_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lodex="$1" src="$2" build="$3"
inspect="$build/lodex-inspect"

source "$src/tests/integration/jsonschema_python.sh"
if ! jsonschema_python; then
  echo "SKIPPED: no Python with jsonschema (Debian package python3-jsonschema)"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
schema="$src/doc/lodex-answer.schema.json"

# The examples, and the example document of the real system's gtk4.
cat >"$work/questions" <<'EOF'
libimage
--static libimage
libpng >= 1.6, zlib
libwidget
libimage libwidget
xproto
greet
lodex
zlib libpng zlib
nosuch
libpng >= 9
libimage, nosuch
libpng-legacy
EOF
(
  export LODEX_PATH="$src/examples/lib/lodex:$src/examples/share/lodex" LODEX_LIBDIR=
  "$python" "$src/tests/integration/inspect_check.py" "$schema" "$lodex" "$inspect" "$work/questions" \
    "$src/doc/examples/gtk4-answer.json"
) || fail "the examples"

# Every package of a real system, alone and with --static.
source "$src/tests/integration/realworld_tree.sh"
if realworld_copy "$src" "$work"; then
  find "$work/usr/lib/x86_64-linux-gnu/lodex" "$work/usr/share/lodex" -maxdepth 1 -name '*.lx' |
    sed 's|.*/||; s|\.lx$||' | sort -u >"$work/keys"
  { cat "$work/keys"; sed 's/^/--static /' "$work/keys" | awk 'NR % 7 == 0'; } >"$work/realworld-questions"
  (
    export LODEX_LIBDIR="$REALWORLD_PATH"
    unset LODEX_PATH
    "$python" "$src/tests/integration/inspect_check.py" "$schema" "$lodex" "$inspect" "$work/realworld-questions"
  ) || fail "the real system's packages"
else
  echo "(no real system's tree: its packages are left out)"
fi

# inputs: the lines, the watched paths, a depfile with its escapes.
mkdir -p "$work/with space/lx"
# (-ls is found in an -L directory: the linker's own are not looked in.)
printf 'Name: s\nVersion: 1\nDescription: d\nLibs: -L"%s" -ls\n' "$work/with space/lx" >"$work/with space/lx/s.lx"
: >"$work/with space/lx/libs.so"
export LODEX_PATH="$work/with space/lx:$work/missing" LODEX_LIBDIR= LODEX_SYSTEM_LIBRARY_PATH=
lines="$("$inspect" inputs s)"
for line in "file	$work/with space/lx/s.lx" "search-dir	$work/with space/lx	probed" \
            "probe	$work/with space/lx/s-uninstalled.lx" "search-dir	$work/missing	missing" \
            "env	LODEX_PATH=$LODEX_PATH" "env	LODEX_SYSROOT_DIR"; do
  grep -qxF -- "$line" <<<"$lines" || fail "inputs lacks the line '$line'"
done
paths="$("$inspect" inputs --paths s)"
[ "$paths" = "$work/with space/lx/s.lx
$work/with space/lx
$work" ] || fail "watched paths: $paths"
"$inspect" inputs --depfile="$work/flags.d" --target='flags $x.mk' s
escaped_paths="$(sed 's/ /\\ /g' <<<"$paths")"
expected="flags\\ \$\$x.mk: \\
$(sed 's/^/  /; $!s/$/ \\/' <<<"$escaped_paths")
$(sed 's/$/:/' <<<"$escaped_paths")"
[ "$(cat "$work/flags.d")" = "$expected" ] || fail "depfile: $(cat "$work/flags.d")"
# A failed answer still says what it depended on, with lodex's messages.
status=0
"$inspect" inputs --paths nosuch >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "inputs of a failed question: status $status"
grep -qxF "$work/with space/lx" "$work/out" || fail "inputs of a failed question: $(cat "$work/out")"
[ "$(cat "$work/err")" = "$("$lodex" --cflags --libs nosuch 2>&1 >/dev/null)" ] || fail "messages: $(cat "$work/err")"
# --define-variable as lodex takes it.
printf 'prefix=/p\nName: v\nVersion: 1\nDescription: d\nCflags: -I${prefix}/include\n' >"$work/with space/lx/v.lx"
grep -qF '"text": "-I/elsewhere/include"' <<<"$("$inspect" json --define-variable='prefix = /elsewhere' v)" ||
  fail "--define-variable"
# The variables as the answer used them, and the overrides in the question.
"$inspect" json --define-variable=prefix=/srv/x --define-variable=unused=1 v >"$work/v.json"
"$python" - "$work/v.json" "$schema" <<'EOF' || fail "--define-variable: the variables and the question"
import json, sys, jsonschema
document = json.load(open(sys.argv[1]))
jsonschema.validate(document, json.load(open(sys.argv[2])))
assert document["question"]["define_variables"] == [{"name": "prefix", "value": "/srv/x"},
                                                    {"name": "unused", "value": "1"}], document["question"]
assert document["packages"][0]["variables"] == [{"name": "prefix", "value": "/srv/x"}], document["packages"]
EOF
[ "$("$lodex" --define-variable=prefix=/srv/x --variable=prefix v)" = /srv/x ] || fail "lodex --variable"
# A variable defined twice, or a built-in one defined again, ends every
# command with lodex's message and status, before any answer.
for command in json inputs why graph sbom; do
  for args in "--define-variable=lx_sysrootdir=/q" "--define-variable=prefix=/a --define-variable=prefix=/b"; do
    status=0
    # shellcheck disable=SC2086
    "$inspect" "$command" $args v >"$work/out" 2>"$work/err" || status=$?
    name="$(sed -n "s/^--define-variable=\([a-z_]*\)=.*/\1/p" <<<"${args%% *}")"
    { [ "$status" -eq 1 ] && [ ! -s "$work/out" ] &&
      [ "$(cat "$work/err")" = "Variable '$name' defined twice globally" ]; } ||
      fail "$command $args: status $status, $(cat "$work/out" "$work/err")"
  done
done
# A file asked for by its path is keyed by its name, as --print-provides says.
key="$(cd "$work/with space/lx" && "$inspect" json ./v.lx | "$python" -c 'import json, sys; print(json.load(sys.stdin)["packages"][0]["key"])')"
[ "$key" = "$(cd "$work/with space/lx" && "$lodex" --print-provides ./v.lx | sed 's/ = .*//')" ] && [ "$key" = v ] ||
  fail "the key of ./v.lx: $key"

# A libdir that ends in "/" (Debian's mozjs-102 and libmariadb have one) and
# a search directory written with one: each path once, in plain form, so
# that ninja gets no two rules for one directory.
mkdir -p "$work/slash/lib" "$work/slash/lx"
: >"$work/slash/lib/libslash.so"
printf 'libdir=%s/slash/lib/\nName: slash\nVersion: 1\nDescription: d\nLibs: -L${libdir} -lslash -lnotthere\n' \
  "$work" >"$work/slash/lx/slash.lx"
paths="$(LODEX_PATH="$work/slash/lx/:$work/slash/./lx" LODEX_SYSTEM_LIBRARY_PATH="$work/slash/lib" \
  "$inspect" inputs --paths slash)"
[ "$(sort <<<"$paths" | uniq -d)" = "" ] || fail "paths listed twice: $paths"
! grep -qE '/$|//|/\./' <<<"$paths" || fail "paths not in plain form: $paths"
grep -qxF "$work/slash/lib" <<<"$paths" || fail "the library directory: $paths"
grep -qxF "$work/slash/lx/slash.lx" <<<"$paths" || fail "the package file: $paths"
if [ -n "${REALWORLD_PATH:-}" ]; then
  for key in mozjs-102 libmariadb; do
    paths="$(LODEX_LIBDIR="$REALWORLD_PATH" LODEX_PATH= "$inspect" inputs --paths "$key")"
    { [ "$(sort <<<"$paths" | uniq -d)" = "" ] && ! grep -q '/$' <<<"$paths"; } || fail "$key: $paths"
  done
fi

# A bad command line: status 2 and a message.
for args in "" "nosuchcommand zlib" "json" "json --depfile=x --target=y zlib" "inputs --depfile=x zlib" \
            "inputs --paths --depfile=x --target=y zlib" "json --no-such-option zlib" "json ,"; do
  status=0
  # shellcheck disable=SC2086
  "$inspect" $args >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne 2 ] || ! grep -q '^lodex-inspect: ' "$work/err" || [ -s "$work/out" ]; then
    fail "'lodex-inspect $args': status $status, $(cat "$work/err")"
  fi
done
help="$("$inspect" --help)"
grep -q '^  json ' <<<"$help" || fail "--help lists no json command"
[ "$("$inspect" --version)" = "$("$lodex" --version)" ] || fail "--version"
[ "$failures" -eq 0 ] && echo "ok: lodex-inspect"
[ "$failures" -eq 0 ]
