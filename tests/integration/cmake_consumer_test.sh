#!/usr/bin/env bash
# A CMake project that finds a small real library through lodex's CMake
# module, compiles and links a C program against it, and runs it; and one
# that embeds liblodex through the package's imported target.
#   cmake_consumer_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
build_dir="$3"
work="$(mktemp -d /tmp/lodex-cmake-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cc="${CC:-cc}"

# lodex, installed as a user would install it.
cmake --install "$build_dir" --prefix "$work/lodex" >/dev/null

# Two small libraries in their own prefix: greet uses words.
lib="$work/libs"
mkdir -p "$lib/include" "$lib/lib" "$lib/lib/lodex" "$work/src"
cat > "$work/src/words.c" <<'C'
const char *word(void) { return "world"; }
C
cat > "$work/src/greet.c" <<'C'
#include <math.h>
#include <stdio.h>
const char *word(void);
void greet(void) { printf("Hello, %s (%.0f)!\n", word(), sqrt(GREET_SQUARE)); }
C
cat > "$lib/include/greet.h" <<'C'
void greet(void);
C
"$cc" -c -o "$work/src/words.o" "$work/src/words.c"
"$cc" -c -DGREET_SQUARE=16.0 -o "$work/src/greet.o" "$work/src/greet.c"
ar rcs "$lib/lib/libwords.a" "$work/src/words.o"
ar rcs "$lib/lib/libgreet.a" "$work/src/greet.o"
cat > "$lib/lib/lodex/words.lx" <<LX
prefix=$lib
Name: words
Description: Words to greet with
Version: 1.0
Libs: -L\${prefix}/lib -lwords
LX
cat > "$lib/lib/lodex/greet.lx" <<LX
prefix=$lib
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: greet
Description: Greets people
Version: 2.1
Requires: words
Cflags: -I\${includedir} "-DGREET_BANNER=\\"from lodex\\""
Libs: -L\${libdir} -lgreet
Libs.private: -lm
LX

mkdir -p "$work/consumer"
cat > "$work/consumer/hello.c" <<'C'
#include <greet.h>
#include <stdio.h>
int main(void) {
  printf("%s: ", GREET_BANNER);
  greet();
  return 0;
}
C
cat > "$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.18)
project(consumer C)
find_package(lodex CONFIG REQUIRED)
lodex_check_modules(GREET REQUIRED "greet >= 2.0" words)
lodex_check_modules(GREET_STATIC REQUIRED STATIC greet)
lodex_check_modules(MISSING QUIET "greet >= 3")
if(MISSING_FOUND)
  message(FATAL_ERROR "greet >= 3 should not be found")
endif()
add_executable(hello hello.c)
target_link_libraries(hello PRIVATE Lodex::GREET_STATIC)
file(WRITE "${CMAKE_BINARY_DIR}/vars.txt"
     "${GREET_FOUND}|${GREET_VERSION}|${GREET_greet_VERSION}|${GREET_words_VERSION}|${GREET_INCLUDE_DIRS}|${GREET_CFLAGS_OTHER}|${GREET_LIBRARY_DIRS}|${GREET_LIBRARIES}|${GREET_STATIC_LIBRARIES}|${GREET_STATIC_LINK_LIBRARIES}\n")
CMAKE

# An empty directory searched first, where a package file may appear later.
mkdir -p "$lib/early"
export LODEX_PATH="$lib/early:$lib/lib/lodex" LODEX_LIBDIR= LODEX_SYSTEM_LIBRARY_PATH=/nonexistent
cmake -S "$work/consumer" -B "$work/consumer/build" -Dlodex_DIR="$work/lodex/lib/cmake/lodex" \
  >"$work/configure.txt"
cmake --build "$work/consumer/build" >/dev/null

failures=0
status_lines="$(grep -F -- '-- lodex:' "$work/configure.txt")"
expected_lines="-- lodex: found greet 2.1, words 1.0
-- lodex: found greet 2.1"
[ "$status_lines" = "$expected_lines" ] && echo "ok: status lines" ||
  { echo "FAIL: status lines"; echo "$status_lines"; failures=$((failures + 1)); }
output="$("$work/consumer/build/hello")"
[ "$output" = "from lodex: Hello, world (4)!" ] && echo "ok: $output" ||
  { echo "FAIL: hello printed '$output'"; failures=$((failures + 1)); }
# The static target links the archives where lodex found them, and m by name.
expected="TRUE|2.1|2.1|1.0|$lib/include|-DGREET_BANNER=\"from lodex\"|$lib/lib|greet;words|greet;m;words|$lib/lib/libgreet.a;m;$lib/lib/libwords.a"
actual="$(cat "$work/consumer/build/vars.txt")"
[ "$actual" = "$expected" ] && echo "ok: result variables" ||
  { echo "FAIL: result variables"; echo "  expected: $expected"; echo "  actual:   $actual"; failures=$((failures + 1)); }

# A lodex without lodex-inspect beside it: the same answers from lodex's
# text, the libraries linked by name.
mkdir -p "$work/alone"
cp "$work/lodex/bin/lodex" "$work/alone/lodex"
cmake -S "$work/consumer" -B "$work/consumer/alone" -Dlodex_DIR="$work/lodex/lib/cmake/lodex" \
  -DLODEX_EXECUTABLE="$work/alone/lodex" >/dev/null
