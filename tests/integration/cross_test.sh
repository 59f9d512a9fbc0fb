#!/usr/bin/env bash
# A real cross build for aarch64: a tiny libdemo built with Debian's cross
# compiler into a scratch sysroot, its demo.lx in the sysroot's multiarch
# directory; what aarch64-linux-gnu-lodex answers for it, and the native
# lodex not; the environment over the target's profile; an autoconf project
# configured with --host=aarch64-linux-gnu (through TRIPLET-lodex, and through
# lodex alone) and CMake projects with toolchain files, README.md's examples
# among them, built against libdemo through lodex and run under qemu-aarch64
# with the sysroot.
#   cross_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lodex="$(realpath "$1")"
src="$(realpath "$2")"
triplet=aarch64-linux-gnu
for tool in "$triplet-gcc" qemu-aarch64 autoconf cmake make; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (Debian packages gcc-aarch64-linux-gnu, libc6-dev-arm64-cross, qemu-user, autoconf)"
    exit 77
  fi
done
cross_libc=/usr/$triplet/lib
if [ ! -e "$cross_libc/libc.so" ] || [ ! -e "$cross_libc/ld-linux-aarch64.so.1" ]; then
  echo "SKIPPED: no C library for $triplet in $cross_libc (Debian package libc6-dev-arm64-cross)"
  exit 77
fi

work="$(mktemp -d /tmp/lodex-cross-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
ok() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() {  # LABEL EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then ok "$1: $3"; else fail "$1"; echo "  expected: $2"; echo "  actual:   $3"; fi
}

# lodex and lodex-inspect with their names for the target, as an install
# has them.
inspect="$(realpath "$3/lodex-inspect")"
mkdir -p "$work/bin" "$work/native" "$work/targets"
ln -s "$lodex" "$work/bin/lodex"
ln -s "$lodex" "$work/bin/$triplet-lodex"
ln -s "$inspect" "$work/bin/lodex-inspect"
ln -s "$inspect" "$work/bin/$triplet-lodex-inspect"
ln -s "$lodex" "$work/native/lodex"
# No other flags tool may answer for lodex: stand-ins that note any call
# come first on the PATH.
mkdir "$work/stand-ins"
for tool in pkg-config pkgconf "$triplet-pkg-config" x86_64-linux-gnu-pkg-config; do
  printf '#!/bin/sh
echo "$0 $*" >>"%s/stand-ins.log"
exit 1
' "$work" >"$work/stand-ins/$tool"
  chmod +x "$work/stand-ins/$tool"
done
export PATH="$work/stand-ins:$PATH"
# Only the profiles of this test are found, whatever the machine has
# installed.
export LODEX_TARGET_PATH="$work/targets"
unset LODEX_PATH LODEX_LIBDIR LODEX_SYSROOT_DIR LODEX_TARGET LODEX_SYSTEM_INCLUDE_PATH LODEX_SYSTEM_LIBRARY_PATH \
  C_INCLUDE_PATH CPLUS_INCLUDE_PATH LODEX_ALLOW_SYSTEM_CFLAGS LODEX_ALLOW_SYSTEM_LIBS

# The sysroot: libdemo installed with prefix /usr, and the C library of the
# cross toolchain where the target's loader looks for it.
sysroot="$work/sysroot"
libdir="$sysroot/usr/lib/$triplet"
mkdir -p "$libdir/lodex" "$sysroot/usr/include/demo" "$sysroot/lib/$triplet"
ln -s "$cross_libc/ld-linux-aarch64.so.1" "$sysroot/lib/ld-linux-aarch64.so.1"
ln -s "$cross_libc/libc.so.6" "$sysroot/lib/$triplet/libc.so.6"
cat >"$sysroot/usr/include/demo/demo.h" <<'C'
const char *demo_greeting(void);
C
cat >"$work/demo.c" <<'C'
#include <demo.h>
const char *demo_greeting(void) { return "hello from libdemo " DEMO_VERSION " on aarch64"; }
C
"$triplet-gcc" -shared -fPIC -I"$sysroot/usr/include/demo" '-DDEMO_VERSION="1.2"' -Wl,-soname,libdemo.so.1 \
  -o "$libdir/libdemo.so.1" "$work/demo.c"
