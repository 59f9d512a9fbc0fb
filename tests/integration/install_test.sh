#!/usr/bin/env bash
# An install into a temporary prefix puts every file where its ecosystem
# looks for it, the built-in search path follows the prefix, and a C
# program embeds the installed library with the flags the installed lodex
# gives for it, linked against liblodex.so and statically against
# liblodex.a. The install has TARGET-lodex links and their profiles: one for
# the machine lodex is built for, which answers as lodex does, and two
# derived ones.
#   install_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
source_dir="$2"
work="$(mktemp -d /tmp/lodex-install-XXXXXX)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

# What is installed, not how fast it runs: no optimisation across files,
# which would make the build the slowest part of the suite.
cmake -S "$source_dir" -B "$work/build" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DLODEX_IPO=OFF -DLODEX_BUILD_TESTS=OFF -DLODEX_NATIVE_TARGET=x86_64-linux-gnu \
  "-DLODEX_INSTALL_TARGETS=aarch64-linux-gnu arm-linux-gnueabihf" >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null
DESTDIR="$work/staged" cmake --install "$work/build" >/dev/null

failures=0
for file in bin/lodex bin/lodex-lint bin/lodex-inspect share/man/man1/lodex.1 share/man/man1/lodex-lint.1 \
            share/man/man1/lodex-inspect.1 share/man/man3/lodex.3 share/man/man5/lodex.lx.5 \
            share/man/man5/lodex.lxtarget.5 share/man/man7/lodex-cmake.7 share/lodex/targets/x86_64-linux-gnu.lxtarget \
            share/lodex/targets/aarch64-linux-gnu.lxtarget share/lodex/targets/arm-linux-gnueabihf.lxtarget \
            share/aclocal/lodex.m4 lib/cmake/lodex/lodexConfig.cmake \
            lib/cmake/lodex/lodexConfigVersion.cmake lib/cmake/lodex/LodexModules.cmake lib/cmake/lodex/LodexPackageFile.cmake \
            share/bash-completion/completions/lodex share/zsh/site-functions/_lodex \
            share/fish/vendor_completions.d/lodex.fish lib/liblodex.so.1 lib/liblodex.so lib/liblodex.a \
            share/bash-completion/completions/lodex-inspect share/zsh/site-functions/_lodex-inspect \
            share/fish/vendor_completions.d/lodex-inspect.fish share/doc/lodex/lodex-answer.schema.json share/doc/lodex/lodex-why.schema.json \
            share/doc/lodex/lodex-graph.schema.json \
            include/lodex/lodex.h include/lodex/lodex.hpp lib/lodex/liblodex.lx share/liblodex/tsan.supp; do
  if [ -f "$work/staged$prefix/$file" ]; then echo "ok: $file"; else
    echo "FAIL: missing $file"; failures=$((failures + 1)); fi
done
for link in {x86_64-linux-gnu,aarch64-linux-gnu,arm-linux-gnueabihf}-{lodex,lodex-inspect}; do
  program="lodex${link##*-lodex}"
  if [ "$(readlink "$work/staged$prefix/bin/$link")" = "$program" ] &&
     [ "$(readlink "$work/staged$prefix/share/man/man1/$link.1")" = "$program.1" ]; then echo "ok: bin/$link and its man page"; else
    echo "FAIL: bin/$link or its man page is not a link to $program's"; failures=$((failures + 1)); fi
done
for dir in lib/lodex share/lodex share/lodex/targets; do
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
[ "$(env -u LODEX_PATH -u LODEX_LIBDIR "$prefix/bin/lodex" --modversion dropped)" = 4.2 ] &&
  echo "ok: package files in the prefix are found" || { echo "FAIL: dropped.lx not found"; failures=$((failures + 1)); }
path="$("$prefix/bin/lodex" --variable=lx_path lodex)"
[ "$path" = "$prefix/lib/lodex:$prefix/share/lodex" ] && echo "ok: search path $path" ||
  { echo "FAIL: search path is $path"; failures=$((failures + 1)); }

