#!/usr/bin/env bash
# The fish completion of misc/lodex.fish, in a real fish: loaded by name
# from fish_complete_path as fish loads it from its vendor directory, each
# line completed with `complete -C`.
#   fish_completion_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
# shellcheck source=completion_fixture.sh
source "$2/tests/integration/completion_fixture.sh"
completion_fixture fish "$1"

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
compare_completions "$expected" "$actual"
