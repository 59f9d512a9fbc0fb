// Questions answered in-process through one client against the same
// questions asked of the lodex program, one process each.
//
//   embed_bench --lodex=PATH --path=SEARCH-PATH [--count=N] QUESTION...
//
// For the question (the arguments after the options) it prints one Markdown
// row: N program runs, N runs through one client (the first one included,
// the tree unchanged meanwhile), their ratio, and the first question of a
// fresh client against one program run (medians over 15); then the question
// asked again N times of a client that answered it once, against the stat
// floor: the same file-system calls a repeated question makes (recorded),
// made alone N times.
#include <fcntl.h>
#include <lodex/lodex.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/client_access.h"

namespace {

// Records the calls of a run that do not read or write: what a repeated
// question asks of the file system.
class RecordingIo : public lodex::impl::Io {
 public:
  int stat(const char* path, struct stat* info) const override {
    stats.push_back(path);
    return Io::stat(path, info);
  }
  int lstat(const char* path, struct stat* info) const override {
    lstats.push_back(path);
    return Io::lstat(path, info);
  }
  int open(const char* path, int flags, mode_t mode) const override {
    others++;
    return Io::open(path, flags, mode);
  }
  DIR* opendir(const char* path) const override {
    others++;
    return Io::opendir(path);
  }
  mutable std::vector<std::string> stats, lstats;
  mutable int others = 0;
};

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void program_run(const std::vector<char*>& argv, const std::vector<char*>& envp) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

int library_run(lodex_client* client, const std::vector<const char*>& argv) {
  lodex_output* output = nullptr;
  const int status = lodex_run(client, static_cast<int>(argv.size()), argv.data(), &output);
  lodex_output_free(output);
  return status;
}

std::string option(int argc, char** argv, const char* name) {
  const size_t n = strlen(name);
  for (int i = 1; i < argc; ++i)
    if (strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return argv[i] + n + 1;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string lodex = option(argc, argv, "--lodex");
  const std::string path = option(argc, argv, "--path");
  const int count = option(argc, argv, "--count").empty() ? 1000 : atoi(option(argc, argv, "--count").c_str());
  std::vector<std::string> question;
  for (int i = 1; i < argc; ++i)
    if (strncmp(argv[i], "--lodex=", 8) != 0 && strncmp(argv[i], "--path=", 7) != 0 &&
        strncmp(argv[i], "--count=", 8) != 0)
      question.push_back(argv[i]);
  if (lodex.empty() || path.empty() || question.empty()) {
    fprintf(stderr, "usage: %s --lodex=PATH --path=SEARCH-PATH [--count=N] QUESTION...\n", argv[0]);
    return 2;
  }

  const std::string search = "LODEX_PATH=" + path;
  std::vector<std::string> environment = {search, "LODEX_LIBDIR="};
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  std::vector<std::string> program_args = {lodex};
  program_args.insert(program_args.end(), question.begin(), question.end());
  std::vector<char*> program_argv;
  for (std::string& arg : program_args) program_argv.push_back(&arg[0]);
  program_argv.push_back(nullptr);
  std::vector<const char*> library_argv;
  for (const std::string& arg : program_args) library_argv.push_back(arg.c_str());
  const char* entries[] = {environment[0].c_str(), environment[1].c_str(), nullptr};

  // A run each first, to warm the caches of the system.
  program_run(program_argv, envp);
  {
    lodex_client* client = lodex_client_new_from(entries);
    library_run(client, library_argv);
    lodex_client_free(client);
  }

  // The first question: a program run, and a fresh client's first run.
  std::vector<double> program_once, first_question;
  for (int i = 0; i < 15; ++i) {
    double start = now();
    program_run(program_argv, envp);
    program_once.push_back(now() - start);
    start = now();
    lodex_client* client = lodex_client_new_from(entries);
    library_run(client, library_argv);
    lodex_client_free(client);
    first_question.push_back(now() - start);
  }

  double start = now();
  for (int i = 0; i < count; ++i) program_run(program_argv, envp);
  const double program_total = now() - start;

  start = now();
  lodex_client* client = lodex_client_new_from(entries);
  int status = 0;
  for (int i = 0; i < count; ++i) status |= library_run(client, library_argv);
  lodex_client_free(client);
  const double library_total = now() - start;

  // A repeated question: what it asks of the file system, and the same
  // calls made alone (the stat floor), each timed over count questions.
  client = lodex_client_new_from(entries);
  status |= library_run(client, library_argv);
  RecordingIo recording;
  lodex::impl::client_of(client).io = &recording;
  status |= library_run(client, library_argv);
  lodex::impl::client_of(client).io = &lodex::impl::system_io();
  start = now();
  for (int i = 0; i < count; ++i) status |= library_run(client, library_argv);
  const double repeated_total = now() - start;
  lodex_client_free(client);
  struct stat info;
  start = now();
  for (int i = 0; i < count; ++i) {
    for (const std::string& path : recording.stats) ::stat(path.c_str(), &info);
    for (const std::string& path : recording.lstats) ::lstat(path.c_str(), &info);
  }
  const double floor_total = now() - start;

  std::string label;
  for (const std::string& word : question) label += (label.empty() ? "" : " ") + word;
  printf("| %s | %d | %.1f | %.1f | %.1f | %.3f | %.3f | %.2f | %zu | %.1f | %.1f | %.2f |%s%s\n", label.c_str(),
         count, program_total * 1000, library_total * 1000, program_total / library_total,
         median(program_once) * 1000, median(first_question) * 1000, median(program_once) / median(first_question),
         recording.stats.size() + recording.lstats.size(), repeated_total * 1000, floor_total * 1000,
         repeated_total / floor_total, status ? " (status 1)" : "",
         recording.others ? " (a repeated question opened files)" : "");
  return 0;
}
