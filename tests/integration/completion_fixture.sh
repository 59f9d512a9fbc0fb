# Sourced by the zsh and fish completion tests.
#   completion_fixture SHELL LODEX: a work directory ($work, removed on exit)
#     with three packages on the search path, lodex and lodex-inspect (from
#     LODEX's directory) on the PATH and a home of its own for the shell.
#   $common_completions: lines and their completions ("== LINE", then
#     "MATCH | DESCRIPTION"), alike in both shells.
#   compare_completions EXPECTED ACTUAL: prints the result; fails on a
#     difference.
completion_fixture() {
  local shell="$1" lodex
  if ! command -v "$shell" >/dev/null; then
    echo "SKIPPED: $shell is not installed"
    exit 77
  fi
  lodex="$(realpath "$2")"
  work="$(mktemp -d "/tmp/lodex-$shell-XXXXXX")"
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" EXIT
  mkdir "$work/packages" "$work/bin" "$work/home"
  for name in libfoo libfoobar other; do
    printf 'Name: %s\nVersion: 1\nDescription: about %s\nprefix=/p\nlibdir=/l\n' "$name" "$name" \
      >"$work/packages/$name.lx"
  done
  ln -s "$lodex" "$work/bin/lodex"
  ln -s "$(dirname "$lodex")/lodex-inspect" "$work/bin/lodex-inspect"
  export LODEX_PATH="$work/packages" LODEX_LIBDIR= PATH="$work/bin:$PATH" HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home" XDG_DATA_HOME="$work/home"
}

common_completions="$(cat <<'OUT'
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
== lodex-inspect js
json | the answer of lodex --cflags --libs as one JSON document
== lodex-inspect inputs --dep
--depfile | write a Make-style depfile
== lodex-inspect json --st
--static | the answer for static linking
== lodex-inspect json libfoob
libfoobar | libfoobar - about libfoobar
== lodex-inspect gr
graph | the requirement graph of the answer in DOT
== lodex-inspect why --js
--json | the facts as JSON
== lodex-inspect graph --form
--format | dot (the default) or json
== lodex-inspect graph --red
--reduce | leave out the edges that longer paths imply
== lodex-inspect why libfoob
libfoobar | libfoobar - about libfoobar
== lodex-inspect ca
cache | the answer cache of lodex (LODEX_CACHE_DIR)
== lodex-inspect cache 
clear | remove every record
stats | what the cache holds: its directory, records, bytes and limit
== lodex-inspect cache st
stats | what the cache holds: its directory, records, bytes and limit
OUT
)"

compare_completions() {
  if [ "$2" = "$1" ]; then
    echo "$2"
    echo "ok: every line completes as expected"
  else
    echo "FAIL: completions differ (expected, actual):"
    diff <(echo "$1") <(echo "$2") || true
    return 1
  fi
}
