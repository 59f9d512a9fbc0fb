// Whole-process benchmark: lodex against two floors, on generated trees and
// on a real system's package files.
//
//   bench_runner --lodex=PATH --floor=PATH --trees=DIR [--pairs=N]
//                [--callgrind] [--only=TREE,...] [--tsv=FILE] [--baseline=PATH]
//                [--series=FILE] [--hit-floor=PATH --write-floor=PATH]
//                [--cache-dirs=DIR] [--cache-only]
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
//
// --hit-floor=PATH adds the answer cache's table: for the real system's rows,
// the series and the dense tree's rows, lodex without a cache, the probe
// floor, the hit floor (PATH: the calls a hit makes, in a static program), a
// hit (LODEX_CACHE_DIR set, the record there) and a miss (the cache
// directory's records removed before each one, its ledger kept as in a
// cache in use; the record written), alternated with
// the start of a static program that does nothing (the hit floor without a
// record: what any process costs here) and with the write floor (PATH:
// writing a file of the record's size as a record is written, in a static
// program), so that the table gives what a record's file costs a miss;
// with
// --callgrind, the instructions of a hit and of the hit floor, and of lodex
// without the cache and of a miss. The cache's directories are made in
// --cache-dirs=DIR (another file system, say), by default in the trees'
// directory. --cache-only prints that table alone.
#include <fcntl.h>
#include <lodex/lodex.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// In a child: runs the program with exactly these arguments and variables.
[[noreturn]] void exec_in_child(const std::vector<std::string>& argv, const std::vector<std::string>& envp) {
  std::vector<char*> args, env;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : envp) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  execve(args[0], args.data(), env.data());
  _exit(127);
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
    exec_in_child(argv, envp);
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

// Valgrind itself. Debian's /usr/bin/valgrind is a script that puts
// /usr/lib/debug on LD_LIBRARY_PATH, which a record of the answer cache
// holds in its key (and the script's directory of debug libraries would
// have the program load other ones).
std::string valgrind_program() {
  return access("/usr/bin/valgrind.bin", X_OK) == 0 ? "/usr/bin/valgrind.bin" : "/usr/bin/valgrind";
}

// Instructions counted by callgrind for one run. A program that runs
// another by exec (lodex's front end) is counted as the program it became:
// callgrind keeps no count of the image before the exec.
long long instructions(const std::vector<std::string>& argv, const std::vector<std::string>& envp) {
  std::vector<std::string> wrapped = {valgrind_program(), "--tool=callgrind", "--trace-children=yes",
                                      "--callgrind-out-file=/dev/null"};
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


// The answer cache against its floors.

struct Captured {
  int status = -1;
  std::string out, err;
};

// One run with both streams read whole (polled, so that neither fills).
Captured capture(const std::vector<std::string>& argv, const std::vector<std::string>& envp) {
  Captured result;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    exec_in_child(argv, envp);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open_fds = 2;
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_fds--;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Empties a cache directory of its records and files being written, and
// of its ledger unless that is kept (as a question new to a cache in use
// finds it).
enum class Ledger { removed, kept };
void empty_dir(const std::string& dir, Ledger ledger) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error))
    if (ledger == Ledger::removed || entry.path().filename() != "ledger")
      std::filesystem::remove_all(entry.path(), error);
}

std::vector<std::string> records_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lxr") == 0) names.push_back(name);
  }
  return names;
}

