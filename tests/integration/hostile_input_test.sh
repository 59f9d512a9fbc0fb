#!/usr/bin/env bash
# The programs against hostile files: variables that double on every line,
# profiles that are FIFOs, devices or links that lead nowhere, memory that
# runs out, profiles anyone may write; and what TRIPLET-lodex-inspect
# records of LODEX_TARGET.
#   hostile_input_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lodex="$1"
lint="$3/lodex-lint"
inspect="$3/lodex-inspect"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A sanitizer's runtime needs far more address space than the limits here.
sanitized=0
# (lodex is a front end with no library; the program it runs tells.)
# (Its whole list is read before it is searched: under pipefail, grep -q
# leaving early could end ldd by SIGPIPE and fail the test.)
case "$(ldd "$3/lodex-program")" in *libasan*) sanitized=1 ;; esac

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
# check LABEL STATUS EXPECTED-STDERR COMMAND...: the status and the whole of
# standard error; a run that does not end within 20 seconds fails. With
# limit set, under that address-space limit (in KiB) where the build allows
# one.
check() {
  local label="$1" status="$2" expected="$3" got=0
  shift 3
  (
    if [ -n "${limit:-}" ] && [ "$sanitized" = 0 ]; then ulimit -v "$limit"; fi
    exec timeout 20 "$@"
  ) >"$work/out" 2>"$work/err" || got=$?
  if [ "$got" != "$status" ] || [ "$(cat "$work/err")" != "$expected" ]; then
    fail "$label: status $got (expected $status), stderr:"; cat "$work/err"
  else
    ok "$label"
  fi
}

# Forty lines, each variable twice the one before: 4 GiB by the last.
mkdir "$work/lx" "$work/targets"
{
  echo 'a0=xxxxxxxx'
  for i in $(seq 1 39); do echo "a$i=\${a$((i - 1))}\${a$((i - 1))}"; done
} >"$work/doubling"
{ cat "$work/doubling"; printf 'Name: bomb\nVersion: 1\nDescription: d\nCflags: ${a39}\n'; } >"$work/lx/bomb.lx"
{ echo "Path: $work/lx"; cat "$work/doubling"; echo 'Define: big=${a39}'; } >"$work/targets/bomb.lxtarget"
printf 'Name: p\nVersion: 1\nDescription: d\nCflags: -DP\n' >"$work/lx/p.lx"

export LODEX_PATH="$work/lx" LODEX_TARGET_PATH="$work/targets"
# A modest limit: the 4 GiB the last line would need are never asked for.
limit=1000000
beyond="Variable 'a16' not expanded in '$work/lx/bomb.lx': the file's variables would expand to more than 1048576 bytes"
check "doubling variables in a package file" 1 "$beyond" "$lodex" --cflags bomb
check "doubling variables, through json" 1 "" "$inspect" json bomb
grep -qF "\"messages\": \"${beyond}\\n\"" "$work/out" && ok "json says why" || fail "json: $(cat "$work/out")"
check "doubling variables, through why" 1 "" "$inspect" why bomb
grep -qF "lodex: $beyond" "$work/out" && ok "why says why" || fail "why: $(cat "$work/out")"
check "doubling variables, through lodex-lint" 1 "" "$lint" "$work/lx/bomb.lx"
[ "$(cat "$work/out")" = "$work/lx/bomb.lx:18: error: the variable 'a16' is not expanded in the variable 'a17': the file's variables would expand to more than 1048576 bytes, and lodex refuses the file" ] &&
  ok "lodex-lint says why" || fail "lodex-lint: $(cat "$work/out")"
check "doubling variables in a profile" 1 \
  "$work/targets/bomb.lxtarget:19: the variable 'a16' is not expanded: the profile's variables would expand to more than 1048576 bytes" \
  env LODEX_TARGET=bomb "$lodex" --cflags p

unset limit

# Profiles that are not regular files are passed over, as package files
# are: the search goes on to the next directory.
mkdir "$work/first" "$work/later"
printf 'Path: %s\nDefine: where=later\n' "$work/lx" >"$work/later/board.lxtarget"
for kind in fifo device dangling; do
  rm -f "$work/first/board.lxtarget"
  case "$kind" in
    fifo) mkfifo "$work/first/board.lxtarget" ;;
    device) ln -s /dev/zero "$work/first/board.lxtarget" ;;
    dangling) ln -s nowhere.lxtarget "$work/first/board.lxtarget" ;;
  esac
  export LODEX_TARGET=board LODEX_TARGET_PATH="$work/first:$work/later"
  check "a profile that is a $kind: lodex" 0 "" "$lodex" --variable=where p
  [ "$(cat "$work/out")" = later ] && ok "the later profile answers" || fail "$kind: $(cat "$work/out")"
  check "a profile that is a $kind: lodex-inspect" 0 "" "$inspect" json p
  check "a profile that is a $kind: lodex-lint --search-path" 0 "" "$lint" --search-path "$work/lx/p.lx"
  got=0
  LODEX_TARGET_PATH="$work/first" timeout 20 "$lodex" --cflags p 2>"$work/err" || got=$?
  [ "$got" = 1 ] && [[ "$(cat "$work/err")" == "Unknown target 'board': there is no board.lxtarget in $work/first or "* ]] &&
    ok "only a profile that is a $kind: the target is unknown" || fail "only a $kind: status $got: $(cat "$work/err")"
