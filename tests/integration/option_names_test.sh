#!/usr/bin/env bash
# Every option of the programs' tables, as their --help lists it, is named in
# the bash, zsh and fish completions, the README and the program's man page,
# and every option those name is in a table: a renamed or added option cannot
# be forgotten in one of them.
#   option_names_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
src="$2" build="$3"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The long options a program's --help lists (GLib's help output, made from
# the option table), without --help itself. lodex-lint's usage line names
# its options in brackets.
options_of() {
  local help
  help="$("$build/$1" --help 2>&1)" || true
  if [ "$1" = lodex-lint ]; then
    grep -oE '\[--[a-z-]+(=[A-Z]+)?\]' <<<"$help" | tr -d '[]' | sed 's/=.*//' | sort -u
  else
    grep -oE '^  +--[a-zA-Z-]+' <<<"$help" | sed 's/^ *//' | grep -vx -- '--help' | sort -u
  fi
}

# The text of a file with roff's escaped hyphens as plain ones.
plain() { sed 's/\\-/-/g; s/\\(em/-/g' "$1"; }

# The options a file names: words starting with two hyphens (a completion
# may list them without their "--", written as fish does: -l NAME).
named_in() {
  local file="$1"
  case "$file" in
    *.fish) { plain "$file" | grep -oE -- '-l +[a-zA-Z][a-zA-Z-]*' | sed -E 's/-l +/--/';
              plain "$file" | grep -oE -- '--[a-zA-Z][a-zA-Z-]*'; } | sort -u ;;
    *) plain "$file" | grep -oE -- '--[a-zA-Z][a-zA-Z-]*' | sort -u ;;
  esac
}

check() {  # check PROGRAM FILE...: each option of PROGRAM is named in each FILE
  local program="$1"; shift
  local options file option before="$failures"
  options="$(options_of "$program")"
  [ -n "$options" ] || { fail "$program --help lists no options"; return; }
  for file in "$@"; do
    local names
    names="$(named_in "$src/$file")"
    for option in $options; do
      grep -qx -- "$option" <<<"$names" || fail "$program's $option is not named in $file"
    done
  done
  [ "$failures" -ne "$before" ] || echo "ok: $program: $(wc -w <<<"$options") options in $*"
}

check lodex misc/lodex-completion.bash misc/_lodex misc/lodex.fish README.md doc/lodex.1.in
check lodex-inspect misc/lodex-inspect-completion.bash misc/_lodex-inspect misc/lodex-inspect.fish README.md \
  doc/lodex-inspect.1.in
check lodex-lint README.md doc/lodex-lint.1.in

# The other way: a completion offers only options a table has. What each
# offers: bash's option lists (the strings assigned to *options), zsh's
# specs ('--name[...]'), fish's complete lines (-l name).
offered() {
  case "$1" in
    *.bash) awk '/options\+?="/ { open = 1 } open { print } open && /"[^"]*$/ && !/options\+?="[^"]*$/ { open = 0 }
                 open && /options\+?="[^"]*"/ { open = 0 }' "$1" | grep -oE -- '--[a-zA-Z][a-zA-Z-]*' ;;
    *.fish) grep -E '^complete ' "$1" | sed -E "s/-d '[^']*'//g" | grep -oE -- ' -l +[a-zA-Z][a-zA-Z-]*' |
              sed -E 's/ -l +/--/' ;;
    *) grep -oE -- "--[a-zA-Z][a-zA-Z-]*=?\[" "$1" | tr -d '=[' ;;
  esac | sort -u
}
for pair in "lodex misc/lodex-completion.bash misc/_lodex misc/lodex.fish" \
            "lodex-inspect misc/lodex-inspect-completion.bash misc/_lodex-inspect misc/lodex-inspect.fish"; do
  set -- $pair
  program="$1"; shift
  known="$(options_of "$program"; echo --help)"
  for file in "$@"; do
    count=0
    for option in $(offered "$src/$file"); do
      count=$((count + 1))
      grep -qx -- "$option" <<<"$known" || fail "$file offers $option, which $program does not have"
    done
    [ "$count" -gt 0 ] || fail "no options found offered in $file"
  done
done

[ "$failures" -eq 0 ]