# The schema lodex-inspect(1) names is where the install put it.
schema="$(sed -n 's/^\.I \(.*lodex\\-answer\.schema\.json\)$/\1/p' "$prefix/share/man/man1/lodex-inspect.1" | sed 's/\\-/-/g')"
[ "$schema" = "$prefix/share/doc/lodex/lodex-answer.schema.json" ] && [ -f "$schema" ] &&
  echo "ok: lodex-inspect(1) names the installed schema" ||
  { echo "FAIL: lodex-inspect(1) names the schema '$schema'"; failures=$((failures + 1)); }

# The links answer for their targets, with the installed profiles.
for program in lodex x86_64-linux-gnu-lodex; do
  path="$(env -u LODEX_PATH -u LODEX_LIBDIR "$prefix/bin/$program" --variable=lx_path lodex)"
  [ "$path" = "$prefix/lib/lodex:$prefix/share/lodex" ] && echo "ok: $program searches $path" ||
    { echo "FAIL: $program searches $path"; failures=$((failures + 1)); }
done
debug="$(env -u LODEX_TARGET_PATH "$prefix/bin/aarch64-linux-gnu-lodex" --debug --exists lodex 2>&1)"
if grep -qxF "Target 'aarch64-linux-gnu': using the profile '$prefix/share/lodex/targets/aarch64-linux-gnu.lxtarget'" \
     <<<"$debug"; then
  echo "ok: aarch64-linux-gnu-lodex uses its installed profile"
else
  echo "FAIL: aarch64-linux-gnu-lodex does not use its installed profile"; failures=$((failures + 1))
fi

# The shared library exports the C API and nothing else.
others="$(nm -D --defined-only "$prefix/lib/liblodex.so.1" | awk '$2 ~ /[TDBRW]/ {print $3}' | grep -v '^lodex_' || true)"
[ -z "$others" ] && echo "ok: only lodex_* exported" || { echo "FAIL: also exported: $others"; failures=$((failures + 1)); }
soname="$(objdump -p "$prefix/lib/liblodex.so.1" | awk '$1 == "SONAME" {print $2}')"
[ "$soname" = "liblodex.so.1" ] && echo "ok: SONAME $soname" || { echo "FAIL: SONAME $soname"; failures=$((failures + 1)); }

# The embedding example, with the installed lodex's flags for liblodex.
cc="${CC:-cc}"
embed="$source_dir/examples/embed/embed.c"
flags="$(env -u LODEX_PATH -u LODEX_LIBDIR "$prefix/bin/lodex" --cflags --libs liblodex)"
# shellcheck disable=SC2086
"$cc" -o "$work/embed" "$embed" $flags -Wl,-rpath,"$prefix/lib"
static_flags="$(env -u LODEX_PATH -u LODEX_LIBDIR "$prefix/bin/lodex" --static --libs liblodex)"
# shellcheck disable=SC2086
"$cc" -static -o "$work/embed-static" "$embed" $(env -u LODEX_PATH -u LODEX_LIBDIR "$prefix/bin/lodex" --cflags liblodex) \
  $static_flags 2>"$work/static-link.txt" || { cat "$work/static-link.txt"; failures=$((failures + 1)); }
for program in embed embed-static; do
  output="$("$work/$program" "$source_dir/examples" 2>&1)" || true
  if grep -q "libimage version: 2.3.0" <<<"$output" && grep -q "No package 'nosuch' found" <<<"$output"; then
    echo "ok: $program answers"
  else
    echo "FAIL: $program printed:"; echo "$output"; failures=$((failures + 1))
  fi
done
if grep -q "$prefix/lib/liblodex.so.1" <<<"$(ldd "$work/embed")"; then echo "ok: embed uses the installed liblodex.so.1"; else
  echo "FAIL: embed does not use the installed library"; failures=$((failures + 1)); fi
if grep -q "not a dynamic executable" <<<"$(ldd "$work/embed-static" 2>&1 || true)"; then echo "ok: embed-static is static"; else
  echo "FAIL: embed-static is not static"; failures=$((failures + 1)); fi
echo "flags: $flags | static: $static_flags"
[ "$failures" -eq 0 ]
