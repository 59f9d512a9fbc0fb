#!/usr/bin/env bash
# The fish completion of misc/lodex.fish, in a real fish: loaded by name
# from fish_complete_path as fish loads it from its vendor directory, each
# line completed with `complete -C`.
#   fish_completion_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
if ! command -v fish >/dev/null; then
  echo "SKIPPED: fish is not installed"
  exit 77
fi
lodex="$(realpath "$1")"
work="$(mktemp -d /tmp/lodex-fish-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/packages" "$work/bin" "$work/home"
for name in libfoo libfoobar other; do
  printf 'Name: %s\nVersion: 1\nDescription: about %s\nprefix=/p\nlibdir=/l\n' "$name" "$name" \
    >"$work/packages/$name.lx"
done
ln -s "$lodex" "$work/bin/lodex"
export LODEX_PATH="$work/packages" LODEX_LIBDIR= PATH="$work/bin:$PATH" HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home" XDG_DATA_HOME="$work/home"

expected="$(cat <<'OUT'
== lodex --cfl
--cflags | output all pre-processor and compiler flags
--cflags-only-I | output -I flags
--cflags-only-other | output cflags not covered by the cflags-only-I option
== lodex --var
--variable | get the value of variable named NAME
== lodex --atleast
--atleast-lodex-version | require given version of lodex
--atleast-version | return 0 if the module is at least version VERSION
== lodex --libs libf
libfoo | libfoo - about libfoo
libfoobar | libfoobar - about libfoobar
== lodex --cflags 
libfoo | libfoo - about libfoo
libfoobar | libfoobar - about libfoobar
other | other - about other
== lodex libfoo --variable=
--variable=libdir | get the value of variable named NAME
--variable=prefix | get the value of variable named NAME
== lodex other --variable=p
--variable=prefix | get the value of variable named NAME
== lodex --variable=
== lodex --exact-version=
OUT
)"
actual=""
while IFS= read -r line; do
  actual+="== $line"$'\n'
  actual+="$(fish --no-config -c 'set -p fish_complete_path $argv[1]; complete -C $argv[2]' "$2/misc" "$line" |
    sed 's/\t/ | /' | sort)"
  [[ $actual == *$'\n' ]] || actual+=$'\n'
done < <(grep '^== ' <<<"$expected" | sed 's/^== //')
actual="${actual%$'\n'}"
if [ "$actual" = "$expected" ]; then
  echo "$actual"
  echo "ok: every line completes as expected"
else
  echo "FAIL: completions differ (expected, actual):"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
