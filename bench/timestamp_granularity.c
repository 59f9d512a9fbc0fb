/* How finely a file system stamps a file: in DIR, writes a byte to a new file
 * (or touches it) many times in a row, each change followed by
 * an fstat, and reports the steps between successive st_mtim and st_ctim
 * values: the smallest nonzero one, the median, how many changes left the
 * stamp as it was, and the finest step against the coarse real-time clock's
 * resolution (the clock the kernel stamps files from, unless it stamps a
 * file finely because its stamps were looked at). Then, 64 times, a change
 * made two ticks after the last one with no stat in between: whether its
 * stamp is the coarse clock's reading, or a finer one within that tick
 * (another file's fine stamp handed out in the tick moves the clock the
 * kernel stamps from).
 *
 *   timestamp_granularity [--changes=N] [--how=write|touch|both] DIR...
 *
 * The file is created under a name nobody can predict and removed at the
 * end. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

static int64_t ns(struct timespec t) { return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec; }

static int compare(const void *a, const void *b) {
  const int64_t x = *(const int64_t *)a, y = *(const int64_t *)b;
  return (x > y) - (x < y);
}

static const char *fs_name(long type) {
  switch (type) {
    case 0xEF53: return "ext2/3/4";
    case 0x01021994: return "tmpfs";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794c7630: return "overlay";
    default: return "other";
  }
}

struct steps {
  int64_t *values;
  size_t count;     /* changes measured */
  size_t unchanged; /* changes that left the stamp as it was */
  int64_t last;
  int64_t gcd;      /* of the nonzero steps */
};

static int64_t gcd(int64_t a, int64_t b) {
  while (b) {
    const int64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

static void add(struct steps *s, int64_t stamp) {
  const int64_t step = stamp - s->last;
  s->last = stamp;
  if (step == 0) {
    s->unchanged++;
  } else {
    s->values[s->count++] = step;
    s->gcd = gcd(step < 0 ? -step : step, s->gcd);
  }
}

static void report(const char *what, struct steps *s, int64_t coarse, size_t changes) {
  if (s->count == 0) {
    printf("  %s: never changed in %zu changes\n", what, changes);
    return;
  }
  qsort(s->values, s->count, sizeof *s->values, compare);
  int64_t smallest = 0;
  for (size_t i = 0; i < s->count; ++i)
    if (s->values[i] > 0) {
      smallest = s->values[i];
      break;
    }
  printf("  %s: smallest step %lld ns (%.3g x coarse resolution), median %lld ns, largest %lld ns, "
         "steps' common divisor %lld ns; %zu of %zu changes left it unchanged\n",
         what, (long long)smallest, (double)smallest / (double)coarse, (long long)s->values[s->count / 2],
         (long long)s->values[s->count - 1], (long long)s->gcd, s->unchanged, changes);
}

static int measure(const char *dir, const char *how, size_t changes, int64_t coarse) {
  char path[4096];
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    unsigned long long tag;
    if (getrandom(&tag, sizeof tag, 0) != (ssize_t)sizeof tag) break;
    snprintf(path, sizeof path, "%s/.stamp-%016llx", dir, tag);
    fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    fprintf(stderr, "%s: cannot create a file: %s\n", dir, strerror(errno));
    return 1;
  }
  struct steps m = {calloc(changes, sizeof(int64_t)), 0, 0, 0, 0};
  struct steps c = {calloc(changes, sizeof(int64_t)), 0, 0, 0, 0};
  if (!m.values || !c.values) return 1;
  struct stat info;
  fstat(fd, &info);
  m.last = ns(info.st_mtim);
  c.last = ns(info.st_ctim);
  const int touch = strcmp(how, "touch") == 0;
  for (size_t i = 0; i < changes; ++i) {
    if (touch) {
      const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
      if (futimens(fd, now) != 0) return 1;
    } else if (pwrite(fd, "x", 1, (off_t)(i % 4096)) != 1) {
      return 1;
    }
    fstat(fd, &info);
    add(&m, ns(info.st_mtim));
    add(&c, ns(info.st_ctim));
  }
  struct statfs fs;
  statfs(dir, &fs);
  printf("%s (%s), %zu changes by %s, each followed by fstat:\n", dir, fs_name((long)fs.f_type), changes,
         touch ? "futimens(UTIME_NOW)" : "a 1-byte pwrite");
  report("st_mtim", &m, coarse, changes);
  report("st_ctim", &c, coarse, changes);

  /* A change with no stat since the one before it, a tick later: is its
   * stamp the coarse clock's reading? Counted over the trials that no tick
   * crossed (the clock read alike before and after the change). */
  size_t coarse_stamps = 0, within_tick = 0, trials = 0;
  for (size_t attempt = 0; attempt < 1000 && trials < 64; ++attempt) {
    fstat(fd, &info);
    if (pwrite(fd, "y", 1, 0) != 1) return 1;
    const struct timespec pause = {0, 2 * coarse};
    nanosleep(&pause, NULL);
    struct timespec before, after;
    clock_gettime(CLOCK_REALTIME_COARSE, &before);
    if (pwrite(fd, "z", 1, 0) != 1) return 1;
    fstat(fd, &info);
    clock_gettime(CLOCK_REALTIME_COARSE, &after);
    if (ns(before) != ns(after)) continue;
    trials++;
    if (ns(info.st_mtim) == ns(before))
      coarse_stamps++;
    else if (ns(info.st_mtim) > ns(before) && ns(info.st_mtim) < ns(before) + coarse)
      within_tick++;
  }
  printf("  a change two ticks after the last one, no stat between: stamped with the coarse clock's reading "
         "in %zu of %zu trials, later within that tick in %zu\n",
         coarse_stamps, trials, within_tick);
  close(fd);
  unlink(path);
  free(m.values);
  free(c.values);
  return 0;
}

int main(int argc, char **argv) {
  size_t changes = 20000;
  const char *how = "both";
  int status = 0, dirs = 0;
  struct timespec res;
  clock_getres(CLOCK_REALTIME_COARSE, &res);
  const int64_t coarse = ns(res);
  clock_getres(CLOCK_REALTIME, &res);
  printf("clock_getres: CLOCK_REALTIME_COARSE %lld ns, CLOCK_REALTIME %lld ns\n", (long long)coarse,
         (long long)ns(res));
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "--changes=", 10) == 0) {
      changes = strtoul(argv[i] + 10, NULL, 10);
      if (changes == 0) changes = 1;
    } else if (strncmp(argv[i], "--how=", 6) == 0) {
      how = argv[i] + 6;
    } else {
      dirs++;
      if (strcmp(how, "both") == 0) {
        status |= measure(argv[i], "write", changes, coarse);
        status |= measure(argv[i], "touch", changes, coarse);
      } else {
        status |= measure(argv[i], how, changes, coarse);
      }
    }
  }
  if (dirs == 0) {
    fprintf(stderr, "usage: %s [--changes=N] [--how=write|touch|both] DIR...\n", argv[0]);
    return 2;
  }
  return status;
}
