#!/usr/bin/env bash
# The Debian packages: built with dpkg-buildpackage in a copy of the tree,
# lintian-clean, holding what each should, and working once unpacked into
# a scratch root: its lodex on the examples and on a multiarch library
# directory, and the embedding example against its liblodex.
#   debian_package_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
for tool in dpkg-buildpackage dh lintian dpkg-deb dpkg-architecture; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (Debian packages dpkg-dev, debhelper, lintian)"
    exit 77
  fi
done
lodex="$(realpath "$1")"
src="$(realpath "$2")"
work="$(mktemp -d /tmp/lodex-deb-XXXXXX)"
trap 'rm -rf "$work"' EXIT
# The build's tests run some cases as an unprivileged user, who must reach
# the programs built here.
chmod 755 "$work"
triplet="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
version="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"

# The tree without build directories and version control.
mkdir "$work/lodex"
tar -C "$src" --exclude='./build*' --exclude='./obj-*' --exclude=./.git --exclude=./debian/.debhelper \
  -cf - . | tar -C "$work/lodex" -xf -
if ! (cd "$work/lodex" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -b -us -uc) \
    >"$work/build.log" 2>&1; then
  echo "FAIL: dpkg-buildpackage"; tail -60 "$work/build.log"; exit 1
fi
grep -E '^[0-9]+/[0-9]+ Test +#|tests passed' "$work/build.log" || true

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if lintian --fail-on error,warning "$work/lodex_${version}_${arch}.changes" >"$work/lintian.txt" 2>&1; then
  echo "ok: lintian reports no error and no warning"
else
  fail "lintian:"; grep -v 'root privileges' "$work/lintian.txt"
fi

# What each package holds.
declare -A holds=(
  [lodex]="./usr/bin/lodex ./usr/bin/lodex-lint ./usr/bin/lodex-inspect ./usr/share/man/man1/lodex.1.gz
    ./usr/share/man/man1/lodex-lint.1.gz ./usr/share/man/man1/lodex-inspect.1.gz ./usr/share/man/man5/lodex.lx.5.gz
    ./usr/share/bash-completion/completions/lodex ./usr/share/zsh/vendor-completions/_lodex
    ./usr/share/bash-completion/completions/lodex-inspect ./usr/share/zsh/vendor-completions/_lodex-inspect
    ./usr/share/fish/vendor_completions.d/lodex.fish ./usr/share/fish/vendor_completions.d/lodex-inspect.fish
    ./usr/share/doc/lodex/lodex-answer.schema.json ./usr/share/aclocal/lodex.m4
    ./usr/lib/$triplet/cmake/lodex/lodexConfig.cmake ./usr/lib/$triplet/cmake/lodex/LodexModules.cmake
    ./usr/lib/lodex/ ./usr/share/lodex/ ./usr/share/doc/lodex/copyright"
  [liblodex1]="./usr/lib/$triplet/liblodex.so.1 ./usr/lib/$triplet/liblodex.so.1.0.0
    ./usr/share/doc/liblodex1/copyright"
  [liblodex-dev]="./usr/include/lodex/lodex.h ./usr/include/lodex/lodex.hpp ./usr/lib/$triplet/liblodex.so
    ./usr/lib/$triplet/liblodex.a ./usr/lib/$triplet/lodex/liblodex.lx ./usr/share/man/man3/lodex.3.gz
    ./usr/share/liblodex/tsan.supp"
)
for package in lodex liblodex1 liblodex-dev; do
  deb="$work/${package}_${version}_${arch}.deb"
  dpkg-deb -c "$deb" | awk '{print $6}' >"$work/$package.files"
  missing=0
  for file in ${holds[$package]}; do
    grep -qxF -- "$file" "$work/$package.files" || { fail "$package lacks $file"; missing=1; }
  done
  # Nothing under /usr/local, and each file in one package only.
  if grep -q '^\./usr/local' "$work/$package.files"; then fail "$package installs into /usr/local"; missing=1; fi
  [ "$missing" -eq 0 ] && echo "ok: $package holds $(grep -cv '/$' "$work/$package.files") files"
  dpkg -x "$deb" "$work/root"
done
duplicates="$(cat "$work"/*.files | grep -v '/$' | sort | uniq -d)"
[ -z "$duplicates" ] || fail "files in two packages: $duplicates"
grep -qF "liblodex1 (= $version)" <<<"$(dpkg-deb -f "$work/liblodex-dev_${version}_${arch}.deb" Depends)" ||
  fail "liblodex-dev does not depend on its liblodex1"

