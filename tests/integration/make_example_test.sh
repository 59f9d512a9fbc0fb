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
