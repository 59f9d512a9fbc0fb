#!/usr/bin/env bash
# lodex_sbom() of the installed CMake package: a project's build writes the
# bill of materials of its modules, the same bytes with SOURCE_DATE_EPOCH,
# and a failed answer fails the build and leaves the file as it was.
#   cmake_sbom_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
build_dir="$3"
work="$(mktemp -d /tmp/lodex-cmake-sbom-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/lodex" >/dev/null
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/lx" "$work/project"
cat >"$work/lx/core.lx" <<'LX'
Name: core
Description: The core
Version: 1.0
License: MIT
Supplier: Example Org
Libs: -lcore
LX
cat >"$work/lx/app.lx" <<'LX'
Name: app
Description: The app's library
Version: 2.0
License: Apache-2.0
Requires: core
Libs: -lapp
LX
cat >"$work/project/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.18)
project(sbom_consumer NONE)
find_package(lodex CONFIG REQUIRED)
lodex_sbom(app-sbom ALL OUTPUT app.spdx.json FORMAT spdx-2.3 MODULES "app >= 2")
lodex_sbom(broken-sbom OUTPUT broken.cdx.json MODULES nosuch)
CM
export LODEX_PATH="$work/lx" LODEX_LIBDIR=
cmake -S "$work/project" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/lodex" >/dev/null
SOURCE_DATE_EPOCH=1700000000 cmake --build "$work/build" >/dev/null || fail "the build failed"
document="$work/build/app.spdx.json"
grep -q '"licenseDeclared": "Apache-2.0"' "$document" && grep -q '"supplier": "Organization: Example Org"' "$document" ||
  fail "the document: $(head -c 300 "$document" 2>/dev/null)"
cp "$document" "$work/first"
SOURCE_DATE_EPOCH=1700000000 cmake --build "$work/build" >/dev/null || fail "the second build failed"
cmp -s "$document" "$work/first" || fail "not the same bytes with SOURCE_DATE_EPOCH"

echo 'kept' >"$work/build/broken.cdx.json"
if cmake --build "$work/build" --target broken-sbom >"$work/out" 2>&1; then fail "a failed answer did not fail the build"; fi
grep -q "No package 'nosuch' found" "$work/out" || fail "lodex's message: $(tail -5 "$work/out")"
[ "$(cat "$work/build/broken.cdx.json")" = kept ] || fail "a failed answer replaced the file"
ls "$work/build" | grep -q '\.tmp$' && fail "a temporary file was left"

[ "$failures" -eq 0 ] && echo "ok: lodex_sbom"
[ "$failures" -eq 0 ]
