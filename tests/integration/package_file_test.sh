#!/usr/bin/env bash
# Package files made by the build: examples/package-file/ built shared and
# static with real CMake, installed into a prefix that is then moved; a C
# consumer built with make and with CMake from what lodex says of the moved
# tree, run; --static links the static build. Then what the function
# refuses, and ABSOLUTE.
#   package_file_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
src="$2" build_dir="$3"
example="$src/examples/package-file"
work="$(mktemp -d /tmp/lodex-package-file-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build_dir" --prefix "$work/lodex" >/dev/null
lodex="$work/lodex/bin/lodex"
export PATH="$work/lodex/bin:$PATH" LODEX_LIBDIR=

# Builds and installs the example into PREFIX, then moves it to MOVED.
build_example() {  # build_example NAME SHARED(ON|OFF)
  local name="$1" shared="$2" prefix="$work/$1-prefix"
  local common=(-DCMAKE_PREFIX_PATH="$work/lodex" -DBUILD_SHARED_LIBS="$shared" -DCMAKE_BUILD_TYPE=Release)
  cmake -S "$example/deps" -B "$work/$name-deps" "${common[@]}" >/dev/null
  cmake --build "$work/$name-deps" >/dev/null
  cmake --install "$work/$name-deps" --prefix "$prefix" >/dev/null
  LODEX_PATH="$prefix/lib/lodex" cmake -S "$example/greeting" -B "$work/$name-greeting" "${common[@]}" >/dev/null
  cmake --build "$work/$name-greeting" >/dev/null
  cmake --install "$work/$name-greeting" --prefix "$prefix" >/dev/null
  mv "$prefix" "$work/$name-moved"
}

expect_run() {  # expect_run WHAT PROGRAM [ENV...]
  local what="$1" program="$2"; shift 2
  local out
  if out="$(env "$@" "$program" 2>&1)" && [ "$out" = "HELLO, WORLD (4)! and world" ]; then
    echo "ok: $what"
  else
    fail "$what: '$out'"
  fi
}

for shared in ON OFF; do
  name="shared"
  [ "$shared" = ON ] || name="static"
  build_example "$name" "$shared"
  moved="$work/$name-moved"
  export LODEX_PATH="$moved/lib/lodex"
  file="$moved/lib/lodex/greeting.lx"
  [ -f "$file" ] || { fail "$name: no $file"; continue; }

  # What the file says: a prefix from its own place, the public
  # requirement, and the private one only where a static link needs it.
  grep -qx 'prefix=${lxfiledir}/../..' "$file" || fail "$name: prefix is not relative: $(grep ^prefix= "$file")"
  grep -qx 'Requires: words >= 1' "$file" || fail "$name: Requires: $(grep ^Requires: "$file" || true)"
  grep -qx 'Cflags: -I${includedir} -DGREETING_LOUD=1' "$file" || fail "$name: $(grep ^Cflags: "$file")"
  grep -qx 'Libs: -L${libdir} -lgreeting' "$file" || fail "$name: $(grep ^Libs: "$file")"
  grep -qx 'License: MIT' "$file" || fail "$name: no License line"
  if [ "$shared" = ON ]; then
    if grep -q 'shout\|Libs.private' "$file"; then fail "shared: private dependencies leak: $(cat "$file")"; fi
  else
    grep -qx 'Requires.private: shout' "$file" || fail "static: $(grep ^Requires.private "$file" || true)"
    grep -qx 'Libs.private: -lm' "$file" || fail "static: $(grep ^Libs.private "$file" || true)"
  fi
  "$lodex" --print-errors --exists greeting || fail "$name: lodex refuses the file"
  cflags="$("$lodex" --cflags greeting)"
  [[ $cflags == *"-I$moved/lib/lodex/../../include"* ]] || fail "$name: cflags name no moved directory: $cflags"

  # make, and CMake, against the moved tree: the shared build as any, the
  # static one with --static (STATIC), which its private dependencies need.
  # Shared libraries are found as those of any prefix outside the system's:
  # through LD_LIBRARY_PATH, which the linker also reads for what they need.
  runtime=(LD_LIBRARY_PATH="$moved/lib")
  flags="" static_option=OFF
  if [ "$shared" = OFF ]; then flags=--static static_option=ON; fi
  mkdir -p "$work/$name-make"
  cp "$example/consumer/hello.c" "$example/consumer/Makefile" "$work/$name-make/"
  env "${runtime[@]}" make -s -C "$work/$name-make" LODEX="$lodex" LODEX_FLAGS="$flags" >/dev/null
  expect_run "$name: make $flags" "$work/$name-make/hello" "${runtime[@]}"
  cmake -S "$example/consumer" -B "$work/$name-consumer" -DCMAKE_PREFIX_PATH="$work/lodex" \
    -DHELLO_STATIC="$static_option" >/dev/null
  env "${runtime[@]}" cmake --build "$work/$name-consumer" >/dev/null
  expect_run "$name: CMake" "$work/$name-consumer/hello" "${runtime[@]}"
  if [ "$shared" = OFF ]; then
    # Without Requires.private a static link would miss shout: the link
    # with lodex's flags but without --static fails.
    if "${CC:-cc}" -o "$work/nostatic" "$example/consumer/hello.c" $("$lodex" --cflags --libs greeting) \
         2>/dev/null; then
      fail "static: linked without --static, so the test shows nothing"
    fi
  fi
  unset LODEX_PATH
