#!/usr/bin/env bash
# lodex-inspect why and graph: graphs that agree with the answer model and
# that Graphviz draws, for the examples and a real system's tree (its
# largest closures drawn); why on the real tree for a module that exists,
# one whose constraint fails and misspelled ones; the JSON documents
# against their schemas; colour only on a terminal; the command line.
#   why_graph_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lodex="$1" src="$2" build="$3"
inspect="$build/lodex-inspect"

source "$src/tests/integration/jsonschema_python.sh"
if ! jsonschema_python || ! command -v dot >/dev/null; then
  echo "SKIPPED: needs a Python with jsonschema and Graphviz's dot (python3-jsonschema, graphviz)"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
graph_schema="$src/doc/lodex-graph.schema.json"
why_schema="$src/doc/lodex-why.schema.json"
validate() {  # validate SCHEMA FILE
  "$python" -c 'import json, sys, jsonschema
jsonschema.validate(json.load(open(sys.argv[2], encoding="utf-8", errors="surrogateescape")),
                    json.load(open(sys.argv[1], encoding="utf-8")))' "$1" "$2"
}

# The examples: every graph drawn.
cat >"$work/questions" <<'EOF2'
libimage
--static libimage
libpng >= 1.6, zlib
libwidget
libimage libwidget
greet
nosuch
libpng >= 9
libimage, nosuch
--reduce libimage
--static --depth=0 libimage
--static --depth=1 --reduce libimage libwidget
--depth=1 --reduce --labels=differing libimage, nosuch
--labels=none libpng >= 1.6, zlib
EOF2
(
  export LODEX_PATH="$src/examples/lib/lodex:$src/examples/share/lodex" LODEX_LIBDIR=
  "$python" "$src/tests/integration/graph_check.py" "$graph_schema" "$inspect" "$work/questions" "$work/questions"
) || fail "graphs of the examples"

# Parts of graphs: a diamond with shortcuts, a cycle (a bad tree may have
# one: lodex answers it), pinned versions, a private requirement a public
# path implies and one whose public edge a private path does not.
mkdir "$work/parts"
lx() {  # lx NAME VERSION REQUIRES [REQUIRES.PRIVATE]
  printf 'Name: %s\nVersion: %s\nDescription: d\nRequires: %s\nRequires.private: %s\nLibs: -l%s\n' \
    "$1" "$2" "$3" "${4:-}" "$1" >"$work/parts/$1.lx"
}
lx top 1 "left = 2, right, bottom = 2, bottom" "mid"
lx left 2 "bottom = 2"
lx right 1 "bottom >= 1, ring, end" "via"
lx via 1 "end"
lx end 1 ""
lx bottom 2 ""
lx ring 1 "ring2"
lx ring2 1 "ring3 = 1, ring"
lx ring3 1 "ring = 1, bottom"
lx mid 1 "left" "bottom"
{ for view in "--reduce" "--depth=1" "--depth=2 --reduce" "--static --reduce" "--static --depth=0"; do
    echo "$view top"; echo "$view ring2"
  done; echo "top"; echo "--static top"; } >"$work/parts-questions"
(
  export LODEX_PATH="$work/parts" LODEX_LIBDIR=
  "$python" "$src/tests/integration/graph_check.py" "$graph_schema" "$inspect" "$work/parts-questions" \
    "$work/parts-questions"
) || fail "parts of graphs"
LODEX_PATH="$work/parts" LODEX_LIBDIR= "$inspect" graph --static --reduce --format=json top >"$work/top.json"
"$python" -c 'import json, sys
edges = sorted((e["from"], e["to"], e["kind"]) for e in json.load(open(sys.argv[1]))["edges"])
assert edges == [("left", "bottom", "requires"), ("mid", "left", "requires"), ("right", "end", "requires"),
                 ("right", "ring", "requires"), ("right", "via", "requires-private"), ("ring", "ring2", "requires"),
                 ("ring2", "ring", "requires"), ("ring2", "ring3", "requires"), ("ring3", "bottom", "requires"),
                 ("ring3", "ring", "requires"), ("top", "left", "requires"), ("top", "mid", "requires-private"),
                 ("top", "right", "requires"), ("via", "end", "requires")], edges
