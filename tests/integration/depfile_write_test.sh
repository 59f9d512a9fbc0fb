#!/usr/bin/env bash
# Where lodex-inspect writes its depfile: through a temporary file nobody
# can predict (a link planted at a guessable name is left alone; many runs
# writing the same depfile at once all succeed), a link followed, a FIFO or
# a device written in place and never replaced, a directory or a place that
# cannot be written a clear error. As root and not.
#   depfile_write_test.sh LODEX SOURCE-DIR BUILD-DIR
set -euo pipefail
inspect="$(realpath "$3")/lodex-inspect"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
mkdir -p "$work/lx" "$work/out"
printf 'Name: p\nVersion: 1\nDescription: d\n' >"$work/lx/p.lx"
export LODEX_PATH="$work/lx" LODEX_LIBDIR= LODEX_SYSTEM_LIBRARY_PATH=
write() { "$inspect" inputs --depfile="$1" --target=flags.mk p; }
write "$work/expected.d"
out="$work/out"

# only_in DIR NAME...: DIR holds these names and nothing else (no temporary
# file is left behind).
only_in() {
  local dir="$1"
  shift
  [ "$(cd "$dir" && find . -mindepth 1 -maxdepth 1 | sed 's|^\./||' | sort)" = "$(printf '%s\n' "$@" | sort)" ] ||
    fail "$dir holds: $(cd "$dir" && find . -mindepth 1 -maxdepth 1 | tr '\n' ' ')"
}
# refused PATH REASON: no depfile at PATH, status 1 and the message.
refused() {
  local status=0
  write "$1" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] && [ "$(cat "$work/err")" = "lodex-inspect: cannot write '$1': $2" ] ||
    fail "depfile at $1: status $status, $(cat "$work/err")"
}

# A link planted where a fixed temporary name would be is not written
# through.
echo victim >"$out/victim"
ln -s victim "$out/y.d.tmp"
write "$out/y.d"
[ "$(cat "$out/victim")" = victim ] || fail "a planted link was written through"
cmp -s "$out/y.d" "$work/expected.d" || fail "the depfile beside a planted link: $(cat "$out/y.d")"
only_in "$out" victim y.d.tmp y.d
rm -f "$out"/*

# Runs writing the same depfile at once all succeed, and it is whole.
for i in $(seq 200); do
  { write "$out/y.d" 2>"$out/err.$i" || echo "$i" >>"$work/failed"; } &
done
wait
[ ! -e "$work/failed" ] || fail "$(wc -l <"$work/failed") of 200 parallel runs failed: $(cat "$out"/err.* | sort -u)"
cmp -s "$out/y.d" "$work/expected.d" || fail "the depfile written by parallel runs: $(cat "$out/y.d")"
rm -f "$out"/err.*
only_in "$out" y.d
rm -f "$out"/*

# A link, a chain of links: the file at the end is written, the links stay.
# A link to nothing: the file it names is made. Its permissions are kept, a
# new file's are 0666 less the umask.
echo old >"$out/real.d"
chmod 640 "$out/real.d"
ln -s real.d "$out/link.d"
ln -s "$out/link.d" "$out/chain.d"
write "$out/chain.d"
[ -L "$out/chain.d" ] && [ -L "$out/link.d" ] || fail "a link was replaced"
cmp -s "$out/real.d" "$work/expected.d" || fail "the file a link points to: $(cat "$out/real.d")"
[ "$(stat -c %a "$out/real.d")" = 640 ] || fail "the file's permissions became $(stat -c %a "$out/real.d")"
ln -s made.d "$out/dangling.d"
(umask 027 && write "$out/dangling.d")
[ -L "$out/dangling.d" ] && cmp -s "$out/made.d" "$work/expected.d" || fail "a link to nothing: $(ls -l "$out")"
[ "$(stat -c %a "$out/made.d")" = 640 ] || fail "a new file's permissions are $(stat -c %a "$out/made.d")"
only_in "$out" real.d link.d chain.d dangling.d made.d
ln -s nosuchdir/made.d "$out/nowhere.d"
refused "$out/nowhere.d" "No such file or directory"
ln -s loop.d "$out/loop.d"
refused "$out/loop.d" "Too many levels of symbolic links"
rm -f "$out"/*

# A FIFO is written in place for its reader.
mkfifo "$out/fifo.d"
timeout 20 cat "$out/fifo.d" >"$work/read" &
reader=$!
timeout 20 "$inspect" inputs --depfile="$out/fifo.d" --target=flags.mk p || fail "writing a FIFO"
wait "$reader" || fail "the FIFO's reader got nothing"
[ -p "$out/fifo.d" ] || fail "the FIFO was replaced"
cmp -s "$work/read" "$work/expected.d" || fail "the FIFO's reader read: $(cat "$work/read")"
only_in "$out" fifo.d
rm -f "$out"/*

# A device, through a link to /dev/null, and (as root, in a mount namespace
# of its own) /dev/null mounted on the depfile's path: written, not replaced.
ln -s /dev/null "$out/null.d"
write "$out/null.d" || fail "writing /dev/null through a link"
[ -L "$out/null.d" ] && [ -c /dev/null ] || fail "a link to a device was replaced"
only_in "$out" null.d
rm -f "$out"/*
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  touch "$out/dev.d"
  unshare -m --propagation private bash -c '
    mount --bind /dev/null "$2" && "$1" inputs --depfile="$2" --target=flags.mk p && [ -c "$2" ]' \
    - "$inspect" "$out/dev.d" || fail "writing a device at the depfile's path"
  rm -f "$out"/*
else
  echo "(not root or no mount namespace: a device at the depfile's path left out)"
fi

# A directory; a directory that cannot be written (as root, mounted
# read-only in a mount namespace of its own).
mkdir "$out/dir.d"
refused "$out/dir.d" "Is a directory"
refused "$out/dir.d/" "Is a directory"
only_in "$out" dir.d
mkdir "$out/ro"
if [ "$(id -u)" -ne 0 ]; then
  chmod 555 "$out/ro"
  refused "$out/ro/y.d" "Permission denied"
  chmod 755 "$out/ro"
elif unshare -m true 2>/dev/null; then
  unshare -m --propagation private bash -c '
    mount --bind "$2" "$2" && mount -o remount,ro,bind "$2" || exit 1
    "$1" inputs --depfile="$2/y.d" --target=flags.mk p 2>&1
    echo "status $?"' - "$inspect" "$out/ro" >"$work/ro.out" || true
  [ "$(cat "$work/ro.out")" = "lodex-inspect: cannot write '$out/ro/y.d': Read-only file system
status 1" ] || fail "a read-only directory: $(cat "$work/ro.out")"
else
  echo "(root with no mount namespace: the read-only directory left out)"
fi
only_in "$out/ro"

[ "$failures" -eq 0 ] && echo "ok: where depfiles are written"
[ "$failures" -eq 0 ]
