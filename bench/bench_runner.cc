// Whole-process benchmark: lodex against the floor program on the trees
// that gen_trees writes. Runs the two alternately and prints a Markdown
// table of median wall times, their ratio and peak resident memory, and, with
// --callgrind, instruction counts (stable on a noisy machine).
//
//   bench_runner --lodex=PATH --floor=PATH --trees=DIR [--pairs=N] [--callgrind]
//                [--only=TREE,TREE...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Tree {
  const char* name;
  std::vector<const char*> dirs;  // relative to the trees directory
  const char* target;
};

const Tree trees[] = {
    {"small", {"small/lib", "small/share"}, "app-support"},
    {"lattice", {"lattice"}, "l0a"},
    {"lattice_private", {"lattice_private"}, "l0a"},
    {"dense", {"dense"}, "d299"},
    {"chain", {"chain"}, "c0"},
    {"wide", {"wide"}, "hub"},
};

struct Query {
  std::vector<const char*> lodex_args;
  const char* floor_mode;  // which requirement lines the answer reads
};

const Query queries[] = {
    {{"--exists"}, "--follow=both"},
    {{"--modversion"}, "--follow=none"},
    {{"--cflags"}, "--follow=both"},
    {{"--libs"}, "--follow=requires"},
    {{"--static", "--libs"}, "--follow=both"},
    {{"--print-requires-private"}, "--follow=private"},
    {{"--list-all"}, "--all"},
};

struct Run {
  double seconds;
  long max_rss_kib;
  int status;
};

Run run(const std::vector<std::string>& argv, const std::vector<std::string>& envp,
        std::string* captured_stderr = nullptr) {
  int err_pipe[2] = {-1, -1};
  if (captured_stderr && pipe(err_pipe) != 0) exit(1);
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(captured_stderr ? err_pipe[1] : null, 2);
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : envp) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  if (captured_stderr) {
    close(err_pipe[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(err_pipe[0], buffer, sizeof buffer)) > 0) captured_stderr->append(buffer, n);
    close(err_pipe[0]);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  clock_gettime(CLOCK_MONOTONIC, &end);
  return {double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9,
          usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Instructions counted by callgrind for one run.
long long instructions(const std::vector<std::string>& argv, const std::vector<std::string>& envp,
                       const std::string& valgrind) {
  std::vector<std::string> wrapped = {valgrind, "--tool=callgrind",
                                      "--callgrind-out-file=/dev/null"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  std::string err;
  run(wrapped, envp, &err);
  const size_t at = err.find("Collected : ");
  return at == std::string::npos ? -1 : atoll(err.c_str() + at + 12);
}

std::string option(int argc, char** argv, const char* name, const char* fallback) {
  const size_t n = strlen(name);
  for (int i = 1; i < argc; ++i)
    if (strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return argv[i] + n + 1;
  return fallback;
}

bool flag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], name) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string lodex = option(argc, argv, "--lodex", "");
  const std::string floor = option(argc, argv, "--floor", "");
  const std::string dir = option(argc, argv, "--trees", "");
  const int pairs = atoi(option(argc, argv, "--pairs", "10").c_str());
  const std::string only = option(argc, argv, "--only", "");
  const bool callgrind = flag(argc, argv, "--callgrind");
  if (lodex.empty() || floor.empty() || dir.empty()) {
    fprintf(stderr, "usage: %s --lodex=PATH --floor=PATH --trees=DIR [--pairs=N] [--callgrind]\n",
            argv[0]);
    return 2;
  }

  printf("| tree | query | lodex ms | floor ms | ratio | lodex MiB | floor MiB |%s\n",
         callgrind ? " lodex Ir | floor Ir | Ir ratio |" : "");
  printf("|---|---|---:|---:|---:|---:|---:|%s\n", callgrind ? "---:|---:|---:|" : "");
  for (const Tree& tree : trees) {
    if (!only.empty() && ("," + only + ",").find("," + std::string(tree.name) + ",") == std::string::npos)
      continue;
    std::string path;
    for (const char* d : tree.dirs) path += (path.empty() ? "" : ":") + dir + "/" + d;
    const std::vector<std::string> env = {"LODEX_PATH=" + path, "LODEX_LIBDIR="};

    for (const Query& query : queries) {
      std::vector<std::string> lodex_argv = {lodex};
      std::string label;
      for (const char* a : query.lodex_args) {
        lodex_argv.push_back(a);
        label += (label.empty() ? "" : " ") + std::string(a);
      }
      std::vector<std::string> floor_argv = {floor, query.floor_mode};
      if (strcmp(query.lodex_args[0], "--list-all") != 0) {
        lodex_argv.push_back(tree.target);
        floor_argv.push_back(tree.target);
      }

      for (int warm = 0; warm < 2; ++warm) {
        Run check = run(lodex_argv, env);
        if (check.status != 0)
          fprintf(stderr, "warning: lodex %s on %s ended with %d\n", label.c_str(), tree.name,
                  check.status);
        run(floor_argv, env);
      }
      std::vector<double> lodex_times, floor_times;
      long lodex_rss = 0, floor_rss = 0;
      for (int i = 0; i < pairs; ++i) {
        Run a = run(lodex_argv, env);
        Run b = run(floor_argv, env);
        lodex_times.push_back(a.seconds);
        floor_times.push_back(b.seconds);
        lodex_rss = std::max(lodex_rss, a.max_rss_kib);
        floor_rss = std::max(floor_rss, b.max_rss_kib);
      }
      const double lodex_ms = median(lodex_times) * 1000, floor_ms = median(floor_times) * 1000;
      printf("| %s | %s | %.2f | %.2f | %.2f | %.1f | %.1f |", tree.name, label.c_str(), lodex_ms,
             floor_ms, lodex_ms / floor_ms, lodex_rss / 1024.0, floor_rss / 1024.0);
      if (callgrind) {
        const char* valgrind = "/usr/bin/valgrind";
        long long li = instructions(lodex_argv, env, valgrind);
        long long fi = instructions(floor_argv, env, valgrind);
        printf(" %lld | %lld | %.2f |", li, fi, fi > 0 ? double(li) / double(fi) : 0.0);
      }
      printf("\n");
      fflush(stdout);
    }
  }
  return 0;
}