done
unset LODEX_TARGET

# A profile anyone may write, or one in a directory anyone may write.
export LODEX_TARGET_PATH="$work/later"
chmod 0755 "$work/later"
chmod 0644 "$work/later/board.lxtarget"
debug_lines() { env LODEX_TARGET=board "$lodex" --debug --exists p 2>&1 | grep writable || true; }
[ -z "$(debug_lines)" ] && ok "a profile only its owner writes: no --debug line" || fail "--debug: $(debug_lines)"
chmod 0666 "$work/later/board.lxtarget"
[ "$(debug_lines)" = "Target 'board': the profile is writable by every user: anyone can change the answers for its target" ] &&
  ok "a profile anyone may write: lodex --debug" || fail "--debug: $(debug_lines)"
check "a profile anyone may write: lodex-lint" 0 "" "$lint" "$work/later/board.lxtarget"
[ "$(cat "$work/out")" = "$work/later/board.lxtarget:1: warning: the profile is writable by every user: anyone can change the answers for its target" ] &&
  ok "lodex-lint warns" || fail "lodex-lint: $(cat "$work/out")"
chmod 0644 "$work/later/board.lxtarget"
chmod 0777 "$work/later"
"$lint" "$work/later/board.lxtarget" >"$work/out" || true
[ "$(cat "$work/out")" = "$work/later/board.lxtarget:1: warning: the profile's directory '$work/later' is writable by every user: anyone can put another profile in its place" ] &&
  ok "lodex-lint warns of the directory" || fail "lodex-lint: $(cat "$work/out")"
chmod 0755 "$work/later"

# TRIPLET-lodex-inspect answers for the target only while LODEX_TARGET
# names none: its inputs say that it read LODEX_TARGET.
ln -s "$(cd "$(dirname "$inspect")" && pwd)/lodex-inspect" "$work/board-lodex-inspect"
env -u LODEX_TARGET "$work/board-lodex-inspect" inputs p >"$work/out"
grep -qx "$(printf 'env\tLODEX_TARGET')" "$work/out" && ok "TRIPLET-lodex-inspect records LODEX_TARGET" ||
  fail "TRIPLET-lodex-inspect inputs: $(cat "$work/out")"
grep -qx "$(printf 'file\t%s' "$work/later/board.lxtarget")" "$work/out" && ok "and the profile it read" ||
  fail "TRIPLET-lodex-inspect inputs: $(cat "$work/out")"
unset LODEX_TARGET_PATH

# Memory that runs out: every program says so as lodex does, with status 1,
# never a signal. A package file with a 50 MB line needs a few hundred MB.
if [ "$sanitized" = 0 ]; then
  awk 'BEGIN { printf "Name: big\nVersion: 1\nDescription: d\nCflags:"; for (i = 0; i < 4000000; i++) printf " -DWORD_%d", i; print "" }' \
    >"$work/lx/big.lx"
  for program in lodex lint why graph json inputs; do
    out_of_memory=0
    for limit in 100000 200000 400000 800000; do
      got=0
      case "$program" in
        lodex) (ulimit -v "$limit" && exec "$lodex" --cflags big) >"$work/out" 2>"$work/err" || got=$? ;;
        lint) (ulimit -v "$limit" && exec "$lint" "$work/lx/big.lx") >"$work/out" 2>"$work/err" || got=$? ;;
        *) (ulimit -v "$limit" && exec "$inspect" "$program" big) >"$work/out" 2>"$work/err" || got=$? ;;
      esac
      if [ "$got" -gt 1 ]; then
        fail "$program in $limit KiB: status $got: $(head -c 300 "$work/err")"
      elif [ "$got" = 1 ]; then
        # why and json tell of a question lodex could not answer on standard
        # output.
        if grep -q "Out of memory" "$work/err" "$work/out"; then
          out_of_memory=$((out_of_memory + 1))
        else
          fail "$program in $limit KiB: status 1 without Out of memory: $(head -c 300 "$work/err")"
        fi
      fi
    done
    [ "$out_of_memory" -gt 0 ] && ok "$program: Out of memory at $out_of_memory limits" ||
      fail "$program never ran out of memory"
  done
fi

[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
