#!/usr/bin/env bash
# An install into a temporary prefix puts every file where its ecosystem
# looks for it, and the built-in search path follows the prefix.
#   install_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
source_dir="$2"
work="$(mktemp -d /tmp/lodex-install-XXXXXX)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake -S "$source_dir" -B "$work/build" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DLODEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null
DESTDIR="$work/staged" cmake --install "$work/build" >/dev/null

failures=0
for file in bin/lodex share/man/man1/lodex.1 share/man/man5/lodex.lx.5 share/aclocal/lodex.m4 \
            lib/cmake/lodex/lodexConfig.cmake lib/cmake/lodex/lodexConfigVersion.cmake \
            lib/cmake/lodex/LodexModules.cmake share/bash-completion/completions/lodex; do
  if [ -f "$work/staged$prefix/$file" ]; then echo "ok: $file"; else
    echo "FAIL: missing $file"; failures=$((failures + 1)); fi
done
for dir in lib/lodex share/lodex; do
  if [ -d "$work/staged$prefix/$dir" ]; then echo "ok: $dir/"; else
    echo "FAIL: missing directory $dir"; failures=$((failures + 1)); fi
done

# Installed for real, the program searches its prefix by itself.
cmake --install "$work/build" >/dev/null
cat > "$prefix/lib/lodex/dropped.lx" <<'LX'
Name: dropped
Description: A package file dropped into the prefix
Version: 4.2
LX
env -u LODEX_PATH -u LODEX_LIBDIR "$prefix/bin/lodex" --modversion dropped | grep -qx 4.2 &&
  echo "ok: package files in the prefix are found" || { echo "FAIL: dropped.lx not found"; failures=$((failures + 1)); }
path="$("$prefix/bin/lodex" --variable=lx_path lodex)"
[ "$path" = "$prefix/lib/lodex:$prefix/share/lodex" ] && echo "ok: search path $path" ||
  { echo "FAIL: search path is $path"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
