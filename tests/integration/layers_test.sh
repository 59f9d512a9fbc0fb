#!/usr/bin/env bash
# The folders under src/ are layers that include one way: a file of a layer
# includes only its own layer and those below it (doc/architecture.md).
# Unit tests beside the code and src/test_support/ are not part of the
# library and may reach further. Of api/, the tools include only
# api/model_access.h.
# The lodex program's front end is held to less (below).
#   layers_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
src="$2/src"
layers=(base reader engine client api tools)
failures=0
checked=0
for ((level = 0; level < ${#layers[@]}; level++)); do
  layer="${layers[level]}"
  allowed=" ${layers[*]:0:level+1} "
  while IFS= read -r -d '' file; do
    checked=$((checked + 1))
    while IFS= read -r folder; do
      if [[ $allowed != *" $folder "* ]]; then
        echo "FAIL: ${file#"$src"/} ($layer) includes from $folder/"
        failures=$((failures + 1))
      fi
    done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)/.*|\1|p' "$file" | sort -u)
  done < <(find "$src/$layer" -type f \( -name '*.cc' -o -name '*.h' \) ! -name '*_test.cc' -print0)
done
# Of api/, the tools include only the one access header: the rest of the
# library they reach through <lodex/lodex.h> and <lodex/lodex.hpp>.
while IFS= read -r -d '' file; do
  while IFS= read -r header; do
    if [ "$header" != api/model_access.h ]; then
      echo "FAIL: ${file#"$src"/} includes $header (tools take of api/ only api/model_access.h)"
      failures=$((failures + 1))
    fi
  done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(api/[^"]*\)".*|\1|p' "$file" | sort -u)
done < <(find "$src/tools" -type f \( -name '*.cc' -o -name '*.h' \) ! -name '*_test.cc' -print0)
# The lodex program's front end answers from the answer cache with libc
# alone (or no library at all): its files (LODEX_FRONT_END_SOURCES) include of src/ only the
# record, the cache directory and the I/O of base/ and the front end's own headers
# in tools/, and nothing they include reaches GLib or the library's API;
# the program links neither.
front_end="$(sed -n '/^set(LODEX_FRONT_END_SOURCES/,/)/p' "$2/CMakeLists.txt" | grep -oE 'src/[a-z_/]+\.cc' | sort -u)"
[ -n "$front_end" ] || { echo "FAIL: no LODEX_FRONT_END_SOURCES in CMakeLists.txt"; failures=$((failures + 1)); }
pending=() seen=" "
for file in $front_end; do pending+=("${file#src/}"); done
while [ "${#pending[@]}" -gt 0 ]; do
  file="${pending[0]}" pending=("${pending[@]:1}")
  [[ $seen == *" $file "* ]] && continue
  seen+="$file "
  # (A header the build makes is only data.)
  [[ $file == tools/front_end_program_id.h && -f "$3/generated/front_end_program_id.h" ]] && continue
  [ -f "$src/$file" ] || { echo "FAIL: the front end's $file is missing"; failures=$((failures + 1)); continue; }
  if grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(glib|gio|gobject|lodex/)' "$src/$file"; then
    echo "FAIL: $file (front end) includes GLib or the library's API"; failures=$((failures + 1))
  fi
  while IFS= read -r header; do
    case "$header" in
      */*) resolved="$header" ;;
      *) resolved="$(dirname "$file")/$header" ;;
    esac
    if [[ $file == tools/* && $header == */* && $header != base/answer_record.h && $header != base/answer_cache_dir.h &&
       $header != base/io.h ]] ||
       [[ $resolved != base/* && $resolved != tools/* ]]; then
      echo "FAIL: $file (front end) includes $header"; failures=$((failures + 1))
    fi
    if [[ $resolved == base/* || $resolved == tools/* ]]; then pending+=("$resolved"); fi
  done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*|\1|p' "$src/$file")
done
for program in "$1" "$3/installed-front-end/lodex"; do
  command -v readelf >/dev/null && [ -x "$program" ] || continue
  needed="$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
  if [ -n "$needed" ] && grep -qvE '^(libc\.so|ld-linux)' <<<"$needed"; then
    echo "FAIL: the front end $program links $(grep -vE '^(libc\.so|ld-linux)' <<<"$needed" | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
  if grep -qE '^lib(glib|gio|gobject|pcre|lodex)' <<<"$needed"; then
    echo "FAIL: the front end $program links $(grep -E '^lib(glib|gio|gobject|pcre|lodex)' <<<"$needed" | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
done
echo "front end: $(wc -w <<<"$seen") files checked"
# Every folder under src/ is a layer or the tests' support.
for dir in "$src"/*/; do
  name="$(basename "$dir")"
  [[ " ${layers[*]} test_support " == *" $name "* ]] || { echo "FAIL: src/$name is no layer"; failures=$((failures + 1)); }
done
[ "$checked" -gt 0 ] || { echo "FAIL: no file checked"; exit 1; }
echo "$checked files checked"
[ "$failures" -eq 0 ]
