#!/usr/bin/env bash
# A CMake project that finds a small real library through lodex's CMake
# module, compiles and links a C program against it, and runs it, with both
# of CMake's generators for make and ninja; its link and compile lines beside
# those of cc with lodex's text; configure run again when an answer could
# change; and one that embeds liblodex through the package's imported target.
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

# An empty directory searched first, where a package file may appear later,
# and one searched last, which only a package not found before looks at.
mkdir -p "$lib/early" "$lib/late"
export LODEX_PATH="$lib/early:$lib/lib/lodex:$lib/late" LODEX_LIBDIR= LODEX_SYSTEM_LIBRARY_PATH=/nonexistent
# A project whose one package is optional, and missing at first: it is
# looked for again when its file appears.
mkdir -p "$work/later"
cat > "$work/later/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.18)
project(later NONE)
find_package(lodex CONFIG REQUIRED)
lodex_check_modules(LATER QUIET "later >= 1")
file(WRITE "${CMAKE_BINARY_DIR}/later.txt" "${LATER_FOUND}|${LATER_VERSION}\n")
file(APPEND "${CMAKE_BINARY_DIR}/runs.txt" "configured\n")
CMAKE

failures=0
# A file changed right after a build can get the same time as the build's
# own files (the file system's clock moves in steps): this waits for the
# next step, as a person at the keyboard always does.
after_build() {  # BUILD-DIR
  local newest
  newest="$(ls -t "$1/build.ninja" "$1/Makefile" "$1/CMakeFiles/cmake.check_cache" 2>/dev/null | head -1 || true)"
  until : >"$work/tick" && [ "$work/tick" -nt "$newest" ]; do :; done
}
# A failed answer's inputs name the files that would change it.
later_inputs="$("$work/lodex/bin/lodex-inspect" inputs 'later >= 1' || true)"
grep -qxF "probe	$lib/late/later.lx" <<<"$later_inputs" && echo "ok: the inputs of a failed answer" ||
  { echo "FAIL: the inputs of a failed answer:"; echo "$later_inputs"; failures=$((failures + 1)); }

for generator in "Unix Makefiles" Ninja; do
if [ "$generator" = Ninja ] && ! command -v ninja >/dev/null; then
  echo "FAIL: ninja is not installed (Debian package ninja-build)"; failures=$((failures + 1)); continue
fi
echo "--- $generator"
build="$work/consumer/build-${generator// /-}"
cmake -G "$generator" -S "$work/consumer" -B "$build" -Dlodex_DIR="$work/lodex/lib/cmake/lodex" \
  >"$work/configure.txt"
cmake --build "$build" >/dev/null

status_lines="$(grep -F -- '-- lodex:' "$work/configure.txt")"
expected_lines="-- lodex: found greet 2.1, words 1.0
-- lodex: found greet 2.1"
[ "$status_lines" = "$expected_lines" ] && echo "ok: status lines" ||
  { echo "FAIL: status lines"; echo "$status_lines"; failures=$((failures + 1)); }
output="$("$build/hello")"
[ "$output" = "from lodex: Hello, world (4)!" ] && echo "ok: $output" ||
  { echo "FAIL: hello printed '$output'"; failures=$((failures + 1)); }
# The static target links the archives where lodex found them, and m by name.
expected="TRUE|2.1|2.1|1.0|$lib/include|-DGREET_BANNER=\"from lodex\"|$lib/lib|greet;words|greet;m;words|$lib/lib/libgreet.a;m;$lib/lib/libwords.a"
actual="$(cat "$build/vars.txt")"
[ "$actual" = "$expected" ] && echo "ok: result variables" ||
  { echo "FAIL: result variables"; echo "  expected: $expected"; echo "  actual:   $actual"; failures=$((failures + 1)); }

# A lodex without lodex-inspect beside it: the same answers from lodex's
# text, the libraries linked by name. (A link: the program finds the module
# it loads from where its file is.)
mkdir -p "$work/alone"
ln -sf "$work/lodex/bin/lodex" "$work/alone/lodex"
cmake -G "$generator" -S "$work/consumer" -B "$build-alone" -Dlodex_DIR="$work/lodex/lib/cmake/lodex" \
  -DLODEX_EXECUTABLE="$work/alone/lodex" >/dev/null
expected_alone="${expected%|*}|greet;m;words"
actual="$(cat "$build-alone/vars.txt")"
[ "$actual" = "$expected_alone" ] && echo "ok: result variables without lodex-inspect" ||
  { echo "FAIL: without lodex-inspect"; echo "  expected: $expected_alone"; echo "  actual:   $actual"; failures=$((failures + 1)); }

