#!/usr/bin/env bash
# The zsh completion of misc/_lodex, in a real zsh: compinit loads it from
# fpath, and each line is completed with complete-word in a zsh on a
# pseudo-terminal. The matches (and their descriptions) are recorded by a
# compadd that adds nothing.
#   zsh_completion_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
# shellcheck source=completion_fixture.sh
source "$2/tests/integration/completion_fixture.sh"
completion_fixture zsh "$1"

cat >"$work/drive.zsh" <<'ZSH'
# drive.zsh MISC-DIR OUT: completes each line read from standard input and
# prints "== LINE" and the matches, "MATCH | DESCRIPTION" where there is one.
zmodload zsh/zpty
misc=$1 out=$2
zpty z zsh -f -i
zpty -w z "stty columns 400; PS1=''; fpath=($misc \$fpath); autoload -U compinit; compinit -u -D"
zpty -w z 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a __lx_hits __lx_dopt __lx_descr; local __lx_i
  builtin compadd -A __lx_hits "$@"
  zparseopts -E -a __lx_dopt d:
  (( $#__lx_dopt )) && __lx_descr=("${(@P)__lx_dopt[2]}")
  for (( __lx_i = 1; __lx_i <= $#__lx_hits; __lx_i++ )); do
    print -r -- "$__lx_hits[__lx_i]${__lx_descr[__lx_i]:+ | ${__lx_descr[__lx_i]#* -- }}"
  done >>'$out'; }'
zpty -w z 'lodex_done() { zle complete-word; print -r -- @@done >>'$out'; zle kill-whole-line }
zle -N lodex_done; bindkey "^T" lodex_done'
while IFS= read -r line; do
  : >$out
  zpty -w -n z "$line"$'\x14'
  for i in {1..600}; do grep -q '^@@done' $out 2>/dev/null && break; sleep 0.05; done
  grep -q '^@@done' $out || print -r -- "(no answer)" >>$out
  print -r -- "== $line"; grep -v '^@@done' $out | sort -u
done
zpty -d z
ZSH

# The lines both shells complete alike, then the values of --variable= and
# --labels=, which fish shows with the option.
expected="$common_completions
$(cat <<'OUT'
== lodex libfoo --variable=
libdir
prefix
== lodex other --variable=p
prefix
== lodex --variable=
== lodex --exact-version=
== lodex-inspect graph --labels=
all
differing
none
OUT
)"
actual="$(grep '^== ' <<<"$expected" | sed 's/^== //' | zsh -f "$work/drive.zsh" "$2/misc" "$work/out")"
compare_completions "$expected" "$actual"
