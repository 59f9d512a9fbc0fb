#!/usr/bin/env bash
# The program with the answer cache, as a user meets it: a hit prints the
# same bytes in the same order and loads nothing but libc (nothing at all
# where the front end makes its own system calls); a directory that
# may not be used is told under --debug only, and nothing is written there;
# a program named for a target keeps its own record.
#   cache_program_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
lodex="$(realpath "$1")"
work="$(mktemp -d /tmp/lodex-cache-XXXXXX)"
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else
    echo "FAIL: $1"; echo "  expected: $(printf %q "$2")"; echo "  actual:   $(printf %q "$3")"; failures=$((failures + 1))
  fi
}

mkdir -p "$work/pc"
printf 'Name: base\nVersion: 1.0\nDescription: d\nCflags: -I/b\nLibs: -lbase\n' >"$work/pc/base.lx"
printf 'Name: top\nVersion: 2.0\nDescription: d\nRequires: base nosuch\nCflags: -I/t\n' >"$work/pc/top.lx"
# Files that only some credentials may read: another user's, one of them
# readable by its group (only root can give a file away).
mkdir -p "$work/creds"
printf 'Name: grouped\nVersion: 1.0\nDescription: d\n' >"$work/creds/grouped.lx"
printf 'Name: owned\nVersion: 2.0\nDescription: d\n' >"$work/creds/owned.lx"
if [ "$(id -u)" -eq 0 ]; then
  chown 12345:23456 "$work/creds/grouped.lx" "$work/creds/owned.lx"
  chmod 640 "$work/creds/grouped.lx"
  chmod 600 "$work/creds/owned.lx"
fi
export LODEX_PATH="$work/pc" LODEX_LIBDIR=
unset LODEX_DEBUG_SPEW LODEX_LOG
sleep 2.1  # the files must be older than a run by two seconds to be recorded
cache="$work/cache"
both() { "$lodex" "$@" 2>&1; echo "status $?"; }

# Standard error and standard output as they came, and the status, from a
# record as from a run.
plain="$(both --print-errors --cflags base top)"
first="$(LODEX_CACHE_DIR="$cache" both --print-errors --cflags base top)"
records="$(find "$cache" -name '*.lxr' | wc -l)"
check "one record written" 1 "$records"
hit="$(LODEX_CACHE_DIR="$cache" LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" both --print-errors --cflags base top)"
check "a miss prints what lodex prints" "$plain" "$first"
check "a hit prints what lodex prints" "$plain" "$hit"
expected=""
if grep -q 'program interpreter' <<<"$(readelf -l "$lodex")"; then expected="libc.so.6 "; fi
loaded="$({ cat "$work"/ld.* 2>/dev/null || true; } |
  sed -n 's/.*file=\([^ ]*\) .*needed by.*/\1/p;s/.*file=\([^ ]*\) .*dynamically loaded.*/\1/p' | sort -u | tr '\n' ' ')"
check "a hit loads nothing but libc" "$expected" "$loaded"
# A hit whose standard output fails says so as the program does.
to_full_disk() { "$lodex" "$@" 2>&1 >/dev/full; echo "status $?"; }
told="$(to_full_disk --cflags base)"
check "a failed write is told" "Failed to write standard output: No space left on device
status 1" "$told"
check "a failed write on a hit is told as lodex tells it" "$told" "$(LODEX_CACHE_DIR="$cache" to_full_disk --cflags base)"
check "the directory is the user's alone" "700" "$(stat -c %a "$cache")"
check "records are the user's alone" "600" "$(stat -c %a "$cache"/*.lxr)"

# An edit shows at once.
printf 'Name: base\nVersion: 1.1\nDescription: d\nCflags: -I/b2\nLibs: -lbase\n' >"$work/pc/base.lx"
check "an edited file is read again" "$(both --cflags base)" "$(LODEX_CACHE_DIR="$cache" both --cflags base)"

# A directory others may write: the answer as ever, the reason under --debug
# alone, nothing written.
mkdir -m 777 "$work/open"
chmod 777 "$work/open"
check "an open directory is not used" "$(both --modversion base)" "$(LODEX_CACHE_DIR="$work/open" both --modversion base)"
traced="$(LODEX_CACHE_DIR="$work/open" "$lodex" --debug --exists base 2>&1 >/dev/null || true)"
traced="${traced%%$'\n'*}"
check "--debug tells why" "LODEX_CACHE_DIR '$work/open' is not used: it is writable by users other than its owner" "$traced"
check "nothing written there" "" "$(ls -A "$work/open")"

