#!/usr/bin/env bash
# Draws the pictures of doc/graphs from a real system's package files:
# lodex-inspect graph prints the DOT text, Graphviz's dot draws it.
#   scripts/doc-graphs.sh [BUILD-DIR]     (a build with lodex-inspect; default build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
inspect="$build/lodex-inspect"
[ -x "$inspect" ] || { echo "no $inspect: build lodex first" >&2; exit 1; }
command -v dot >/dev/null || { echo "needs Graphviz's dot (Debian: graphviz)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/tests/integration/realworld_tree.sh"
realworld_copy "$root" "$work" || { echo "no real system's tree (LODEX_REALWORLD)" >&2; exit 1; }
export LODEX_LIBDIR="$REALWORLD_PATH"
unset LODEX_PATH
mkdir -p "$root/doc/graphs"
"$inspect" graph gtk4 | dot -Tsvg >"$root/doc/graphs/gtk4.svg"
# grpc++'s closure (108 packages, 502 edges) is readable only in part: its
# packages one requirement away, without the edges longer paths imply, and
# without the constraints that only repeat a version (abseil's "= 20220623").
"$inspect" graph --static --depth=1 --reduce --labels=differing grpc++ | dot -Tsvg >"$root/doc/graphs/grpc++-static.svg"
echo "drawn: doc/graphs/gtk4.svg doc/graphs/grpc++-static.svg"
