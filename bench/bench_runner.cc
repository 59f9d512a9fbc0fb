// Whole-process benchmark: lodex against two floors, on generated trees and
// on a real system's package files.
//
//   bench_runner --lodex=PATH --floor=PATH --trees=DIR [--pairs=N]
//                [--callgrind] [--only=TREE,...] [--tsv=FILE] [--baseline=PATH]
//                [--series=FILE]
//
// The probe floor stats and reads exactly the package files the query
// reads (those lodex opens, recorded by running the query through the
// library); the scan floor first scans every search directory and stats
// every .lx entry, as a lookup that scans must. Runs alternate, lodex and
// each floor in turn; the table gives medians, their ratios, peak resident
// memory and, with --callgrind, instruction counts (stable on a noisy
// machine). --tsv writes the ratios for bench/plot.py. --baseline adds
// another lodex program (an earlier release) to the alternation, with the
// ratio of lodex's time to its time and its peak memory. --series adds a
// series of questions of the real system's tree (one per line of FILE, its
// arguments separated by tabs), asked one program run each as a configure
// script asks them, against the probe floor run once for each.
#include <fcntl.h>
#include <lodex/lodex.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "api/client_access.h"

namespace {

struct Row {
  std::string tree;
  std::vector<std::string> dirs;  // under the trees directory
  std::vector<std::string> args;
};

std::vector<Row> rows() {
  std::vector<Row> all;
  const struct {
    const char* tree;
    const char* top;
  } generated[] = {{"lattice", "l0a"}, {"dense", "d299"}, {"chain", "c0"}, {"wide", "hub"}};
  for (const auto& tree : generated) {
    for (const std::vector<std::string>& query :
         std::vector<std::vector<std::string>>{{"--exists"}, {"--modversion"}, {"--cflags"}, {"--static", "--libs"}}) {
      std::vector<std::string> args = query;
      args.push_back(tree.top);
      all.push_back({tree.tree, {tree.tree}, args});
    }
  }
  all.push_back({"wide", {"wide"}, {"--list-all"}});
  const std::vector<std::string> real = {"realworld/usr/lib/x86_64-linux-gnu/lodex", "realworld/usr/share/lodex"};
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--cflags", "gtk4"},
           {"--libs", "--static", "gtk4"},
           {"--cflags", "--libs", "grpc++"},
           {"--modversion", "zlib"},
           {"--exists", "glib-2.0 >= 2.70"},
           {"--list-all"}})
    all.push_back({"realworld", real, args});
  return all;
}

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
  return {double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9, usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Instructions counted by callgrind for one run.
long long instructions(const std::vector<std::string>& argv, const std::vector<std::string>& envp) {
  std::vector<std::string> wrapped = {"/usr/bin/valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  std::string err;
  run(wrapped, envp, &err);
  const size_t at = err.find("Collected : ");
  return at == std::string::npos ? -1 : atoll(err.c_str() + at + 12);
}

// Records the package files a run opens.
class RecordingIo : public lodex::impl::Io {
 public:
  int open(const char* path, int flags, mode_t mode) const override {
    const size_t length = strlen(path);
    if (length > 3 && strcmp(path + length - 3, ".lx") == 0 && seen.insert(path).second) opened.push_back(path);
    return Io::open(path, flags, mode);
  }
  mutable std::set<std::string> seen;
  mutable std::vector<std::string> opened;
};

// The files the query reads, as the program would read them.
std::vector<std::string> files_read(const std::vector<std::string>& args, const std::string& search) {
  const std::string path = "LODEX_PATH=" + search;
  const char* environment[] = {path.c_str(), "LODEX_LIBDIR=", nullptr};
  lodex_client* client = lodex_client_new_from(environment);
  lodex_client_set_reuse(client, 0);
  RecordingIo io;
  lodex::impl::client_of(client).io = &io;
  std::vector<const char*> argv = {"lodex"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  lodex_output* output = nullptr;
  lodex_run(client, static_cast<int>(argv.size()), argv.data(), &output);
  lodex_output_free(output);
  lodex_client_free(client);
  return io.opened;
}

// The questions of a series file: the arguments of each, split at tabs;
// empty lines and lines that start with '#' are not questions.
std::vector<std::vector<std::string>> read_series(const std::string& path) {
  std::vector<std::vector<std::string>> questions;
  FILE* in = fopen(path.c_str(), "r");
  if (!in) return questions;
  char line[4096];
  while (fgets(line, sizeof line, in)) {
    line[strcspn(line, "\n")] = '\0';
    if (line[0] == '\0' || line[0] == '#') continue;
    std::vector<std::string> args;
    for (char* word = strtok(line, "\t"); word; word = strtok(nullptr, "\t")) args.push_back(word);
    questions.push_back(args);
  }
  fclose(in);
  return questions;
}

// Writes the files a question reads, one per line, into list; their count
// and bytes are added to files and bytes. In a child process, so that this
// one stays small (a child forked from a large process would count its
// pages in the peak memory of the runs it starts).
void list_files_read(const std::vector<std::string>& args, const std::string& path, const std::string& list,
                     size_t& files, size_t& bytes) {
  const pid_t finder = fork();
  if (finder == 0) {
    FILE* out = fopen(list.c_str(), "w");
    for (const std::string& file : files_read(args, path)) fprintf(out, "%s\n", file.c_str());
    fclose(out);
    _exit(0);
  }
  waitpid(finder, nullptr, 0);
  FILE* in = fopen(list.c_str(), "r");
  char line[4096];
  while (in && fgets(line, sizeof line, in)) {
    line[strcspn(line, "\n")] = '\0';
    files++;
    struct stat info;
    if (stat(line, &info) == 0) bytes += static_cast<size_t>(info.st_size);
  }
  if (in) fclose(in);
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

// The series of questions of the real system's tree: each question asked
// once by lodex and once of the probe floor (its files), the whole series
// timed; medians over the pairs of series.
void run_series(const std::string& lodex, const std::string& floor, const std::string& dir,
                const std::string& series_path, int pairs) {
  const std::vector<std::vector<std::string>> questions = read_series(series_path);
  const std::string path = dir + "/realworld/usr/lib/x86_64-linux-gnu/lodex:" + dir + "/realworld/usr/share/lodex";
  const std::vector<std::string> env = {"LODEX_PATH=" + path, "LODEX_LIBDIR="};
  std::vector<std::vector<std::string>> lodex_runs, floor_runs;
  size_t files = 0, bytes = 0;
  for (size_t i = 0; i < questions.size(); ++i) {
    const std::string list = dir + "/series-" + std::to_string(i) + ".txt";
    list_files_read(questions[i], path, list, files, bytes);
    std::vector<std::string> argv = {lodex};
    argv.insert(argv.end(), questions[i].begin(), questions[i].end());
    lodex_runs.push_back(argv);
    floor_runs.push_back({floor, "--files=" + list});
  }
  auto series = [&](const std::vector<std::vector<std::string>>& runs, bool check) {
    double seconds = 0;
    for (const std::vector<std::string>& argv : runs) {
      const Run r = run(argv, env);
      if (check && r.status != 0) fprintf(stderr, "warning: %s ended with %d\n", argv[1].c_str(), r.status);
      seconds += r.seconds;
    }
    return seconds;
  };
  for (int warm = 0; warm < 2; ++warm) {
    series(lodex_runs, true);
    series(floor_runs, false);
  }
  std::vector<double> lodex_times, floor_times;
  for (int i = 0; i < pairs; ++i) {
    lodex_times.push_back(series(lodex_runs, false));
    floor_times.push_back(series(floor_runs, false));
  }
  const double lodex_ms = median(lodex_times) * 1000, floor_ms = median(floor_times) * 1000;
  printf("\n| series | questions | files read | KiB read | lodex ms | probe floor ms | × probe |\n");
  printf("|---|---:|---:|---:|---:|---:|---:|\n");
  printf("| configure-like, real-world tree | %zu | %zu | %.0f | %.2f | %.2f | %.2f |\n", questions.size(), files,
         bytes / 1024.0, lodex_ms, floor_ms, lodex_ms / floor_ms);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string lodex = option(argc, argv, "--lodex", "");
  const std::string floor = option(argc, argv, "--floor", "");
  const std::string dir = option(argc, argv, "--trees", "");
  const int pairs = atoi(option(argc, argv, "--pairs", "10").c_str());
  const std::string only = option(argc, argv, "--only", "");
  const std::string tsv_path = option(argc, argv, "--tsv", "");
  const std::string baseline = option(argc, argv, "--baseline", "");
  const bool callgrind = flag(argc, argv, "--callgrind");
  if (lodex.empty() || floor.empty() || dir.empty()) {
    fprintf(stderr,
            "usage: %s --lodex=PATH --floor=PATH --trees=DIR [--pairs=N] [--callgrind] [--only=TREE,...] "
            "[--tsv=FILE] [--baseline=PATH] [--series=FILE]\n",
            argv[0]);
    return 2;
  }
  FILE* tsv = tsv_path.empty() ? nullptr : fopen(tsv_path.c_str(), "w");
  if (tsv) fprintf(tsv, "tree\tquery\tprobe_ratio\tscan_ratio\tir_ratio\n");

  printf("| tree | query | files read | KiB read | lodex ms | probe floor ms | scan floor ms | × probe | × scan | lodex MiB |%s%s\n",
         baseline.empty() ? "" : " baseline ms | × baseline | baseline MiB |",
         callgrind ? " lodex Ir | probe floor Ir | Ir × probe |" : "");
  printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|%s%s\n", baseline.empty() ? "" : "---:|---:|---:|",
         callgrind ? "---:|---:|---:|" : "");
  for (const Row& row : rows()) {
    if (!only.empty() && ("," + only + ",").find("," + row.tree + ",") == std::string::npos) continue;
    std::string path;
    for (const std::string& d : row.dirs) path += (path.empty() ? "" : ":") + dir + "/" + d;
    const std::vector<std::string> env = {"LODEX_PATH=" + path, "LODEX_LIBDIR="};

    const std::string list = dir + "/files-read.txt";
    size_t files = 0, bytes = 0;  // counted, not kept: this process stays small
    list_files_read(row.args, path, list, files, bytes);

    std::vector<std::string> lodex_argv = {lodex};
    std::string label;
    for (const std::string& a : row.args) {
      lodex_argv.push_back(a);
      label += (label.empty() ? "" : " ") + (a.find(' ') != std::string::npos ? "'" + a + "'" : a);
    }
    const std::vector<std::string> probe_argv = {floor, "--files=" + list};
    const std::vector<std::string> scan_argv = {floor, "--scan", "--files=" + list};
    std::vector<std::string> baseline_argv = lodex_argv;
    baseline_argv[0] = baseline;

    for (int warm = 0; warm < 2; ++warm) {
      const Run check = run(lodex_argv, env);
      if (check.status != 0)
        fprintf(stderr, "warning: lodex %s on %s ended with %d\n", label.c_str(), row.tree.c_str(), check.status);
      run(probe_argv, env);
      run(scan_argv, env);
      if (!baseline.empty()) run(baseline_argv, env);
    }
    std::vector<double> lodex_times, probe_times, scan_times, baseline_times;
    long lodex_rss = 0, baseline_rss = 0;
    for (int i = 0; i < pairs; ++i) {
      const Run a = run(lodex_argv, env);
      lodex_times.push_back(a.seconds);
      lodex_rss = std::max(lodex_rss, a.max_rss_kib);
      probe_times.push_back(run(probe_argv, env).seconds);
      scan_times.push_back(run(scan_argv, env).seconds);
      if (!baseline.empty()) {
        const Run b = run(baseline_argv, env);
        baseline_times.push_back(b.seconds);
        baseline_rss = std::max(baseline_rss, b.max_rss_kib);
      }
    }
    const double lodex_ms = median(lodex_times) * 1000, probe_ms = median(probe_times) * 1000,
                 scan_ms = median(scan_times) * 1000;
    printf("| %s | %s | %zu | %.0f | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f |", row.tree.c_str(), label.c_str(),
           files, bytes / 1024.0, lodex_ms, probe_ms, scan_ms, lodex_ms / probe_ms, lodex_ms / scan_ms,
           lodex_rss / 1024.0);
    if (!baseline.empty()) {
      const double baseline_ms = median(baseline_times) * 1000;
      printf(" %.2f | %.2f | %.1f |", baseline_ms, lodex_ms / baseline_ms, baseline_rss / 1024.0);
    }
    double ir_ratio = 0;
    if (callgrind) {
      const long long li = instructions(lodex_argv, env);
      const long long pi = instructions(probe_argv, env);
      ir_ratio = pi > 0 ? double(li) / double(pi) : 0.0;
      printf(" %lld | %lld | %.2f |", li, pi, ir_ratio);
    }
    printf("\n");
    fflush(stdout);
    if (tsv)
      fprintf(tsv, "%s\t%s\t%.3f\t%.3f\t%.3f\n", row.tree.c_str(), label.c_str(), lodex_ms / probe_ms,
              lodex_ms / scan_ms, ir_ratio);
  }
  if (tsv) fclose(tsv);

  const std::string series_path = option(argc, argv, "--series", "");
  if (!series_path.empty()) run_series(lodex, floor, dir, series_path, pairs);
  return 0;
}