# The program proper is found however the front end is run: by a relative
# name, through a link, or as a lone copy (where the build put it).
expected="$(both --modversion base)"
ln -s "$lodex" "$work/lodex-link"
mkdir "$work/copy"
cp "$lodex" "$work/copy/lodex"
# (each case: what it shows, the directory it is run from, the name)
for case in "run by a relative name|$(dirname "$lodex")|./lodex" \
            "run through a link|$work|$work/lodex-link" \
            "a lone copy runs the build's program|$work|$work/copy/lodex"; do
  IFS='|' read -r label from name <<<"$case"
  check "$label" "$expected" "$(cd "$from" && "$name" --modversion base 2>&1; echo "status $?")"
done
# A program beside it that cannot be run is told; none other runs instead.
mkdir "$work/broken"
cp "$lodex" "$work/broken/lodex"
printf 'not a program\n' >"$work/broken/lodex-program"
chmod 755 "$work/broken/lodex-program"
check "a program beside that cannot be run is told" \
  "lodex: cannot run the program: $work/broken/lodex-program (error 8)
status 1" "$("$work/broken/lodex" --modversion base 2>&1; echo "status $?")"

# A run the system failed (here out of descriptors, at a search directory
# or a package file, as the limit falls) keeps no record: the next run,
# which the system does not fail, gives its own answer. (A sanitizer's own
# checks need descriptors too, and fail first.)
mkdir -p "$work/pc2"
expected="$(LODEX_PATH="$work/pc:$work/pc2" both --cflags top)"
failed=0
for limit in $(seq 3 24); do
  told="$(ulimit -n "$limit"; LODEX_PATH="$work/pc:$work/pc2" LODEX_CACHE_DIR="$work/limit$limit" both --cflags top)"
  case "$told" in *"Too many open files"*) ;; *) continue ;; esac
  failed=$((failed + 1))
  check "a run out of descriptors ($limit) is not kept" "$expected" \
    "$(LODEX_PATH="$work/pc:$work/pc2" LODEX_CACHE_DIR="$work/limit$limit" both --cflags top)"
done
if [ "$failed" -eq 0 ] && ! readelf -d "$(dirname "$lodex")/lodex-program" | grep -q 'NEEDED.*san\.so'; then
  check "some limit made a run fail" "some" "none"
fi

# What a run may read depends on the credentials it runs with, which are
# part of the key: root without the capabilities to read any file, in the
# files' group or not. Each run answers as a run without the cache with the
# same credentials, whatever the record of the run before.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  limited=(setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-all)
  # (each case: what it shows, how it is run, the package asked for)
  for case in "root without the capabilities|${limited[*]} --keep-groups|owned" \
              "root|env|owned" \
              "root without the capabilities again|${limited[*]} --keep-groups|owned" \
              "in the files' group|${limited[*]} --groups=23456|grouped" \
              "in no group|${limited[*]} --clear-groups|grouped" \
              "in the files' group again|${limited[*]} --groups=23456|grouped"; do
    IFS='|' read -r label how name <<<"$case"
    read -ra how <<<"$how"
    check "credentials: $label" "$(LODEX_PATH="$work/creds" "${how[@]}" "$lodex" --modversion "$name" 2>&1; echo $?)" \
      "$(LODEX_PATH="$work/creds" LODEX_CACHE_DIR="$work/creds-cache" "${how[@]}" "$lodex" --modversion "$name" 2>&1
         echo $?)"
  done
  check "each credentials' answer is kept" 4 "$(find "$work/creds-cache" -name '*.lxr' | wc -l)"
fi

# TRIPLET-lodex answers for a target: its own key.
ln -s "$lodex" "$work/aarch64-linux-gnu-lodex"
LODEX_CACHE_DIR="$work/t" "$lodex" --modversion base >/dev/null
LODEX_CACHE_DIR="$work/t" "$work/aarch64-linux-gnu-lodex" --modversion base >/dev/null 2>&1 || true
check "a target's program keeps its own record" \
  "$(LODEX_CACHE_DIR= "$work/aarch64-linux-gnu-lodex" --modversion base 2>&1; echo $?)" \
  "$(LODEX_CACHE_DIR="$work/t" "$work/aarch64-linux-gnu-lodex" --modversion base 2>&1; echo $?)"

[ "$failures" -eq 0 ]