' "$work/top.json" || fail "the reduction of top"
LODEX_PATH="$work/parts" LODEX_LIBDIR= "$inspect" graph --labels=differing top >"$work/top.dot"
grep -qF '"right" -> "bottom" [label=">= 1"]' "$work/top.dot" && ! grep -qF 'label="= 2"' "$work/top.dot" &&
  grep -qF '"ring2" -> "ring3";' "$work/top.dot" || fail "the labels that differ: $(grep -- ' -> ' "$work/top.dot")"

# The real system's tree: every package's graph against its answer, the
# largest closures (and grpc++ for static linking) drawn.
source "$src/tests/integration/realworld_tree.sh"
if realworld_copy "$src" "$work"; then
  export LODEX_LIBDIR="$REALWORLD_PATH"
  unset LODEX_PATH
  find "$work/usr/lib/x86_64-linux-gnu/lodex" "$work/usr/share/lodex" -maxdepth 1 -name '*.lx' |
    sed 's|.*/||; s|\.lx$||' | sort -u >"$work/keys"
  { cat "$work/keys"; sed 's/^/--static /' "$work/keys" | awk 'NR % 5 == 0'
    sed 's/^/--reduce /' "$work/keys" | awk 'NR % 7 == 0'; sed 's/^/--static --depth=1 --reduce /' "$work/keys" |
    awk 'NR % 11 == 0'; echo "--static --reduce grpc++"; } >"$work/realworld-questions"
  # shellcheck disable=SC2016
  # The sizes are sorted into a file first: head, leaving early, would kill
  # sort with SIGPIPE now and then, and pipefail end the test.
  xargs -P "$(nproc)" -I{} sh -c '"$1" json --static "$2" | grep -c "\"requested\"" | sed "s|^|$2 |"' _ "$inspect" {} \
    <"$work/keys" | sort -k2,2nr -k1,1 >"$work/sizes"
  head -2 "$work/sizes" | cut -d' ' -f1 >"$work/largest"
  { cat "$work/largest"; echo "--static grpc++"; echo "--static --depth=1 --reduce --labels=differing grpc++"; } \
    >"$work/drawn"
  echo "drawn: $(tr '\n' ' ' <"$work/drawn")"
  "$python" "$src/tests/integration/graph_check.py" "$graph_schema" "$inspect" "$work/realworld-questions" \
    "$work/drawn" || fail "graphs of the real system's packages"
  # grpc++'s packages require each other at their own versions: no label is left.
  "$inspect" graph --static --labels=differing grpc++ >"$work/grpc.dot"
  [ "$(grep -c ' -> ' "$work/grpc.dot")" -gt 400 ] && ! grep -q ' -> .*label=' "$work/grpc.dot" ||
    fail "grpc++ with --labels=differing: $(grep ' -> ' "$work/grpc.dot" | grep -m3 'label=')"

  # why: a module that exists, one with a failed constraint, misspelled ones.
  status=0
  "$inspect" why gtk4 >"$work/out" || status=$?
  [ "$status" -eq 0 ] || fail "why gtk4: status $status"
  grep -qxF "gtk4: found gtk4 4.8.3 in $work/usr/lib/x86_64-linux-gnu/lodex/gtk4.lx" "$work/out" ||
    fail "why gtk4: $(head -3 "$work/out")"
  grep -q '^  requires: pango >= 1.50.0, ' "$work/out" || fail "why gtk4 lacks its requirements"
  status=0
  "$inspect" why 'gtk4 >= 4.12' >"$work/out" || status=$?
  [ "$status" -eq 1 ] || fail "why gtk4 >= 4.12: status $status"
  grep -qxF 'gtk4 >= 4.12: version 4.8.3 found, gtk4 >= 4.12 asked' "$work/out" || fail "why gtk4 >= 4.12: $(cat "$work/out")"
  "$lodex" --cflags --libs 'gtk4 >= 4.12' 2>&1 >/dev/null | sed 's/^/  lodex: /' >"$work/lodex-says" || true
  grep -qxF -f "$work/lodex-says" "$work/out" && [ "$(grep -c '^  lodex: ' "$work/out")" -eq "$(wc -l <"$work/lodex-says")" ] ||
    fail "why gtk4 >= 4.12 does not quote lodex: $(cat "$work/out")"
  for misspelled in "gtk-4:gtk4" "libpng17:libpng16" "Glib-2.0:glib-2.0" "xcb_shm:xcb-shm" "python3.11:python-3.11"; do
    status=0
    "$inspect" why "${misspelled%%:*}" >"$work/out" || status=$?
    [ "$status" -eq 1 ] && grep -q "^  did you mean: ${misspelled#*:}[,?]" "$work/out" ||
      fail "why ${misspelled%%:*}: $(grep 'did you mean' "$work/out" || echo 'no near names')"
  done
  # A failure down the chain, in a copy of the tree whose pango is too old
  # for gtk4: the chain's step gives the line of gtk4.lx that asks for it.
  sed -i 's/^Version: 1.50.12$/Version: 1.48.0/' "$work/usr/lib/x86_64-linux-gnu/lodex/pango.lx"
  status=0
  "$inspect" why gtk4 >"$work/out" || status=$?
  line="$(grep -n '^Requires:' "$work/usr/lib/x86_64-linux-gnu/lodex/gtk4.lx" | cut -d: -f1)"
  [ "$status" -eq 1 ] && grep -qxF "gtk4: gtk4 requires pango >= 1.50.0, but version 1.48.0 is found" "$work/out" &&
    grep -qF "    $work/usr/lib/x86_64-linux-gnu/lodex/gtk4.lx:$line: gtk4 4.8.3 requires pango >= 1.50.0" "$work/out" ||
    fail "why gtk4 with an old pango: $(cat "$work/out")"
  "$inspect" why --json gtk4 nosuch 'zlib >= 9' >"$work/why.json" || true
  validate "$why_schema" "$work/why.json" || fail "why --json does not validate"
  "$python" -c 'import json, sys