# Configure runs again at the next build when a package file of the answer
# is edited, or when one appears that is found first, and the new flags are
# used.
after_build "$build"
sed -i 's/from lodex/edited/' "$lib/lib/lodex/greet.lx"
cmake --build "$build" >"$work/rebuild.txt"
if grep -qF -- "-- lodex: found greet 2.1" "$work/rebuild.txt" &&
   [ "$("$build/hello")" = "edited: Hello, world (4)!" ]; then
  echo "ok: an edited package file runs configure again"
else
  echo "FAIL: after editing greet.lx"; cat "$work/rebuild.txt"; "$build/hello"; failures=$((failures + 1))
fi
after_build "$build"
sed 's/edited/found first/; s/^Version: 2.1/Version: 2.2/' "$lib/lib/lodex/greet.lx" >"$lib/early/greet.lx"
cmake --build "$build" >"$work/rebuild.txt"
if grep -qF -- "-- lodex: found greet 2.2" "$work/rebuild.txt" &&
   [ "$("$build/hello")" = "found first: Hello, world (4)!" ]; then
  echo "ok: a package file found first runs configure again"
else
  echo "FAIL: after adding early/greet.lx"; cat "$work/rebuild.txt"; failures=$((failures + 1))
fi
after_build "$build"
rm "$lib/early/greet.lx"
sed -i 's/edited/from lodex/' "$lib/lib/lodex/greet.lx"
# Nothing changed: the build does not configure again.
cmake --build "$build" >/dev/null
cmake --build "$build" >"$work/rebuild.txt"
if grep -qF -- "-- lodex:" "$work/rebuild.txt"; then
  echo "FAIL: configure ran again with nothing changed"; failures=$((failures + 1))
else
  echo "ok: nothing changed, no configure"
fi

# The optional package that was missing: configure runs again when its file
# appears (too old), and again when it is upgraded, and then finds it.
build="$work/later/build-${generator// /-}"
cmake -G "$generator" -S "$work/later" -B "$build" -Dlodex_DIR="$work/lodex/lib/cmake/lodex" >/dev/null
cmake --build "$build" >/dev/null
[ "$(cat "$build/later.txt")" = "FALSE|" ] && echo "ok: later is missing" ||
  { echo "FAIL: later.txt: $(cat "$build/later.txt")"; failures=$((failures + 1)); }
after_build "$build"
printf 'Name: later\nDescription: Comes later\nVersion: 0.5\n' >"$lib/late/later.lx"
cmake --build "$build" >"$work/rebuild.txt"
if [ "$(wc -l <"$build/runs.txt")" -eq 2 ] && [ "$(cat "$build/later.txt")" = "FALSE|" ]; then
  echo "ok: an added package file runs configure again (later 0.5 is too old)"
else
  echo "FAIL: after adding later.lx 0.5"; cat "$work/rebuild.txt" "$build/later.txt"; failures=$((failures + 1))
fi
after_build "$build"
sed -i 's/^Version: 0.5/Version: 1.0/' "$lib/late/later.lx"
cmake --build "$build" >"$work/rebuild.txt"
if [ "$(cat "$build/later.txt")" = "TRUE|1.0" ]; then
  echo "ok: an upgraded package file runs configure again, and later 1.0 is found"
else
  echo "FAIL: after upgrading later.lx"; cat "$work/rebuild.txt" "$build/later.txt"; failures=$((failures + 1))
fi
after_build "$build"
rm "$lib/late/later.lx"
cmake --build "$build" >/dev/null
done

