#!/usr/bin/env bash
# The folders under src/ are layers that include one way: a file of a layer
# includes only its own layer and those below it (doc/architecture.md).
# Unit tests beside the code and src/test_support/ are not part of the
# library and may reach further. Of api/, the tools include only
# api/model_access.h.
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
# Every folder under src/ is a layer or the tests' support.
for dir in "$src"/*/; do
  name="$(basename "$dir")"
  [[ " ${layers[*]} test_support " == *" $name "* ]] || { echo "FAIL: src/$name is no layer"; failures=$((failures + 1)); }
done
[ "$checked" -gt 0 ] || { echo "FAIL: no file checked"; exit 1; }
echo "$checked files checked"
[ "$failures" -eq 0 ]