// Instructions counted by callgrind for one run, and the shared objects
// whose code ran, but for the program, the dynamic loader, libc and
// valgrind's own.
long long instructions_and_objects(const std::vector<std::string>& argv, const std::vector<std::string>& envp,
                                   const std::string& out_file, std::set<std::string>& objects) {
  std::vector<std::string> wrapped = {valgrind_program(), "--tool=callgrind", "--trace-children=yes",
                                      "--callgrind-out-file=" + out_file};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  std::string err;
  run(wrapped, envp, &err);
  const size_t at = err.find("Collected : ");
  FILE* in = fopen(out_file.c_str(), "r");
  char line[8192];
  while (in && fgets(line, sizeof line, in)) {
    if (strncmp(line, "ob=", 3) != 0) continue;
    line[strcspn(line, "\n")] = '\0';
    const char* name = strchr(line, ' ');  // "ob=(N) NAME" the first time, "ob=(N)" after
    if (!name || argv[0] == name + 1) continue;
    const char* base = strrchr(name, '/');
    base = base ? base + 1 : name + 1;
    const size_t slash = argv[0].rfind('/');
    if (argv[0].compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, base) != 0 &&
        strncmp(base, "ld-linux", 8) != 0 && strncmp(base, "libc.so", 7) != 0 && strncmp(base, "vgpreload", 9) != 0 &&
        strcmp(base, "???") != 0)
      objects.insert(base);
  }
  if (in) fclose(in);
  unlink(out_file.c_str());
  return at == std::string::npos ? -1 : atoll(err.c_str() + at + 12);
}

// The libraries the dynamic loader maps for a run (LD_DEBUG=files); none
// for a program without the loader.
std::set<std::string> libraries_loaded(const std::vector<std::string>& argv, std::vector<std::string> envp) {
  envp.push_back("LD_DEBUG=files");
  const Captured run = capture(argv, envp);
  std::set<std::string> loaded;
  size_t at = 0;
  while ((at = run.err.find("file=", at)) != std::string::npos) {
    at += 5;
    const size_t end = run.err.find_first_of(" \n", at);
    const std::string name = run.err.substr(at, end - at);
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    loaded.insert(base);
  }
  return loaded;
}

// One question asked every way the cache table compares.
struct CacheCase {
  std::vector<std::string> plain_argv, probe_argv, hit_floor_argv, write_floor_argv;
  std::vector<std::string> plain_env, hit_env, miss_env;
  size_t files = 0, bytes = 0;  // the package files the question reads
  size_t inputs = 0, record_bytes = 0;
  bool cached = false;
  std::set<std::string> loaded;  // by a hit, beyond libc
};

struct CacheDirs {
  std::string hit, miss, scratch;
};

// The programs the cache table runs: lodex, the probe floor, the hit floor
// and the write floor.
struct CachePrograms {
  std::string lodex, floor, hit_floor, write_floor;
};

CacheCase prepare_cache_case(const CachePrograms& programs, const CacheDirs& dirs, const std::vector<std::string>& args,
                             const std::string& path, const std::string& list, const std::string& label) {
  CacheCase c;
  c.plain_env = {"LODEX_PATH=" + path, "LODEX_LIBDIR="};
  c.hit_env = c.plain_env;
  c.hit_env.push_back("LODEX_CACHE_DIR=" + dirs.hit);
  c.miss_env = c.plain_env;
  c.miss_env.push_back("LODEX_CACHE_DIR=" + dirs.miss);
  list_files_read(args, path, list, c.files, c.bytes);
  c.plain_argv = {programs.lodex};
  c.plain_argv.insert(c.plain_argv.end(), args.begin(), args.end());
  c.probe_argv = {programs.floor, "--files=" + list};

  // The record's name: the one file a run writes into an empty directory.
  empty_dir(dirs.scratch, Ledger::removed);
  std::vector<std::string> scratch_env = c.plain_env;
  scratch_env.push_back("LODEX_CACHE_DIR=" + dirs.scratch);
  run(c.plain_argv, scratch_env);
  const std::vector<std::string> names = records_in(dirs.scratch);
  if (names.size() != 1) {
    if (!names.empty()) fprintf(stderr, "warning: %s wrote %zu records, not one\n", label.c_str(), names.size());
    return c;
  }
  run(c.plain_argv, c.hit_env);  // writes the record of the hits, unless there
  const std::string record = dirs.hit + "/" + names[0];
  FILE* in = fopen(record.c_str(), "rb");
  if (!in) {
    fprintf(stderr, "warning: %s left no record in the hits' directory\n", label.c_str());
    return c;
  }
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  fclose(in);
  uint32_t key_length = 0, inputs = 0;
  if (bytes.size() >= 40) memcpy(&key_length, bytes.data() + 32, 4);
  if (bytes.size() >= 40 + size_t{key_length}) memcpy(&inputs, bytes.data() + 36 + key_length, 4);
  c.inputs = inputs;
  c.record_bytes = bytes.size();
  c.hit_floor_argv = {programs.hit_floor, record};
  c.hit_floor_argv.insert(c.hit_floor_argv.end(), args.begin(), args.end());
  c.write_floor_argv = {programs.write_floor, dirs.scratch, std::to_string(bytes.size())};

  // A hit and the hit floor print what lodex prints without the cache.
  const Captured plain = capture(c.plain_argv, c.plain_env);
  const Captured hit = capture(c.plain_argv, c.hit_env);
  const Captured floor_run = capture(c.hit_floor_argv, c.hit_env);
  if (hit.out != plain.out || hit.err != plain.err || hit.status != plain.status)
    fprintf(stderr, "warning: %s: a hit answers otherwise than lodex without the cache\n", label.c_str());
  if (floor_run.out != plain.out || floor_run.err != plain.err || floor_run.status != plain.status)
    fprintf(stderr, "warning: %s: the hit floor prints otherwise than lodex\n", label.c_str());
  c.loaded = libraries_loaded(c.plain_argv, c.hit_env);
  c.cached = true;
  return c;
}