done

# What the function refuses, at configure time, naming the property; and
# ABSOLUTE with the true install prefix.
refuse() {  # refuse WHAT EXPECTED-MESSAGE CMAKE-LINES
  local dir="$work/refuse-$1"
  mkdir -p "$dir"
  printf 'void f(void) {}\n' > "$dir/f.c"
  cat > "$dir/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(r VERSION 1 LANGUAGES C)
find_package(lodex CONFIG REQUIRED)
add_library(f f.c)
$3
EOF
  local out
  if out="$(cmake -S "$dir" -B "$dir/build" -DCMAKE_PREFIX_PATH="$work/lodex" 2>&1)"; then
    fail "$1: configured"
  elif out="$(tr -s ' \n' '  ' <<<"$out")"; [[ $out != *"$2"* ]]; then
    fail "$1: $out"
  else
    echo "ok: refused: $1"
  fi
}
refuse config-genex 'INTERFACE_COMPILE_DEFINITIONS holds' \
  'target_compile_definitions(f PUBLIC $<$<CONFIG:Debug>:F_DEBUG>)
lodex_install_package_file(TARGET f)'
refuse build-tree-dir 'a directory of the build' \
  'target_include_directories(f PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/inc)
lodex_install_package_file(TARGET f)'
refuse other-target 'which is no lodex package' \
  'add_library(g STATIC f.c)
target_link_libraries(f PUBLIC g)
lodex_install_package_file(TARGET f)'
refuse executable 'only libraries have a package file' \
  'add_executable(e f.c)
lodex_install_package_file(TARGET e)'

dir="$work/absolute"
mkdir -p "$dir"
printf 'void f(void) {}\n' > "$dir/f.c"
cat > "$dir/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(a VERSION 3.1 LANGUAGES C)
find_package(lodex CONFIG REQUIRED)
add_library(f STATIC f.c)
target_link_libraries(f PRIVATE /usr/lib/nowhere/libz.so dl)
install(TARGETS f)
lodex_install_package_file(TARGET f NAME libf DESCRIPTION "F" ABSOLUTE)
EOF
cmake -S "$dir" -B "$dir/build" -DCMAKE_PREFIX_PATH="$work/lodex" -DCMAKE_INSTALL_PREFIX=/configured >/dev/null
cmake --build "$dir/build" >/dev/null
DESTDIR="$dir/stage" cmake --install "$dir/build" --prefix /opt/given >/dev/null
lx="$dir/stage/opt/given/lib/lodex/libf.lx"
if [ -f "$lx" ] && grep -qx 'prefix=/opt/given' "$lx" &&
   grep -qx 'Libs.private: -L/usr/lib/nowhere -lz -ldl' "$lx"; then
  echo "ok: ABSOLUTE names the install prefix, DESTDIR honoured"
else
  fail "ABSOLUTE: $(cat "$lx" 2>&1)"
fi

[ "$failures" -eq 0 ]