expected_alone="${expected%|*}|greet;m;words"
actual="$(cat "$work/consumer/alone/vars.txt")"
[ "$actual" = "$expected_alone" ] && echo "ok: result variables without lodex-inspect" ||
  { echo "FAIL: without lodex-inspect"; echo "  expected: $expected_alone"; echo "  actual:   $actual"; failures=$((failures + 1)); }

# Configure runs again at the next build when a package file of the answer
# is edited, or when one appears that is found first, and the new flags are
# used.
sed -i 's/from lodex/edited/' "$lib/lib/lodex/greet.lx"
cmake --build "$work/consumer/build" >"$work/rebuild.txt"
if grep -qF -- "-- lodex: found greet 2.1" "$work/rebuild.txt" &&
   [ "$("$work/consumer/build/hello")" = "edited: Hello, world (4)!" ]; then
  echo "ok: an edited package file runs configure again"
else
  echo "FAIL: after editing greet.lx"; cat "$work/rebuild.txt"; "$work/consumer/build/hello"; failures=$((failures + 1))
fi
sed 's/edited/found first/; s/^Version: 2.1/Version: 2.2/' "$lib/lib/lodex/greet.lx" >"$lib/early/greet.lx"
cmake --build "$work/consumer/build" >"$work/rebuild.txt"
if grep -qF -- "-- lodex: found greet 2.2" "$work/rebuild.txt" &&
   [ "$("$work/consumer/build/hello")" = "found first: Hello, world (4)!" ]; then
  echo "ok: a package file found first runs configure again"
else
  echo "FAIL: after adding early/greet.lx"; cat "$work/rebuild.txt"; failures=$((failures + 1))
fi
rm "$lib/early/greet.lx"
sed -i 's/edited/from lodex/' "$lib/lib/lodex/greet.lx"
# Nothing changed: the build does not configure again.
cmake --build "$work/consumer/build" >/dev/null
cmake --build "$work/consumer/build" >"$work/rebuild.txt"
if grep -qF -- "-- lodex:" "$work/rebuild.txt"; then
  echo "FAIL: configure ran again with nothing changed"; failures=$((failures + 1))
else
  echo "ok: nothing changed, no configure"
fi

# On a real system's files, with a constraint on the first package of two
# (libpng16: the tree keeps its link libpng.lx as a file naming the target).
realworld="${LODEX_REALWORLD:-$2/../shared/trees/realworld}"
if [ -d "$realworld/usr" ]; then
  mkdir -p "$work/png"
  cat > "$work/png/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.18)
project(png NONE)
find_package(lodex CONFIG REQUIRED)
lodex_check_modules(PNG REQUIRED "libpng16 >= 1.6" zlib)
file(WRITE "${CMAKE_BINARY_DIR}/vars.txt" "${PNG_VERSION}|${PNG_libpng16_VERSION}|${PNG_zlib_VERSION}\n")
CMAKE
  LODEX_PATH= LODEX_LIBDIR="$realworld/usr/lib/x86_64-linux-gnu/lodex:$realworld/usr/share/lodex" \
    cmake -S "$work/png" -B "$work/png/build" -Dlodex_DIR="$work/lodex/lib/cmake/lodex" >"$work/png.txt"
  if grep -qxF -- "-- lodex: found libpng16 1.6.39, zlib 1.2.13" "$work/png.txt" &&
     [ "$(cat "$work/png/build/vars.txt")" = "1.6.39|1.6.39|1.2.13" ]; then
    echo "ok: libpng16 and zlib of a real system"
  else
    echo "FAIL: libpng16 and zlib of a real system"; cat "$work/png.txt" "$work/png/build/vars.txt"
    failures=$((failures + 1))
  fi
fi

# REQUIRED and missing: configuring fails with a message that names it.
sed -i 's/"greet >= 2.0"/"greet >= 9.0"/' "$work/consumer/CMakeLists.txt"
if cmake -S "$work/consumer" -B "$work/consumer/build2" -Dlodex_DIR="$work/lodex/lib/cmake/lodex" \
    >"$work/out.txt" 2>&1; then
  echo "FAIL: configure should fail"; failures=$((failures + 1))
elif grep -qF "Requested 'greet >= 9.0' but version of greet is 2.1" "$work/out.txt"; then
  echo "ok: missing requirement stops configuring"
else
  echo "FAIL: message"; cat "$work/out.txt"; failures=$((failures + 1))
fi
# A program that embeds lodex, through the imported target.
mkdir -p "$work/embedder"
cat > "$work/embedder/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.18)
project(embedder C)
find_package(lodex CONFIG REQUIRED)
add_executable(embed "$2/examples/embed/embed.c")
target_link_libraries(embed PRIVATE Lodex::liblodex)
CMAKE
# A library built with sanitizers needs its runtime in the program too.
sanitize=""
if grep -q libasan <<<"$(ldd "$work/lodex/lib/liblodex.so.1")"; then sanitize="-fsanitize=address,undefined"; fi
cmake -S "$work/embedder" -B "$work/embedder/build" -Dlodex_DIR="$work/lodex/lib/cmake/lodex" \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build "$work/embedder/build" >/dev/null
if embedded="$("$work/embedder/build/embed" "$2/examples")" &&
   grep -q "libimage version: 2.3.0" <<<"$embedded"; then
  echo "ok: Lodex::liblodex links a program that embeds lodex"
else
  echo "FAIL: the embedding program"; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
