#!/usr/bin/env bash
# The bash completion of misc/lodex-completion.bash, called as bash would.
#   completion_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lodex="$(realpath "$1")"
work="$(mktemp -d /tmp/lodex-completion-XXXXXX)"
trap 'rm -rf "$work"' EXIT
for name in libfoo libfoobar other; do
  printf 'Name: %s\nVersion: 1\nDescription: d\nprefix=/p\nlibdir=/l\n' "$name" > "$work/$name.lx"
done
export LODEX_PATH="$work" LODEX_LIBDIR=

# shellcheck disable=SC1091
source "$2/misc/lodex-completion.bash"
failures=0
complete_line() {  # complete_line EXPECTED WORD... : the last word is completed
  local expected="$1"; shift
  COMP_WORDS=("$lodex" "$@")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  _lodex
  local actual
  actual="$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')"
  if [ "$actual" = "$expected" ]; then echo "ok: ${*} -> $actual"; else
    echo "FAIL: ${*}: expected '$expected', got '$actual'"; failures=$((failures + 1)); fi
}
complete_line "--cflags --cflags-only-I --cflags-only-other" --cfl
complete_line "--variable=" --var
complete_line "--atleast-lodex-version= --atleast-version=" --atleast
complete_line "libfoo libfoobar" --libs libf
complete_line "libfoo libfoobar other" --cflags ""
complete_line "--variable=libdir" libfoo --variable=li
complete_line "libdir prefix" libfoo --variable = ""
complete_line "prefix" other --variable = p
complete_line "" --exact-version = 1

# lodex-inspect, with the lodex beside it.
source "$2/misc/lodex-inspect-completion.bash"
complete_inspect() {  # as complete_line, for lodex-inspect
  local expected="$1"; shift
  COMP_WORDS=("$(dirname "$lodex")/lodex-inspect" "$@")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  _lodex_inspect
  local actual
  actual="$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')"
  if [ "$actual" = "$expected" ]; then echo "ok: lodex-inspect ${*} -> $actual"; else
    echo "FAIL: lodex-inspect ${*}: expected '$expected', got '$actual'"; failures=$((failures + 1)); fi
}
complete_inspect "cache graph inputs json sbom why" ""
complete_inspect "--json" why --js
complete_inspect "--format=" graph --fo
complete_inspect "--reduce" graph --re
complete_inspect "--define-variable= --depth=" graph --de
complete_inspect "all differing none" graph --labels = ""
complete_inspect "--labels=differing" graph --labels=d
complete_inspect "dot json" graph --format = ""
complete_inspect "json" graph --format = j
complete_inspect "--format=" sbom --fo
complete_inspect "cyclonedx-1.6 spdx-2.3 spdx-3.0" sbom --format = ""
complete_inspect "spdx-2.3 spdx-3.0" sbom --static --format = sp
complete_inspect "--static" json --st
complete_inspect "--paths" inputs --pa
complete_inspect "--define-variable= --depfile=" inputs --de
complete_inspect "--define-variable=" json --de
complete_inspect "libfoo libfoobar" json --static libf
complete_inspect "libfoo libfoobar other" inputs ""
# cache takes an action, once, and no package names.
complete_inspect "clear stats" cache ""
complete_inspect "stats" cache st
complete_inspect "" cache stats ""
complete_inspect "--help --version" cache --
complete_inspect "cache" ca
[ "$failures" -eq 0 ]