root="$work/root"
debian_lodex="$root/usr/bin/lodex"
expected_path="/usr/local/lib/$triplet/lodex:/usr/local/lib/lodex:/usr/local/share/lodex:/usr/lib/$triplet/lodex:/usr/lib/lodex:/usr/share/lodex"
actual_path="$(env -u LODEX_PATH -u LODEX_LIBDIR "$debian_lodex" --variable=lx_path lodex)"
[ "$actual_path" = "$expected_path" ] && echo "ok: search path $actual_path" ||
  fail "search path '$actual_path'"

# The packaged program answers as this build's program does.
export LODEX_PATH="$src/examples/lib/lodex:$src/examples/share/lodex" LODEX_LIBDIR=
for question in "--cflags --libs libimage" "--static --libs libimage" "--modversion zlib libpng" \
                "--print-requires-private libimage" "--list-all"; do
  # shellcheck disable=SC2086
  if [ "$("$debian_lodex" $question 2>&1)" = "$("$lodex" $question 2>&1)" ]; then
    echo "ok: lodex $question"
  else
    fail "lodex $question differs"
  fi
done
# lodex-inspect of the package gives this build's documents, but for the
# system library directories, which the Debian build names otherwise.
build_inspect="$(dirname "$lodex")/lodex-inspect"
for question in "json libimage" "inputs --paths libimage"; do
  # shellcheck disable=SC2086
  if [ "$(LODEX_SYSTEM_LIBRARY_PATH=/nonexistent "$root/usr/bin/lodex-inspect" $question 2>&1)" = \
       "$(LODEX_SYSTEM_LIBRARY_PATH=/nonexistent "$build_inspect" $question 2>&1)" ]; then
    echo "ok: lodex-inspect $question"
  else
    fail "lodex-inspect $question differs"
  fi
done

# A library in the multiarch directory: the Debian build leaves out its -L,
# a default build keeps it. (Flags end with a space, as always.)
mkdir "$work/multiarch"
printf 'libdir=/usr/lib/%s\nName: libpng\nDescription: PNG\nVersion: 1.6.39\nRequires.private: zlib\nLibs: -L${libdir} -lpng16\nLibs.private: -lm\n' \
  "$triplet" >"$work/multiarch/libpng.lx"
printf 'libdir=/usr/lib/%s\nName: zlib\nDescription: zlib\nVersion: 1.2.13\nLibs: -L${libdir} -lz\n' \
  "$triplet" >"$work/multiarch/zlib.lx"
export LODEX_PATH="$work/multiarch"
actual="$("$debian_lodex" --libs libpng zlib)"
[ "$actual" = "-lpng16 -lz " ] && echo "ok: Debian build: --libs libpng zlib gives $actual" ||
  fail "Debian build: --libs libpng zlib gives '$actual'"
if grep -qx 'LODEX_SYSTEM_LIBRARY_DIRS:STRING=/usr/lib:/lib' "$3/CMakeCache.txt"; then
  actual="$("$lodex" --libs libpng zlib)"
  [ "$actual" = "-L/usr/lib/$triplet -lpng16 -lz " ] && echo "ok: default build: --libs libpng zlib gives $actual" ||
    fail "default build: --libs libpng zlib gives '$actual'"
fi

# The embedding example, built with the packaged lodex's flags for the
# packaged library, and run against it.
export LODEX_PATH="$root/usr/lib/$triplet/lodex"
flags="$("$debian_lodex" --define-variable=prefix="$root/usr" --cflags --libs liblodex)"
# shellcheck disable=SC2086
"${CC:-cc}" -o "$work/embed" "$src/examples/embed/embed.c" $flags
export LD_LIBRARY_PATH="$root/usr/lib/$triplet"
if grep -qF "$root/usr/lib/$triplet/liblodex.so.1" <<<"$(ldd "$work/embed")" &&
   "$work/embed" "$src/examples" >"$work/embed.txt" &&
   grep -q 'libimage version: 2.3.0' "$work/embed.txt" &&
   grep -q "No package 'nosuch' found" "$work/embed.txt"; then
  echo "ok: the embedding example runs against the packaged liblodex ($flags)"
else
  fail "the embedding example:"; cat "$work/embed.txt" 2>/dev/null || true
fi
[ "$failures" -eq 0 ]