# --- Link and compile lines as lodex's text has them -------------------------
# calc, as libcalc.so and libcalc.a in a directory with a blank in its name,
# uses libm; the system's libraries are found where the compiler's are.
multiarch="$("$cc" -print-multiarch 2>/dev/null || true)"
system_libs="/usr/lib:/lib"
[ -n "$multiarch" ] && system_libs="/usr/lib/$multiarch:/lib/$multiarch:$system_libs"
calc="$work/calc lib"
mkdir -p "$calc/lib" "$calc/include" "$calc/one" "$calc/two" "$calc/lodex"
cat >"$work/src/calc.c" <<'C'
#include <math.h>
double calc_root(double x) { return exp(log(x) / 2); }  /* exp and log, as libm.a has them, need libc.a */
C
"$cc" -fPIC -c -o "$work/src/calc.o" "$work/src/calc.c"
"$cc" -shared -Wl,-soname,libcalc.so.1 -o "$calc/lib/libcalc.so.1" "$work/src/calc.o" -lm
ln -s libcalc.so.1 "$calc/lib/libcalc.so"
ar rcs "$calc/lib/libcalc.a" "$work/src/calc.o"
echo 'double calc_root(double x);' >"$calc/include/calc.h"
cat >"$calc/lodex/calc.lx" <<LX
libdir="$calc/lib"
Name: calc
Description: Roots
Version: 1.0
Cflags: "-I$calc/include"
Libs: -L\${libdir} -lcalc -lm
LX
# Two packages, each with a header directory of -isystem, two shared
# libraries, one linked --no-as-needed and one --as-needed, each between
# --push-state and --pop-state, and an rpath given with -Xlinker.
for n in one two; do
  echo "#define ${n^^} 1" >"$calc/$n/$n.h"
  echo "int ${n}_unused(void) { return 1; }" >"$work/src/${n}_unused.c"
  echo "int ${n}_kept(void) { return 1; }" >"$work/src/${n}_kept.c"
  for part in unused kept; do
    "$cc" -shared -fPIC -Wl,-soname,lib${n}_$part.so -o "$calc/lib/lib${n}_$part.so" "$work/src/${n}_$part.c"
  done
  cat >"$calc/lodex/$n.lx" <<LX
Name: $n
Description: Package $n
Version: 1.0
Cflags: -isystem "$calc/$n" -DSHARED_DEFINE
Libs: "-L$calc/lib" -Wl,--push-state -Wl,--no-as-needed -l${n}_kept -Wl,--pop-state \\
  -Wl,--push-state -Wl,--as-needed -l${n}_unused -Wl,--pop-state -Xlinker -rpath -Xlinker /opt/$n
LX
done
mkdir -p "$work/lines"
cat >"$work/lines/calc.c" <<'C'
#include <calc.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char **argv) {
  printf("%.1f\n", calc_root(argc > 1 ? atof(argv[1]) : 2.25));
  return 0;
}
C
cat >"$work/lines/both.c" <<'C'
#include <one.h>
#include <two.h>
int main(void) { return ONE + TWO - 2; }
C
cat >"$work/lines/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.18)
project(lines C)
find_package(lodex CONFIG REQUIRED)
lodex_check_modules(CALC REQUIRED calc)
lodex_check_modules(CALC_STATIC REQUIRED STATIC calc)
lodex_check_modules(BOTH REQUIRED one two)
foreach(mode IN ITEMS shared static)
  foreach(link IN ITEMS dynamic static)
    set(program calc-${mode}-${link})
    add_executable(${program} EXCLUDE_FROM_ALL calc.c)
    if(mode STREQUAL "shared")
      target_link_libraries(${program} PRIVATE Lodex::CALC)
    else()
      target_link_libraries(${program} PRIVATE Lodex::CALC_STATIC)
    endif()
    if(link STREQUAL "static")
      target_link_options(${program} PRIVATE -static)
    endif()
  endforeach()
endforeach()
add_executable(both both.c)
target_link_libraries(both PRIVATE Lodex::BOTH)
file(WRITE "${CMAKE_BINARY_DIR}/vars.txt"
     "${CALC_LINK_LIBRARIES}|${CALC_STATIC_LINK_LIBRARIES}|${BOTH_CFLAGS_OTHER}\n")
CMAKE
needed() {  # PROGRAM: the libraries it needs, as one line
  readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' '
}
runpath() {
  readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p;s/.*(RPATH).*\[\(.*\)\]/\1/p'
}
export LD_LIBRARY_PATH="$calc/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
lines_path="$calc/lodex"
# What lodex's text links, with cc: the programs the CMake build must match.
for mode in shared static; do
  for link in dynamic static; do
    static_flag=""; [ "$mode" = static ] && static_flag=--static
    link_flag=""; [ "$link" = static ] && link_flag=-static
    # lodex quotes its words for the shell, as make's shell reads them.
    flags="$(LODEX_PATH="$lines_path" LODEX_SYSTEM_LIBRARY_PATH="$system_libs" \
             "$work/lodex/bin/lodex" --cflags --libs $static_flag calc)"
    if eval "\"\$cc\" $link_flag -o \"\$work/lines/text-$mode-$link\" \"\$work/lines/calc.c\" $flags" 2>/dev/null &&
       [ "$("$work/lines/text-$mode-$link" 6.25)" = "2.5" ]; then
      eval "text_$mode$link=links"
    else
      eval "text_$mode$link=fails"
    fi
  done
done
flags="$(LODEX_PATH="$lines_path" "$work/lodex/bin/lodex" --cflags --libs one two)"
eval "\"\$cc\" -o \"\$work/lines/text-both\" \"\$work/lines/both.c\" $flags"

