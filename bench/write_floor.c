/* The least a miss adds to a run of lodex by writing its record: a static
 * program that writes SIZE bytes into DIR as a record is written, whole or
 * not at all, and nothing more.
 *
 *   write_floor DIR SIZE
 *
 * It makes a name nobody can predict (8 random bytes), creates that file
 * exclusively (mode 0600), writes the bytes in one write, closes it and
 * renames it to a record's name in DIR. Less a static program's start (a
 * run of it with no arguments, which exits at once), that is the time a
 * record's file costs a new process. Status 125 when a step fails. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc != 3) return 0;
  const int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const size_t size = strtoul(argv[2], NULL, 10);
  char *bytes = calloc(size + 1, 1);
  unsigned char random[8];
  if (dir < 0 || bytes == NULL || getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) return 125;
  char temporary[32];
  snprintf(temporary, sizeof temporary, ".tmp-%02x%02x%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2],
           random[3], random[4], random[5], random[6], random[7]);
  const int fd = openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || write(fd, bytes, size) != (ssize_t)size || close(fd) != 0 ||
      renameat(dir, temporary, dir, "write-floor.lxr") != 0)
    return 125;
  return 0;
}
