#!/usr/bin/env bash
# lodex-inspect sbom: each format validates against its official schema
# (bundled in tests/schemas/) and agrees with lodex-inspect json and lodex
# (sbom_check.py) for the examples and every package of a real system's
# tree; the licence and origin lines and the library files' SHA-256 reach
# every format; errors are lodex's.
#   sbom_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lodex="$1" src="$2" build="$3"
inspect="$build/lodex-inspect"

source "$src/tests/integration/jsonschema_python.sh"
if ! jsonschema_python; then
  echo "SKIPPED: no Python with jsonschema (Debian package python3-jsonschema)"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
schemas="$src/tests/schemas"
formats=(cyclonedx-1.6 spdx-2.3 spdx-3.0)

cat >"$work/questions" <<'Q'
libimage
--static libimage
libpng >= 1.6, zlib
libwidget
libimage libwidget
xproto
greet
lodex
zlib libpng zlib
nosuch
libpng >= 9
libimage, nosuch
Q
(
  export LODEX_PATH="$src/examples/lib/lodex:$src/examples/share/lodex" LODEX_LIBDIR=
  "$python" "$src/tests/integration/sbom_check.py" "$schemas" "$lodex" "$inspect" "$work/questions"
) || fail "the examples"

# Every package of a real system (and every seventh with --static); each
# seventh document is made twice.
source "$src/tests/integration/realworld_tree.sh"
if realworld_copy "$src" "$work"; then
  find "$work/usr/lib/x86_64-linux-gnu/lodex" "$work/usr/share/lodex" -maxdepth 1 -name '*.lx' |
    sed 's|.*/||; s|\.lx$||' | sort -u >"$work/keys"
  { cat "$work/keys"; sed 's/^/--static /' "$work/keys" | awk 'NR % 7 == 0'; } >"$work/realworld-questions"
  (
    export LODEX_LIBDIR="$REALWORLD_PATH" SBOM_CHECK_TWICE_EVERY=7
    unset LODEX_PATH
    "$python" "$src/tests/integration/sbom_check.py" "$schemas" "$lodex" "$inspect" "$work/realworld-questions"
  ) || fail "the real system's packages"
else
  echo "(no real system's tree: its packages are left out)"
fi