# A lodex-inspect whose JSON has an option and its argument as one flag of
# two words: the module makes the same lines of it.
cat >"$work/lines/merged-inspect" <<PY
#!/usr/bin/env python3
import json, subprocess, sys
run = subprocess.run(["$work/lodex/bin/lodex-inspect"] + sys.argv[1:], stdout=subprocess.PIPE)
if sys.argv[1:2] != ["json"]:
    sys.stdout.buffer.write(run.stdout)
    sys.exit(run.returncode)
answer = json.loads(run.stdout)
flags = []
for flag in answer["flags"]:
    if flags and flags[-1]["words"] in (["-isystem"], ["-Xlinker"]) and flags[-1]["kind"] == flag["kind"]:
        flags[-1]["words"] += flag["words"]
        flags[-1]["text"] += " " + flag["text"]
    else:
        flags.append(flag)
answer["flags"] = flags
json.dump(answer, sys.stdout)
sys.exit(run.returncode)
PY
chmod +x "$work/lines/merged-inspect"

for variant in "Unix Makefiles" Ninja merged alone; do
  generator="$variant"
  inspect_option=""
  case "$variant" in
    merged) generator="Unix Makefiles"; inspect_option="-DLODEX_INSPECT_EXECUTABLE=$work/lines/merged-inspect" ;;
    alone) generator=Ninja; inspect_option="-DLODEX_EXECUTABLE=$work/alone/lodex" ;;  # lodex's text
  esac
  command -v ninja >/dev/null || [ "$generator" != Ninja ] || continue
  echo "--- $generator, $variant: link and compile lines"
  build="$work/lines/build-$variant"
  if ! LODEX_PATH="$lines_path" LODEX_SYSTEM_LIBRARY_PATH="$system_libs" cmake -G "$generator" -S "$work/lines" \
       -B "$build" -Dlodex_DIR="$work/lodex/lib/cmake/lodex" $inspect_option >"$work/lines.txt" 2>&1; then
    echo "FAIL: configuring the lines project"; cat "$work/lines.txt"; failures=$((failures + 1)); continue
  fi
  # libcalc's directory holds both kinds, so the link picks as with -lcalc;
  # m is the compiler's: its libm.a is not for a dynamic link.
  expected="calc;m|calc;m|SHELL:-isystem '$calc/one';-DSHARED_DEFINE;SHELL:-isystem '$calc/two';-DSHARED_DEFINE"
  expect_vars="$(cat "$build/vars.txt")"
  [ "$expect_vars" = "$expected" ] && echo "ok: the variables of calc and of one and two" ||
    { echo "FAIL: variables"; echo "  expected: $expected"; echo "  actual:   $expect_vars"; failures=$((failures + 1)); }
  for mode in shared static; do
    for link in dynamic static; do
      program="calc-$mode-$link"
      if cmake --build "$build" --target "$program" >"$work/lines-build.txt" 2>&1 &&
         [ "$("$build/$program" 6.25)" = "2.5" ]; then
        result=links
      else
        result=fails
      fi
      eval "text=\$text_$mode$link"
      if [ "$result" = "$text" ] && [ "$text" = links ]; then
        echo "ok: $program links and runs, as cc with lodex's text does"
      else
        echo "FAIL: $program $result, cc with lodex's text $text"; cat "$work/lines-build.txt"; failures=$((failures + 1))
      fi
    done
  done
  # Both -isystem directories reach the compiler, and the libraries after
  # each --as-needed are needed only where used, as with lodex's text.
  if cmake --build "$build" --target both >"$work/lines-build.txt" 2>&1; then
    expected_needed="$(needed "$work/lines/text-both")"
    [ "$(needed "$build/both")" = "$expected_needed" ] && [ "$expected_needed" = "libc.so.6 libone_kept.so libtwo_kept.so " ] &&
      echo "ok: both needs $expected_needed" ||
      { echo "FAIL: both needs $(needed "$build/both"), the text's $expected_needed"; failures=$((failures + 1)); }
    case "$(runpath "$build/both")" in  # CMake's own for the build first
      *:/opt/one:/opt/two | /opt/one:/opt/two) echo "ok: both -Xlinker -rpath" ;;
      *) false ;;
    esac ||
      { echo "FAIL: the rpath of both: $(runpath "$build/both")"; failures=$((failures + 1)); }
  else
    echo "FAIL: building both"; cat "$work/lines-build.txt"; failures=$((failures + 1))
  fi
done
unset LD_LIBRARY_PATH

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