ln -s libdemo.so.1 "$libdir/libdemo.so"
cat >"$libdir/lodex/demo.lx" <<LX
prefix=/usr
libdir=\${prefix}/lib/$triplet
includedir=\${prefix}/include
Name: demo
Description: A tiny library of the target
Version: 1.2
Libs: -L\${libdir} -ldemo
Cflags: -I\${includedir}/demo
LX
cat >"$work/targets/$triplet.lxtarget" <<LX
# The scratch sysroot of this test.
sysroot=$sysroot
Sysroot: \${sysroot}
Path: \${sysroot}/usr/lib/$triplet/lodex:\${sysroot}/usr/share/lodex
System.library.path: /usr/lib/$triplet:/lib/$triplet
LX
expected_flags="-I$sysroot/usr/include/demo -ldemo "

# --- What lodex answers ------------------------------------------------------
expect "$triplet-lodex --cflags --libs demo" "$expected_flags" "$("$work/bin/$triplet-lodex" --cflags --libs demo)"
expect "LODEX_TARGET=$triplet lodex --cflags --libs demo" "$expected_flags" \
  "$(LODEX_TARGET=$triplet "$work/bin/lodex" --cflags --libs demo)"
status=0
"$work/bin/lodex" --exists demo || status=$?
expect "native lodex does not see demo (exit status)" 1 "$status"
# The environment over the profile.
mkdir -p "$work/user"
printf 'Name: demo\nDescription: the user'"'"'s\nVersion: 9.9\n' >"$work/user/demo.lx"
expect "LODEX_PATH comes first" 9.9 "$(LODEX_PATH="$work/user" "$work/bin/$triplet-lodex" --modversion demo)"
status=0
LODEX_LIBDIR="$work/native" "$work/bin/$triplet-lodex" --exists demo || status=$?
expect "LODEX_LIBDIR replaces the profile's Path (exit status)" 1 "$status"
expect "LODEX_SYSROOT_DIR replaces the profile's Sysroot" "-I/elsewhere/usr/include/demo -ldemo " \
  "$(LODEX_SYSROOT_DIR=/elsewhere "$work/bin/$triplet-lodex" --cflags --libs demo)"
# Without a profile file: the derived profile of the triplet, the sysroot
# and the path from the environment.
mkdir "$work/no-targets"
expect "derived profile with LODEX_SYSROOT_DIR and LODEX_LIBDIR" "$expected_flags" \
  "$(LODEX_TARGET_PATH="$work/no-targets" LODEX_SYSROOT_DIR="$sysroot" LODEX_LIBDIR="$libdir/lodex" \
     "$work/bin/$triplet-lodex" --cflags --libs demo)"
debug="$("$work/bin/$triplet-lodex" --debug --exists demo 2>&1)"
grep -qxF "Target '$triplet': using the profile '$work/targets/$triplet.lxtarget'" <<<"$debug" &&
  ok "--debug names the profile" || { fail "--debug does not name the profile:"; echo "$debug" | head -20; }
# lodex-inspect for the target: the same flags, the library file in the
# sysroot, and the profile among the inputs.
json="$("$work/bin/$triplet-lodex-inspect" json demo)"
grep -qF "\"file\": \"$libdir/libdemo.so\"" <<<"$json" && grep -qF "\"-I$sysroot/usr/include/demo\"" <<<"$json" &&
  ok "$triplet-lodex-inspect json demo: the sysroot's flags and library file" ||
  { fail "$triplet-lodex-inspect json demo:"; echo "$json"; }
inputs="$("$work/bin/$triplet-lodex-inspect" inputs demo)"
grep -qxF "file	$work/targets/$triplet.lxtarget" <<<"$inputs" && ok "the profile is an input of the answer" ||
  { fail "the profile is not among the inputs:"; echo "$inputs"; }
why="$("$work/bin/$triplet-lodex-inspect" why demo)"
grep -qxF "    1. $libdir/lodex  (target profile)" <<<"$why" &&
  grep -qxF "  target: $triplet, profile $work/targets/$triplet.lxtarget" <<<"$why" &&
  ok "why names the target's profile, the source of the search path" ||
  { fail "why for the target:"; echo "$why"; }
# The table of Debian's triplets is dpkg's.
status=0
"$src/scripts/multiarch-triplets.sh" --check || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || fail "the table of multiarch triplets"

run_target() {  # PROGRAM: its output under qemu with the sysroot
  qemu-aarch64 -L "$sysroot" "$1"
}
expected_output="libdemo says: hello from libdemo 1.2 on aarch64"
cat >"$work/hello.c" <<'C'
#include <demo.h>
#include <stdio.h>
int main(void) {
  printf("libdemo says: %s\n", demo_greeting());
  return 0;
}
C

