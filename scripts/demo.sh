#!/usr/bin/env bash
# Builds lodex and runs it, and lodex-lint, on the example packages in examples/
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" build

build="$root/build"
cmake -S "$root" -B "$build" -DLODEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
lodex="$build/lodex"

show() {
  local shown="" arg
  for arg in "$@"; do
    case "$arg" in *" "*) shown+=" '$arg'" ;; *) shown+=" $arg" ;; esac
  done
  printf '\n$ lodex%s\n' "$shown"
  local status=0
  "$lodex" "$@" || status=$?
  [ "$status" -eq 0 ] || printf '(exit status %d)\n' "$status"
}

# Search only the examples, not the built-in path.
export LODEX_PATH="$root/examples/lib/lodex:$root/examples/share/lodex"
export LODEX_LIBDIR=
printf 'LODEX_PATH=%s\nLODEX_LIBDIR=\n' "$LODEX_PATH"

show --version
show --list-all
show --modversion libimage
show --cflags libimage
show --libs libimage
show --libs --static libimage
show --print-requires --print-requires-private libimage
show --variable=includedir libpng
show --cflags --libs zlib
show --cflags xproto
show --print-provides libwidget
show --exists 'libpng >= 1.6' libjpeg
show --atleast-version=3 libimage
show --libs 'libwidget >= 1.0'
show --libs nosuch

# The example makefile builds a small program with its flags from lodex.
printf '\n$ make -C examples BUILD=build/examples LODEX=build/lodex\n'
make -s -C "$root/examples" BUILD="$build/examples" LODEX="$lodex"
printf '$ build/examples/hello\n'
"$build/examples/hello"

# lodex-lint checks the example package files as their authors would.
printf '\n$ lodex-lint examples/*/lodex/*.lx\n'
(cd "$root" && "$build/lodex-lint" examples/*/lodex/*.lx) || printf '(exit status %d)\n' "$?"
