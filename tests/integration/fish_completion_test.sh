#!/usr/bin/env bash
# The fish completion of misc/lodex.fish, in a real fish: loaded by name
# from fish_complete_path as fish loads it from its vendor directory, each
# line completed with `complete -C`.
#   fish_completion_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
# shellcheck source=completion_fixture.sh
source "$2/tests/integration/completion_fixture.sh"
completion_fixture fish "$1"

# The lines both shells complete alike, then the values of --variable= and
# --labels=, which fish shows with the option.
expected="$common_completions
$(cat <<'OUT'
== lodex libfoo --variable=
--variable=libdir | get the value of variable named NAME
--variable=prefix | get the value of variable named NAME
== lodex other --variable=p
--variable=prefix | get the value of variable named NAME
== lodex --variable=
== lodex --exact-version=
== lodex-inspect graph --labels=
--labels=all | the constraints drawn: all (the default), none or differing
--labels=differing | the constraints drawn: all (the default), none or differing
--labels=none | the constraints drawn: all (the default), none or differing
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
