#!/usr/bin/env bash
# The answer cache, black-box on the program: never stale (randomized
# trials, on the build directory's file system and on tmpfs), many runs at
# once on one directory, and cache directories lodex must not trust or
# cannot use.
#   cache_test.sh LODEX SOURCE-DIR BUILD-DIR stale_build_dir|stale_tmpfs|stale_coarse_timestamps|
#                                            concurrency|concurrency_tmpfs|bad.CASE
# Status 77: skipped (no python3; /dev/shm is no tmpfs; a case that needs
# root to mount a small tmpfs or a file system image, run as another user).
set -euo pipefail
lodex="$1" src="$2" build="$3" which="$4"
here="$src/tests/integration"
if ! command -v python3 >/dev/null; then
  echo "SKIPPED: no python3"
  exit 77
fi
work="$build/cache-tests"
mkdir -p "$work"
need_tmpfs() {
  if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" != tmpfs ]; then
    echo "SKIPPED: /dev/shm is not a tmpfs"
    exit 77
  fi
}
case "$which" in
  stale_build_dir) exec python3 "$here/cache_stale_check.py" "$lodex" "$work" ;;
  stale_tmpfs)
    need_tmpfs
    exec python3 "$here/cache_stale_check.py" "$lodex" /dev/shm ;;
  stale_coarse_timestamps)
    # A file system that keeps whole seconds (ext4 with small inodes): an
    # edit in the second of the read leaves the stamp as it was.
    if [ "$(id -u)" != 0 ] || ! command -v mkfs.ext4 >/dev/null; then
      echo "SKIPPED: mounting a file system image needs root and mkfs.ext4"
      exit 77
    fi
    image="$(mktemp "$work/coarse-XXXXXX.img")"
    mnt="$(mktemp -d "$work/coarse-XXXXXX")"
    trap 'umount "$mnt" 2>/dev/null; rm -rf "$mnt" "$image"' EXIT
    truncate -s 1G "$image"
    mkfs.ext4 -q -F -I 128 -N 262144 "$image" >/dev/null 2>&1
    if ! mount -o loop "$image" "$mnt" 2>/dev/null; then
      echo "SKIPPED: cannot mount a file system image here"
      exit 77
    fi
    python3 "$here/cache_stale_check.py" "$lodex" "$mnt" --fresh-every 2 ;;
  concurrency) exec python3 "$here/cache_concurrency_check.py" "$lodex" "$work" ;;
  concurrency_tmpfs)
    need_tmpfs
    exec python3 "$here/cache_concurrency_check.py" "$lodex" /dev/shm ;;
  bad.*) exec python3 "$here/cache_bad_check.py" "$lodex" "$work" "${which#bad.}" ;;
  *) echo "unknown test $which"; exit 2 ;;
esac