# --- autoconf: ./configure --host=aarch64-linux-gnu ---------------------------
mkdir "$work/ac"
cp "$src/misc/lodex.m4" "$work/hello.c" "$work/ac/"
cat >"$work/ac/configure.ac" <<'AC'
AC_INIT([hello], [1.0])
m4_include([lodex.m4])
AC_PROG_CC
LODEX_CHECK_MODULES([DEMO], [demo >= 1.0])
AC_CONFIG_FILES([Makefile])
AC_OUTPUT
AC
cat >"$work/ac/Makefile.in" <<'MAKE'
hello: hello.c
	@CC@ @CFLAGS@ @DEMO_CFLAGS@ @LDFLAGS@ -o $@ hello.c @DEMO_LIBS@
MAKE
(cd "$work/ac" && autoconf)
# The examples of README.md's Cross-compiling, with the scratch sysroot for
# /srv/arm64: the profile, the configure line and the toolchain file.
readme_block() {  # FIRST-LINE: the indented block of README.md it starts
  sed -n "/^ *$(sed 's/[].[*/]/\\&/g' <<<"$1")\$/,/^\$/p" "$src/README.md" | sed 's/^ *//; /^$/d' |
    sed "s|/srv/arm64|$sysroot|g"
}
mkdir "$work/doc-targets"
readme_block "# $triplet.lxtarget, in a directory of LODEX_TARGET_PATH" >"$work/doc-targets/$triplet.lxtarget"
configure_line="$(grep -m1 "^ *\./configure --host=$triplet " "$src/README.md" | sed "s/^ *//; s|/srv/arm64|$sysroot|g")"
[ -s "$work/doc-targets/$triplet.lxtarget" ] && [ -n "$configure_line" ] ||
  fail "README.md's profile and configure line for $triplet were not found"
# The configure line of the README with the PATH and LODEX_TARGET_PATH given.
ac_configure() {  # BIN-DIR LOG
  (cd "$work/ac" && { make -s distclean 2>/dev/null || true; } && rm -f config.cache hello &&
   PATH="$1:$PATH" LODEX_TARGET_PATH="$work/doc-targets" eval "$configure_line" && make) >"$2" 2>&1
}
if ac_configure "$work/bin" "$work/ac.log"; then
  grep -qxF "checking for $triplet-lodex... $work/bin/$triplet-lodex" "$work/ac.log" &&
    ok "configure takes $triplet-lodex" || { fail "configure did not take $triplet-lodex"; cat "$work/ac.log"; }
  expect "autoconf: DEMO_LIBS" "DEMO_LIBS='-ldemo '" "$(grep '^DEMO_LIBS=' "$work/ac/config.log")"
  expect "autoconf: the program under qemu" "$expected_output" "$(run_target "$work/ac/hello")"
else
  fail "autoconf project:"; cat "$work/ac.log"
fi
# Without TRIPLET-lodex, configure falls back to lodex with autoconf's
# warning, and has it answer for the host.
if ac_configure "$work/native" "$work/ac-native.log" &&
   grep -qF "WARNING: using cross tools not prefixed with host triplet" "$work/ac-native.log" &&
   grep -qxF "checking for lodex... $work/native/lodex" "$work/ac-native.log" &&
   grep -qxF "configure: lodex answers for the host: LODEX_TARGET=$triplet" "$work/ac-native.log"; then
  expect "without $triplet-lodex: lodex for the host, DEMO_CFLAGS" "DEMO_CFLAGS='-I$sysroot/usr/include/demo '" \
    "$(grep '^DEMO_CFLAGS=' "$work/ac/config.log")"
  expect "without $triplet-lodex: the program under qemu" "$expected_output" "$(run_target "$work/ac/hello")"
else
  fail "the fallback to lodex:"; cat "$work/ac-native.log"
fi
# A LODEX_TARGET the user set is kept (here one without a profile).
status=0
(cd "$work/ac" && make -s distclean 2>/dev/null; PATH="$work/native:$PATH" LODEX_TARGET=no-such-board \
   LODEX_TARGET_PATH="$work/doc-targets" eval "$configure_line") >"$work/ac-user.log" 2>&1 || status=$?
if [ "$status" -ne 0 ] && ! grep -qF "lodex answers for the host" "$work/ac-user.log" &&
   grep -qF "no-such-board" "$work/ac-user.log"; then
  ok "a LODEX_TARGET the user set is kept"
else
  fail "the user's LODEX_TARGET (status $status):"; cat "$work/ac-user.log"
fi

