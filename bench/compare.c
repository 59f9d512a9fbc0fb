/* Times two commands against each other: runs them in turn, ROUNDS times
 * each (after five rounds to warm up, or one when ROUNDS is below 5), with
 * their output thrown away, and prints the median wall time of each and the
 * ratio of the second to the first. Running them in turn lets a busy
 * machine slow both alike.
 *
 *   lodex_compare ROUNDS COMMAND... -- COMMAND...
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double run(char **argv) {
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
    fprintf(stderr, "lodex_compare: %s did not run\n", argv[0]);
    exit(2);
  }
  return (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
}

static int by_value(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static double median(double *times, int count) {
  qsort(times, (size_t)count, sizeof *times, by_value);
  return count % 2 ? times[count / 2] : (times[count / 2 - 1] + times[count / 2]) / 2;
}

int main(int argc, char **argv) {
  int split = 0;
  for (int i = 2; i < argc; ++i)
    if (strcmp(argv[i], "--") == 0) split = i;
  const int rounds = argc > 1 ? atoi(argv[1]) : 0;
  if (rounds < 1 || split < 3 || split == argc - 1) {
    fprintf(stderr, "usage: lodex_compare ROUNDS COMMAND... -- COMMAND...\n");
    return 2;
  }
  argv[split] = NULL;
  char **first = argv + 2, **second = argv + split + 1;
  double *a = calloc((size_t)rounds, sizeof *a), *b = calloc((size_t)rounds, sizeof *b);
  if (!a || !b) return 2;
  /* Slow commands are timed in few rounds: one round to warm up then. */
  const int warm_up = rounds < 5 ? 1 : 5;
  for (int i = 0; i < warm_up; ++i) {
    run(first);
    run(second);
  }
  for (int i = 0; i < rounds; ++i) {
    a[i] = run(first);
    b[i] = run(second);
  }
  const double ma = median(a, rounds), mb = median(b, rounds);
  printf("%.3f\t%.3f\t%.3f\n", ma, mb, mb / ma);
  free(a);
  free(b);
  return 0;
}