struct CacheTimes {
  double start, plain, probe, hit_floor, hit, miss, write_floor;  // ms per question, medians
};

// Each way in turn, every question of the cases once per round, two rounds
// to warm up; a miss finds no record in the directory, but its ledger.
CacheTimes time_cache_cases(const std::vector<CacheCase>& cases, const CacheDirs& dirs, int pairs) {
  enum { start, plain, probe, hit_floor, hit, miss, write_floor, ways };
  size_t unwritten = 0;
  auto round = [&](int way) {
    double seconds = 0;
    for (const CacheCase& c : cases) {
      switch (way) {
        case start: seconds += run({c.hit_floor_argv[0]}, c.hit_env).seconds; break;
        case plain: seconds += run(c.plain_argv, c.plain_env).seconds; break;
        case probe: seconds += run(c.probe_argv, c.plain_env).seconds; break;
        case hit_floor: seconds += run(c.hit_floor_argv, c.hit_env).seconds; break;
        case hit: seconds += run(c.plain_argv, c.hit_env).seconds; break;
        case write_floor: {
          empty_dir(dirs.scratch, Ledger::kept);
          const Run ran = run(c.write_floor_argv, c.plain_env);
          if (ran.status != 0) unwritten++;
          seconds += ran.seconds;
          break;
        }
        default:
          empty_dir(dirs.miss, Ledger::kept);
          seconds += run(c.plain_argv, c.miss_env).seconds;
          if (records_in(dirs.miss).size() != 1) unwritten++;
      }
    }
    return seconds;
  };
  std::vector<double> times[ways];
  for (int i = 0; i < pairs + 2; ++i)
    for (int way = 0; way < ways; ++way) {
      const double seconds = round(way);
      if (i >= 2) times[way].push_back(seconds);
    }
  if (unwritten) fprintf(stderr, "warning: %zu misses (or write floors) wrote no record\n", unwritten);
  const double scale = 1000.0 / static_cast<double>(cases.size());
  auto per_question = [&](int way) { return median(times[way]) * scale; };
  return {per_question(start), per_question(plain), per_question(probe), per_question(hit_floor),
          per_question(hit), per_question(miss), per_question(write_floor)};
}

// A ratio against its bound: the bound shown, the ratio in bold when over
// (with as many decimals as it takes to tell it from the bound).
std::string against(double ratio, double bound) {
  char text[64];
  const int decimals = bound > 0 && std::abs(ratio - bound) < 0.005 ? 3 : 2;
  if (bound <= 0)
    snprintf(text, sizeof text, "%.2f", ratio);
  else if (ratio <= bound)
    snprintf(text, sizeof text, "%.*f ≤ %g", decimals, ratio, bound);
  else
    snprintf(text, sizeof text, "**%.*f > %g**", decimals, ratio, bound);
  return text;
}