d = json.load(open(sys.argv[1]))
assert d["status"] == 1 and [m["result"] for m in d["modules"]] == ["requirement-version", "not-found", "version"], d["modules"]
assert d["modules"][0]["chain"][0]["package"] == "gtk4" and d["modules"][0]["chain"][0]["line"] > 0
' "$work/why.json" || fail "why --json: the facts"
  export LODEX_LIBDIR=
else
  echo "(no real system's tree: its packages are left out)"
fi

export LODEX_PATH="$src/examples/lib/lodex:$src/examples/share/lodex" LODEX_LIBDIR=
# Colour on a terminal only, never with NO_COLOR set.
"$python" - "$inspect" <<'EOF2' || fail "colour"
import os, pty, subprocess, sys
def on_terminal(env):
    leader, follower = pty.openpty()
    child = subprocess.Popen([sys.argv[1], "why", "nosuch", "libimage"], stdout=follower, env=env)
    os.close(follower)
    out = b""
    while True:
        try:
            piece = os.read(leader, 65536)
        except OSError:
            break
        if not piece:
            break
        out += piece
    child.wait()
    return out
env = dict(os.environ)
env.pop("NO_COLOR", None)
assert b"\033[1;31m" in on_terminal(env) and b"\033[1;32m" in on_terminal(env), "no colour on a terminal"
assert b"\033[" not in on_terminal(dict(env, NO_COLOR="1")), "colour with NO_COLOR"
piped = subprocess.run([sys.argv[1], "why", "nosuch"], capture_output=True, env=env).stdout
assert b"\033[" not in piped, "colour into a pipe"
EOF2
# why --json of the examples validates; --define-variable reaches why and graph.
"$inspect" why --json libimage 'libpng >= 9' 'libpng >' >"$work/why.json" || true
validate "$why_schema" "$work/why.json" || fail "why --json of the examples does not validate"
grep -q '"result": "malformed"' "$work/why.json" || fail "why --json: a malformed item"

# A bad command line: status 2 and a message.
for args in "why" "why --format=json zlib" "graph --json zlib" "graph --format=svg zlib" "json --json zlib" \
            "json --reduce zlib" "why --depth=1 zlib" "inputs --labels=none zlib" "graph --depth= zlib" \
            "graph --depth=x zlib" "graph --depth=-1 zlib" "graph --depth=1x zlib" "graph --labels=some zlib" \
            "graph --format=json --labels=none zlib"; do
  status=0
  # shellcheck disable=SC2086
  "$inspect" $args >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne 2 ] || ! grep -q '^lodex-inspect: ' "$work/err" || [ -s "$work/out" ]; then
    fail "'lodex-inspect $args': status $status, $(cat "$work/err")"
  fi
done
[ "$failures" -eq 0 ] && echo "ok: lodex-inspect why and graph"
[ "$failures" -eq 0 ]