# The licence and origin lines and a library file, in every format.
tree="$work/tree"
mkdir -p "$tree/lib"
printf 'abc' >"$tree/lib/libapp.so"
cat >"$tree/app.lx" <<LX
prefix=$tree
Name: The App
Description: An application library
Version: 1.2
URL: https://example.org/app
License: MIT OR LicenseRef-App-Extra
License.file: \${prefix}/COPYING
Copyright: 2024 The app authors
Source: git+https://example.org/app.git
Supplier: Example Org
Requires: core
Requires.private: core, priv
Libs: -L\${prefix}/lib -lapp
LX
cat >"$tree/core.lx" <<'LX'
Name: core
Description: The core
Version: 1.0
License: not an expression (
Source: somewhere
Supplier: Person: A Person (a@example.org)
LX
cat >"$tree/priv.lx" <<'LX'
Name: priv
Description: Private
Version: 3
URL: https://example.org/priv
LX
export LODEX_PATH="$tree" LODEX_LIBDIR= LODEX_SYSTEM_LIBRARY_PATH=
abc=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
for format in "${formats[@]}"; do
  SOURCE_DATE_EPOCH=1700000000 "$inspect" sbom --format="$format" app >"$work/$format.json" ||
    fail "$format: status $?"
done
"$python" - "$work" "$tree" "$abc" <<'PY' || fail "the licence and origin lines"
import json, sys
work, tree, abc = sys.argv[1:4]
problems = []
def expect(what, got, want):
    if got != want:
        problems.append("%s: %r, not %r" % (what, got, want))
cdx = json.load(open(work + "/cyclonedx-1.6.json"))
app, core, priv = cdx["components"]
expect("cdx timestamp", cdx["metadata"]["timestamp"], "2023-11-14T22:13:20Z")
expect("cdx licence", app["licenses"], [{"expression": "MIT OR LicenseRef-App-Extra", "acknowledgement": "declared"}])
expect("cdx bad licence", core["licenses"], [{"license": {"name": "not an expression (", "acknowledgement": "declared"}}])
expect("cdx no licence", "licenses" in priv, False)
expect("cdx supplier", app["supplier"], {"name": "Example Org"})
expect("cdx copyright", app["copyright"], "2024 The app authors")
expect("cdx purl", app["purl"], "pkg:generic/app@1.2")
expect("cdx references", app["externalReferences"],
       [{"type": "vcs", "url": "git+https://example.org/app.git"}, {"type": "website", "url": "https://example.org/app"}])
expect("cdx file", app["components"], [{"type": "file", "bom-ref": "pkg:generic/app@1.2#" + tree + "/lib/libapp.so",
       "name": tree + "/lib/libapp.so", "hashes": [{"alg": "SHA-256", "content": abc}]}])
props = {(p["name"], p["value"]) for p in app["properties"]}
for prop in [("lodex:requires-private", "priv"), ("lodex:license-file", tree + "/COPYING"), ("lodex:name", "The App")]:
    if prop not in props:
        problems.append("cdx: no property %s" % (prop,))
if ("lodex:requires-private", "core") in props:
    problems.append("cdx: core is required publicly too")

spdx = json.load(open(work + "/spdx-2.3.json"))
app, core, priv = spdx["packages"]
expect("spdx2 licence", app["licenseDeclared"], "MIT OR LicenseRef-App-Extra")
expect("spdx2 bad licence", core["licenseDeclared"], "NOASSERTION")
expect("spdx2 no licence", priv["licenseDeclared"], "NOASSERTION")
expect("spdx2 supplier", [p["supplier"] for p in (app, core, priv)],
       ["Organization: Example Org", "Person: A Person (a@example.org)", "NOASSERTION"])
expect("spdx2 download", [p["downloadLocation"] for p in (app, core, priv)],
       ["git+https://example.org/app.git", "NOASSERTION", "https://example.org/priv"])
expect("spdx2 copyright", [p["copyrightText"] for p in (app, priv)], ["2024 The app authors", "NOASSERTION"])
expect("spdx2 extracted", [(e["licenseId"], e["extractedText"]) for e in spdx["hasExtractedLicensingInfos"]],
       [("LicenseRef-App-Extra", "The licence text is in %s/COPYING." % tree)])
expect("spdx2 file", [(f["fileName"], f["checksums"]) for f in spdx["files"]],
       [(tree + "/lib/libapp.so", [{"algorithm": "SHA1", "checksumValue": "a9993e364706816aba3e25717850c26c9cd0d89d"},
                                   {"algorithm": "SHA256", "checksumValue": abc}])])
expect("spdx2 created", spdx["creationInfo"]["created"], "2023-11-14T22:13:20Z")
rels = {(r["spdxElementId"], r["relationshipType"], r["relatedSpdxElement"], r.get("comment")) for r in spdx["relationships"]}
for rel in [("SPDXRef-DOCUMENT", "DESCRIBES", "SPDXRef-Package-app", None),
            ("SPDXRef-Package-app", "DEPENDS_ON", "SPDXRef-Package-core", None),
            ("SPDXRef-Package-app", "DEPENDS_ON", "SPDXRef-Package-priv", "Requires.private")]:
    if rel not in rels:
        problems.append("spdx2: no relationship %s" % (rel,))

graph = json.load(open(work + "/spdx-3.0.json"))["@graph"]
by_id = {n.get("spdxId"): n for n in graph}
pkgs = [n for n in graph if n["type"] == "software_Package"]
expect("spdx3 supplier", [by_id[p["suppliedBy"]]["type"] + ":" + by_id[p["suppliedBy"]]["name"] for p in pkgs[:2]],
       ["Organization:Example Org", "Person:A Person (a@example.org)"])
licences = {}
for n in graph:
    if n["type"] == "Relationship" and n["relationshipType"] == "hasDeclaredLicense":
        to = n["to"][0]
        licences[by_id[n["from"]]["name"]] = by_id[to]["simplelicensing_licenseExpression"] if to in by_id else to
expect("spdx3 licences", licences, {"app": "MIT OR LicenseRef-App-Extra", "core": "expandedlicensing_NoAssertionLicense",
                                    "priv": "expandedlicensing_NoAssertionLicense"})
files = [n for n in graph if n["type"] == "software_File"]
expect("spdx3 file", [(f["name"], f["verifiedUsing"]) for f in files],
       [(tree + "/lib/libapp.so", [{"type": "Hash", "algorithm": "sha256", "hashValue": abc}])])
expect("spdx3 download", pkgs[0]["software_downloadLocation"], "git+https://example.org/app.git")
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
PY

# The unique names: random without SOURCE_DATE_EPOCH, the same with it,
# and another for other content.
unique() { "$python" -c 'import json,sys; d=json.load(sys.stdin); print(d.get("documentNamespace") or d.get("serialNumber"))'; }
for format in cyclonedx-1.6 spdx-2.3; do
  a="$("$inspect" sbom --format="$format" app | unique)"
  b="$("$inspect" sbom --format="$format" app | unique)"
  [ "$a" != "$b" ] || fail "$format: the same name twice without SOURCE_DATE_EPOCH: $a"
  c="$(SOURCE_DATE_EPOCH=1 "$inspect" sbom --format="$format" app | unique)"
  d="$(SOURCE_DATE_EPOCH=1 "$inspect" sbom --format="$format" app | unique)"
  e="$(SOURCE_DATE_EPOCH=2 "$inspect" sbom --format="$format" app | unique)"
  [ "$c" = "$d" ] && [ "$c" != "$e" ] || fail "$format: names with SOURCE_DATE_EPOCH: $c $d $e"
done
# The default format is CycloneDX.
grep -q '"bomFormat": "CycloneDX"' <<<"$("$inspect" sbom app)" || fail "the default format"

# Errors: lodex's status and messages, and no document; a bad command line.
status=0
"$inspect" sbom app nosuch >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] && [ ! -s "$work/out" ] || fail "a failed question: status $status, $(head -c 80 "$work/out")"
[ "$(cat "$work/err")" = "$("$lodex" --cflags --libs app nosuch 2>&1 >/dev/null)" ] || fail "messages: $(cat "$work/err")"
for args in "sbom --format=spdx-2.2 app" "sbom --format= app" "sbom" "json --format=spdx-2.3 app"; do
  status=0
  # shellcheck disable=SC2086
  "$inspect" $args >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] && grep -q '^lodex-inspect: ' "$work/err" && [ ! -s "$work/out" ] ||
    fail "'lodex-inspect $args': status $status, $(cat "$work/err")"
done
for epoch in x -1 1.5 "" 99999999999999999999; do
  status=0
  SOURCE_DATE_EPOCH="$epoch" "$inspect" sbom app >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] && grep -q SOURCE_DATE_EPOCH "$work/err" && [ ! -s "$work/out" ] ||
    fail "SOURCE_DATE_EPOCH='$epoch': status $status"
done
# A library file that cannot be read is left out, and said so.
if [ "$(id -u)" -ne 0 ]; then
  chmod 000 "$tree/lib/libapp.so"
  "$inspect" sbom app >"$work/out" 2>"$work/err" || fail "an unreadable library file: status $?"
  grep -q "cannot read '$tree/lib/libapp.so'" "$work/err" || fail "an unreadable library file: $(cat "$work/err")"
  chmod 644 "$tree/lib/libapp.so"
fi

[ "$failures" -eq 0 ] && echo "ok: lodex-inspect sbom"
[ "$failures" -eq 0 ]