void run_cache_table(const CachePrograms& programs, const std::string& dir, const std::string& cache_base,
                     const std::string& series_path, const std::string& only, int pairs, bool callgrind) {
  const CacheDirs dirs = {cache_base + "/cache-hit", cache_base + "/cache-miss", cache_base + "/cache-scratch"};
  for (const std::string& d : {dirs.hit, dirs.miss, dirs.scratch}) mkdir(d.c_str(), 0700);

  struct Line {
    std::string tree, label;
    std::vector<CacheCase> cases;
    double probe_goal, hit_floor_goal;
  };
  std::vector<Line> lines;
  int listed = 0;
  auto wanted = [&](const std::string& tree) {
    return only.empty() || ("," + only + ",").find("," + tree + ",") != std::string::npos;
  };
  for (const Row& row : rows()) {
    const bool real = row.tree == "realworld";
    if ((!real && row.tree != "dense") || (real && row.args[0] == "--list-all") || !wanted(row.tree)) continue;
    if (real && !std::filesystem::is_directory(dir + "/realworld")) continue;
    std::string path, label;
    for (const std::string& d : row.dirs) path += (path.empty() ? "" : ":") + dir + "/" + d;
    for (const std::string& a : row.args)
      label += (label.empty() ? "" : " ") + (a.find(' ') != std::string::npos ? "'" + a + "'" : a);
    const std::string list = dir + "/cache-files-" + std::to_string(listed++) + ".txt";
    Line line = {row.tree, label, {}, real ? 0.5 : 0.3, real ? 1.5 : 0.0};
    line.cases.push_back(prepare_cache_case(programs, dirs, row.args, path, list, row.tree + " " + label));
    lines.push_back(std::move(line));
  }
  if (!series_path.empty() && wanted("realworld") && std::filesystem::is_directory(dir + "/realworld")) {
    const std::string path = dir + "/realworld/usr/lib/x86_64-linux-gnu/lodex:" + dir + "/realworld/usr/share/lodex";
    Line line = {"realworld", "", {}, 0.5, 1.5};
    const std::vector<std::vector<std::string>> questions = read_series(series_path);
    for (size_t i = 0; i < questions.size(); ++i)
      line.cases.push_back(prepare_cache_case(programs, dirs, questions[i], path,
                                              dir + "/cache-series-" + std::to_string(i) + ".txt",
                                              "series question " + std::to_string(i + 1)));
    line.label = "configure-like series, " + std::to_string(questions.size()) + " questions (per question)";
    lines.push_back(std::move(line));
  }

  bool any = false;
  for (const Line& line : lines)
    for (const CacheCase& c : line.cases) any = any || c.cached;
  printf("\n## The answer cache: a hit and a miss against lodex without it and the floors\n\n");
  if (!any) {
    printf("(lodex wrote no record into LODEX_CACHE_DIR: no table. A record is written only when every file it "
           "rests on, lodex-program among them, is more than 2 s old)\n");
    return;
  }
  printf("| tree | query | files read | inputs | record B | static start ms | no cache ms | probe floor ms | "
         "hit floor ms | hit ms | miss ms | record write ms | hit × probe floor | hit × hit floor | miss × no cache | "
         "miss × (no cache + record write) |%s hit loads |\n",
         callgrind ? " hit Ir | hit floor Ir | Ir × hit floor | no cache Ir | miss Ir | Ir × no cache |" : "");
  printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|%s---|\n",
         callgrind ? "---:|---:|---:|---:|---:|---:|" : "");
  fflush(stdout);
  // Valgrind sets LD_PRELOAD, which a record's key holds, and runs a
  // program exec'd under it by another argv[0]: the record of a hit it
  // counts is made by a run without it, with its LD_PRELOAD.
  std::string valgrind_preload;
  if (callgrind) {
    const Captured preload = capture({valgrind_program(), "-q", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                      "/usr/bin/printenv", "LD_PRELOAD"},
                                     {});
    valgrind_preload = preload.out.substr(0, preload.out.find('\n'));
  }
  for (const Line& line : lines) {
    size_t files = 0, inputs = 0, record_bytes = 0;
    std::set<std::string> loaded;
    bool cached = true;
    for (const CacheCase& c : line.cases) {
      files += c.files;
      inputs += c.inputs;
      record_bytes += c.record_bytes;
      loaded.insert(c.loaded.begin(), c.loaded.end());
      cached = cached && c.cached;
    }
    if (!cached) {
      printf("| %s | %s | %.0f | | | | | | | | | | | | | |%s not cached |\n", line.tree.c_str(), line.label.c_str(),
             double(files) / static_cast<double>(line.cases.size()), callgrind ? " | | | | | |" : "");
      continue;
    }
    const double n = static_cast<double>(line.cases.size());  // the series: per question
    const CacheTimes t = time_cache_cases(line.cases, dirs, pairs);
    std::string loads;
    for (const std::string& name : loaded) loads += (loads.empty() ? "" : ", ") + name;
    // What a record's file costs a new process, beyond starting one.
    const double record_write = std::max(0.0, t.write_floor - t.start);
    printf("| %s | %s | %.0f | %.0f | %.0f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.3f | %s | %s | %s | %s |",
           line.tree.c_str(), line.label.c_str(), double(files) / n, double(inputs) / n, double(record_bytes) / n,
           t.start, t.plain, t.probe, t.hit_floor, t.hit, t.miss, record_write,
           against(t.hit / t.probe, line.probe_goal).c_str(), against(t.hit / t.hit_floor, line.hit_floor_goal).c_str(),
           against(t.miss / t.plain, 1.05).c_str(), against(t.miss / (t.plain + record_write), 1.05).c_str());
    if (callgrind) {
      long long hit_ir = 0, floor_ir = 0, plain_ir = 0, miss_ir = 0;
      const std::string out = dir + "/callgrind.out";
      for (const CacheCase& c : line.cases) {
        std::set<std::string> ignored;
        floor_ir += instructions_and_objects(c.hit_floor_argv, c.hit_env, out, ignored);
        plain_ir += instructions_and_objects(c.plain_argv, c.plain_env, out, ignored);
        empty_dir(dirs.miss, Ledger::kept);
        miss_ir += instructions_and_objects(c.plain_argv, c.miss_env, out, ignored);
        std::vector<std::string> hit_env = c.hit_env;
        hit_env.push_back("LD_PRELOAD=" + valgrind_preload);
        run(c.plain_argv, hit_env);
        hit_ir += instructions_and_objects(c.plain_argv, c.hit_env, out, loaded);
      }
      loads.clear();
      for (const std::string& name : loaded) loads += (loads.empty() ? "" : ", ") + name;
      printf(" %.0f | %.0f | %.2f | %.0f | %.0f | %.3f |", double(hit_ir) / n, double(floor_ir) / n,
             double(hit_ir) / double(floor_ir), double(plain_ir) / n, double(miss_ir) / n,
             double(miss_ir) / double(plain_ir));
    }
    printf(" %s |\n", loads.empty() ? "nothing" : loads == "libc.so.6" ? "libc only" : loads.c_str());
    fflush(stdout);
  }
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
  const bool cache_only = flag(argc, argv, "--cache-only");
  const std::string series_path = option(argc, argv, "--series", "");
  const std::string hit_floor = option(argc, argv, "--hit-floor", "");
  const std::string write_floor = option(argc, argv, "--write-floor", "");
  const std::string cache_base = option(argc, argv, "--cache-dirs", dir.c_str());
  if (lodex.empty() || floor.empty() || dir.empty() || hit_floor.empty() != write_floor.empty()) {
    fprintf(stderr,
            "usage: %s --lodex=PATH --floor=PATH --trees=DIR [--pairs=N] [--callgrind] [--only=TREE,...] "
            "[--tsv=FILE] [--baseline=PATH] [--series=FILE] [--hit-floor=PATH --write-floor=PATH] [--cache-dirs=DIR] "
            "[--cache-only]\n",
            argv[0]);
    return 2;
  }
  const CachePrograms cache_programs = {lodex, floor, hit_floor, write_floor};
  if (cache_only) {
    if (!hit_floor.empty()) run_cache_table(cache_programs, dir, cache_base, series_path, only, pairs, callgrind);
    return 0;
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

  if (!series_path.empty()) run_series(lodex, floor, dir, series_path, pairs);
  if (!hit_floor.empty()) run_cache_table(cache_programs, dir, cache_base, series_path, only, pairs, callgrind);
  return 0;
}
