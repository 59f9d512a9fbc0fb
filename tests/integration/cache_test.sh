#!/usr/bin/env bash
# The answer cache, black-box on the program: never stale (randomized
# trials, on the build directory's file system and on tmpfs), many runs at
# once on one directory, and cache directories lodex must not trust or
# cannot use.
#   cache_test.sh LODEX SOURCE-DIR BUILD-DIR stale_build_dir|stale_tmpfs|concurrency|bad.CASE
# Status 77: skipped (no python3; /dev/shm is no tmpfs; a case that needs
# root to mount a small tmpfs, run as another user).
set -euo pipefail
lodex="$1" src="$2" build="$3" which="$4"
here="$src/tests/integration"
if ! command -v python3 >/dev/null; then
  echo "SKIPPED: no python3"
  exit 77
fi
work="$build/cache-tests"
mkdir -p "$work"
case "$which" in
  stale_build_dir) exec python3 "$here/cache_stale_check.py" "$lodex" "$work" ;;
  stale_tmpfs)
    if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" != tmpfs ]; then
      echo "SKIPPED: /dev/shm is not a tmpfs"
      exit 77
    fi
    exec python3 "$here/cache_stale_check.py" "$lodex" /dev/shm ;;
  concurrency) exec python3 "$here/cache_concurrency_check.py" "$lodex" "$work" ;;
  bad.*) exec python3 "$here/cache_bad_check.py" "$lodex" "$work" "${which#bad.}" ;;
  *) echo "unknown test $which"; exit 2 ;;
esac