# --- CMake: a toolchain file ---------------------------------------------------
mkdir "$work/cm"
cp "$work/hello.c" "$work/cm/"
cat >"$work/cm/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.18)
project(hello C)
include(LodexModules)
lodex_check_modules(DEMO REQUIRED "demo >= 1.0")
add_executable(hello hello.c)
target_link_libraries(hello PRIVATE Lodex::DEMO)
file(WRITE "${CMAKE_BINARY_DIR}/vars.txt"
     "${CMAKE_LIBRARY_ARCHITECTURE}|${DEMO_INCLUDE_DIRS}|${DEMO_LIBRARY_DIRS}|${DEMO_LIBRARIES}|${DEMO_LINK_LIBRARIES}\n")
CMAKE
# The toolchain's sysroot is a link to the sysroot, so that the answers
# show which of the two lodex was given.
ln -s "$sysroot" "$work/sysroot-link"
cat >"$work/toolchain.cmake" <<CMAKE
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER $triplet-gcc)
set(CMAKE_SYSROOT "$work/sysroot-link")
CMAKE
cmake_build() {  # BUILD-DIR [ENV...]: configure and build the project
  local build="$1"
  shift
  env "$@" cmake -S "$work/cm" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_MODULE_PATH="$src/misc/cmake" -DLODEX_EXECUTABLE="$work/bin/lodex" >"$build.log" 2>&1 &&
    cmake --build "$build" >>"$build.log" 2>&1
}
# The profile gives the sysroot, and CMAKE_SYSROOT is not applied. (libdemo
# is in a system directory of the sysroot: it stays -ldemo.)
if cmake_build "$work/cm/with-profile"; then
  # libdemo lies in a system directory of the target: the compiler's, with
  # its sysroot, to find.
  expect "CMake, the profile's sysroot" "$triplet|$sysroot/usr/include/demo||demo|demo" \
    "$(cat "$work/cm/with-profile/vars.txt")"
  grep -qxF -- "-- lodex: found demo 1.2" "$work/cm/with-profile.log" && ok "CMake: found demo 1.2" ||
    fail "CMake: no status line"
  expect "CMake: the program under qemu" "$expected_output" "$(run_target "$work/cm/with-profile/hello")"
else
  fail "CMake project with the profile:"; cat "$work/cm/with-profile.log"
fi
# The derived profile has no sysroot: CMAKE_SYSROOT is.
if cmake_build "$work/cm/derived" LODEX_TARGET_PATH="$work/no-targets" LODEX_LIBDIR="$libdir/lodex"; then
  expect "CMake, CMAKE_SYSROOT as the sysroot" \
    "$triplet|$work/sysroot-link/usr/include/demo||demo|demo" \
    "$(cat "$work/cm/derived/vars.txt")"
  expect "CMake: the program under qemu" "$expected_output" "$(run_target "$work/cm/derived/hello")"
else
  fail "CMake project with the derived profile:"; cat "$work/cm/derived.log"
fi

# The toolchain file of the README, which sets CMAKE_SYSROOT and keeps
# find_package() to the target's root, with lodex installed on the build
# machine and found on the PATH, and no profile: the derived one, taken
# inside the sysroot.
cmake --install "$3" --prefix "$work/prefix" >/dev/null
readme_block "# aarch64.cmake" >"$work/readme-toolchain.cmake"
find_line="find_package(lodex CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)"
grep -qF "    $find_line" "$src/README.md" || fail "README.md does not say $find_line"
mkdir "$work/cm-readme"
cp "$work/hello.c" "$work/cm-readme/"
sed "s/^include(LodexModules)\$/$find_line/" "$work/cm/CMakeLists.txt" >"$work/cm-readme/CMakeLists.txt"
for generator in "Unix Makefiles" Ninja; do
  command -v ninja >/dev/null || [ "$generator" != Ninja ] || { fail "ninja is not installed"; continue; }
  build="$work/cm-readme/build-${generator// /-}"
  if (export PATH="$work/prefix/bin:$PATH" LODEX_TARGET_PATH="$work/no-targets"
      cmake -G "$generator" -S "$work/cm-readme" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$work/readme-toolchain.cmake" &&
      cmake --build "$build") >"$build.log" 2>&1; then
    expect "CMake ($generator), the README's toolchain file" "$triplet|$sysroot/usr/include/demo||demo|demo" \
      "$(cat "$build/vars.txt")"
    expect "CMake ($generator): the program under qemu" "$expected_output" "$(run_target "$build/hello")"
  else
    fail "CMake ($generator) with the README's toolchain file:"; cat "$build.log"
  fi
done

if [ -e "$work/stand-ins.log" ]; then fail "another flags tool was run:"; cat "$work/stand-ins.log"; fi
[ "$failures" -eq 0 ]
