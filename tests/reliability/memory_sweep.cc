// The lodex program under address-space limits (as prlimit --as sets
// them), on large generated trees: a chain of 100,000 packages, 10,000
// packages in one directory, and a package with a 50 MB line. At every limit
// a run either gives the answer of an unlimited run with status 0, or ends
// with status 1 and "Out of memory" (having printed at most the start of the
// answer); never a signal.
//
//   lodex_memory_sweep LODEX
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Result {
  int status = -1;  // exit status, or -signal
  std::string out, err;
};

std::string read_all(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// Runs lodex with the address space limited to limit bytes (0: unlimited).
Result run(const std::string& lodex, const std::vector<std::string>& args, const std::string& path, size_t limit) {
  char out_name[] = "/tmp/lodex-sweep-out-XXXXXX";
  char err_name[] = "/tmp/lodex-sweep-err-XXXXXX";
  const int out_fd = mkstemp(out_name);
  const int err_fd = mkstemp(err_name);
  unlink(out_name);
  unlink(err_name);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (limit) {
      const rlimit as{limit, limit};
      setrlimit(RLIMIT_AS, &as);
    }
    std::vector<char*> argv = {const_cast<char*>(lodex.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string search = "LODEX_PATH=" + path;
    char* envp[] = {const_cast<char*>(search.c_str()), const_cast<char*>("LODEX_LIBDIR="), nullptr};
    execve(argv[0], argv.data(), envp);
    _exit(125);  // too little room to start at all
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Result result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  lseek(out_fd, 0, SEEK_SET);
  lseek(err_fd, 0, SEEK_SET);
  result.out = read_all(out_fd);
  result.err = read_all(err_fd);
  close(out_fd);
  close(err_fd);
  return result;
}

void write(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string package(const std::string& name, const std::string& extra) {
  return "prefix=/opt/" + name + "\nlibdir=${prefix}/lib\nName: " + name + "\nVersion: 1.0\nDescription: the " + name +
         " package\nLibs: -L${libdir} -l" + name + "\nCflags: -I${prefix}/include\n" + extra;
}

struct Sweep {
  const char* label;
  std::string dir;
  std::vector<std::string> args;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s LODEX\n", argv[0]);
    return 2;
  }
  const std::string lodex = argv[1];
  char base_name[] = "/tmp/lodex-sweep-XXXXXX";
  const std::string base = mkdtemp(base_name);
  for (const char* dir : {"/chain", "/wide", "/line"}) mkdir((base + dir).c_str(), 0755);
  for (int i = 0; i < 100000; ++i)
    write(base + "/chain/c" + std::to_string(i) + ".lx",
          package("c" + std::to_string(i), i + 1 < 100000 ? "Requires: c" + std::to_string(i + 1) + " >= 1.0\n" : ""));
  std::string hub;
  for (int i = 0; i < 10000; ++i) {
    write(base + "/wide/w" + std::to_string(i) + ".lx", package("w" + std::to_string(i), ""));
    if (i % 5 == 0) hub += (hub.empty() ? "" : ", ") + std::string("w") + std::to_string(i);
  }
  write(base + "/wide/hub.lx", package("hub", "Requires: " + hub + "\n"));
  std::string words;
  while (words.size() < (50u << 20)) words += " -DWORD_" + std::to_string(words.size());
  write(base + "/line/big.lx", "Name: big\nVersion: 1\nDescription: d\nConflicts: nothing\nCflags:" + words + "\n");

  const std::vector<Sweep> sweeps = {
      {"chain --static --libs", base + "/chain", {"--static", "--libs", "c0"}},
      {"chain --exists", base + "/chain", {"--exists", "c0"}},
      {"wide --list-all", base + "/wide", {"--list-all"}},
      {"wide --cflags", base + "/wide", {"--cflags", "hub"}},
      {"line --cflags", base + "/line", {"--cflags", "big"}},
  };

  // The least address space the program starts in: what --version needs.
  size_t low = 1 << 20, high = 1u << 30;
  while (high - low > (256 << 10)) {
    const size_t mid = (low + high) / 2;
    (run(lodex, {"--version"}, base, mid).status == 0 ? high : low) = mid;
  }
  const size_t floor = high;
  printf("the program starts in %zu KiB of address space\n", floor >> 10);

  int failures = 0, runs = 0;
  for (const Sweep& sweep : sweeps) {
    const Result expected = run(lodex, sweep.args, sweep.dir, 0);
    if (expected.status != 0) {
      printf("FAIL: %s without a limit: status %d\n%s", sweep.label, expected.status, expected.err.c_str());
      failures++;
      continue;
    }
    int answered = 0, out_of_memory = 0;
    // From the floor up, in steps that double, until the answer comes twice.
    for (size_t extra = 512 << 10; answered < 2 && extra < (4ul << 30); extra *= 2) {
      for (size_t limit : {floor + extra, floor + extra + extra / 2}) {
        const Result result = run(lodex, sweep.args, sweep.dir, limit);
        runs++;
        if (result.status == 0 && result.out == expected.out) {
          answered++;
        } else if (result.status == 1 && result.err.find("Out of memory\n") != std::string::npos &&
                   expected.out.compare(0, result.out.size(), result.out) == 0) {
          // (A listing may have printed some of its lines before.)
          out_of_memory++;
        } else {
          printf("FAIL: %s in %zu KiB: status %d, %zu bytes out (%s), err: %.300s\n", sweep.label, limit >> 10,
                 result.status, result.out.size(), result.out == expected.out ? "the answer" : "not the answer",
                 result.err.c_str());
          failures++;
        }
      }
    }
    printf("%s %s: %d limits out of memory, %d answered\n", answered ? "ok:" : "FAIL:", sweep.label, out_of_memory,
           answered);
    if (!answered) failures++;
  }
  printf("%d runs, %d failures\n", runs, failures);
  std::string remove = "rm -rf '" + base + "'";
  if (system(remove.c_str()) != 0) failures++;
  return failures == 0 ? 0 : 1;
}
