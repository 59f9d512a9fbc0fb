// Drives lodex through the registered case tables, three ways: the lodex
// program itself; the library in this process (lodex_run, a fresh client
// per case); and the library answering each case twice on one client (the
// second answer is the one checked, the log file put back between them).
// The expected bytes are the same for all three.
//
//   lodex_e2e_tests --lodex=PATH --version=VERSION --default-path=PATH
//                   --target-dir=DIR --examples=DIR [gtest flags]
//
// "@VERSION@", "@DEFAULT_PATH@" and "@TARGET_DIR@" in a case stand for the
// version, the built-in search path and the built-in directory of target
// profiles the binary was built with, "@EXAMPLES@" for the examples/
// directory of the source tree.
// Set LODEX_E2E_KEEP=1 to keep the directories of failing cases.
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <lodex/lodex.h>

#include "api/client_access.h"
#include "case.h"
#include "test_support/api_answer.h"

namespace {

std::string lodex_binary;
// A copy of the program that an unprivileged user can run wherever the
// build directory is (a checkout in a directory only root may enter): the
// front end, and beside it the module it loads.
std::string shared_lodex_binary;
constexpr char kProgramModule[] = "liblodex-program.so";
std::string expected_version;
std::string lodex_default_path;
std::string lodex_target_dir;
std::string examples_dir;

constexpr int kHangSeconds = 300;  // a guard against hangs, not a timing check
constexpr uid_t kNobody = 65534;

void replace_all(std::string& text, const std::string& marker, const std::string& value) {
  for (size_t pos = text.find(marker); pos != std::string::npos;
       pos = text.find(marker, pos + value.size()))
    text.replace(pos, marker.size(), value);
}

std::string substitute(std::string text, const std::string& dir) {
  replace_all(text, "@DIR@", dir);
  replace_all(text, "@VERSION@", expected_version);
  replace_all(text, "@DEFAULT_PATH@", lodex_default_path);
  replace_all(text, "@TARGET_DIR@", lodex_target_dir);
  replace_all(text, "@EXAMPLES@", examples_dir);
  return text;
}

// Shows a line with its invisible bytes spelled out and its end marked.
std::string visible(const std::string& line) {
  std::string shown;
  for (unsigned char c : line) {
    if (c == '\\') {
      shown += "\\\\";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[8];
      snprintf(buffer, sizeof buffer, "\\x%02x", c);
      shown += buffer;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown + "$";
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + " (no line end)");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A line diff: "-" expected only, "+" actual only, " " both. Long texts are
// shown around their first difference instead.
std::string line_diff(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> a = split_lines(expected);
  const std::vector<std::string> b = split_lines(actual);
  std::ostringstream diff;
  if (a.size() * b.size() > 4'000'000) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    diff << "  (" << a.size() << " lines expected, " << b.size() << " actual; first difference at line "
         << i + 1 << ")\n";
    for (size_t k = i; k < std::min(a.size(), i + 3); ++k) diff << "  -" << visible(a[k]) << "\n";
    for (size_t k = i; k < std::min(b.size(), i + 3); ++k) diff << "  +" << visible(b[k]) << "\n";
    return diff.str();
  }
  std::vector<std::vector<unsigned>> common(a.size() + 1, std::vector<unsigned>(b.size() + 1, 0));
  for (size_t i = a.size(); i-- > 0;)
    for (size_t j = b.size(); j-- > 0;)
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1
                                  : std::max(common[i + 1][j], common[i][j + 1]);
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      diff << "   " << visible(a[i++]) << "\n";
      j++;
    } else if (j < b.size() && (i == a.size() || common[i][j + 1] >= common[i + 1][j])) {
      diff << "  +" << visible(b[j++]) << "\n";
    } else {
      diff << "  -" << visible(a[i++]) << "\n";
    }
  }
  return diff.str();
}

// Empty when the text meets the expectation, otherwise a readable report.
std::string check(const char* label, const Expectation& expectation, const std::string& actual,
                  const std::string& dir) {
  if (expectation.mode == Expectation::Mode::same_lines) {
    std::vector<std::string> expected = split_lines(substitute(expectation.texts[0], dir));
    std::vector<std::string> seen = split_lines(actual);
    std::sort(expected.begin(), expected.end());
    std::sort(seen.begin(), seen.end());
    if (expected == seen) return "";
    auto join = [](const std::vector<std::string>& lines) {
      std::string text;
      for (const std::string& line : lines) text += line + "\n";
      return text;
    };
    return std::string(label) + " lines differ, sorted (-expected +actual):\n" +
           line_diff(join(expected), join(seen));
  }
  if (expectation.mode == Expectation::Mode::exact) {
    const std::string expected = substitute(expectation.make ? expectation.make() : expectation.texts[0], dir);
    if (actual == expected) return "";
    return std::string(label) + " differs (-expected +actual):\n" + line_diff(expected, actual);
  }
  size_t pos = 0;
  for (const std::string& fragment : expectation.texts) {
    const std::string wanted = substitute(fragment, dir);
    size_t found = actual.find(wanted, pos);
    if (found == std::string::npos)
      return std::string(label) + " lacks, in order, the text\n   " + visible(wanted) +
             "\n  It was:\n" + line_diff("", actual);
    pos = found + wanted.size();
  }
  return "";
}

void make_parents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  chmod(path, 0700);
  return remove(path);
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
  std::string problem;  // set when the run itself went wrong
};

enum class Mode { program, library, twice };

// What a log file holds, or that there is none, to put it back. A path
// that is no regular file (a device such as /dev/full) is left alone.
struct SavedFile {
  explicit SavedFile(std::string path_) : path(std::move(path_)) {
    struct stat info;
    const bool found = lstat(path.c_str(), &info) == 0;
    regular = found && S_ISREG(info.st_mode);
    missing = !found;
    if (regular) content = read_file(path);
  }
  void restore() const {
    struct stat info;
    if (regular)
      write_file(path, content);
    else if (missing && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      unlink(path.c_str());
  }
  std::string path;
  bool regular = false;
  bool missing = false;
  std::string content;
};

Result ask_library(lodex_client* client, const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  for (const std::string& a : argv) args.push_back(a.c_str());
  lodex_output* output = nullptr;
  Result result;
  result.status = lodex_run(client, static_cast<int>(args.size()), args.data(), &output);
  if (output == nullptr) {
    result.problem = "lodex_run gave no output (" + std::to_string(result.status) + ")";
    return result;
  }
  Answer answer = take_answer(result.status, output);
  result.out = std::move(answer.out);
  result.err = std::move(answer.err);
  return result;
}

// The case answered by the library in this process, in the case directory;
// the process goes back to its own working directory afterwards unless
// told it will end (a child that gave up root may not enter it again).
Result run_library(const std::vector<std::string>& argv, const std::vector<std::string>& envp,
                   const std::string& dir, Mode mode, const std::string& log_path, bool return_after = true) {
  Result result;
  char* previous = getcwd(nullptr, 0);
  if (chdir(dir.c_str()) != 0) {
    result.problem = "chdir: " + std::string(strerror(errno));
    free(previous);
    return result;
  }
  std::vector<const char*> entries;
  for (const std::string& e : envp) entries.push_back(e.c_str());
  entries.push_back(nullptr);
  lodex_client* client = lodex_client_new_from(entries.data());
  if (mode == Mode::twice) {
    // The case's files were made just now and stay as they are, so the
    // second answer may use everything the first one read.
    lodex::impl::client_of(client).cache.recent_ns = 0;
    const SavedFile log(log_path);
    const Result first = ask_library(client, argv);
    if (!first.problem.empty()) result = first;
    if (!log_path.empty()) log.restore();
  }
  if (result.problem.empty()) result = ask_library(client, argv);
  lodex_client_free(client);
  if (return_after && chdir(previous) != 0) result.problem += "chdir back failed";
  free(previous);
  return result;
}

void write_exactly(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n <= 0) _exit(125);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

bool read_exactly(int fd, void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The same as an unprivileged user: in a child process, which can give up
// root without taking the runner with it.
Result run_library_as_nobody(const std::vector<std::string>& argv, const std::vector<std::string>& envp,
                             const std::string& dir, Mode mode, const std::string& log_path) {
  Result result;
  int answer[2];
  if (pipe(answer) != 0) {
    result.problem = std::string("pipe: ") + strerror(errno);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(answer[0]);
    if (getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
    const Result child = run_library(argv, envp, dir, mode, log_path, false);
    for (const std::string* text : {&child.out, &child.err, &child.problem}) {
      const uint64_t size = text->size();
      write_exactly(answer[1], &size, sizeof size);
      write_exactly(answer[1], text->data(), text->size());
    }
    write_exactly(answer[1], &child.status, sizeof child.status);
    _exit(0);
  }
  close(answer[1]);
  bool ok = true;
  for (std::string* text : {&result.out, &result.err, &result.problem}) {
    uint64_t size = 0;
    ok = ok && read_exactly(answer[0], &size, sizeof size);
    if (!ok) break;
    text->resize(size);
    ok = read_exactly(answer[0], &(*text)[0], size);
  }
  ok = ok && read_exactly(answer[0], &result.status, sizeof result.status);
  close(answer[0]);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  if (!ok) result.problem = "the child answering the case ended early (" + std::to_string(wait_status) + ")";
  return result;
}

// The copy of the program for unprivileged runs, made on first use in a
// directory anyone may enter.
const std::string& shared_binary() {
  if (!shared_lodex_binary.empty()) return shared_lodex_binary;
  char templ[] = "/tmp/lodex-e2e-bin-XXXXXX";
  if (mkdtemp(templ) == nullptr || chmod(templ, 0755) != 0) return lodex_binary;
  const std::string copy = std::string(templ) + "/lodex";
  const std::string module = std::string(templ) + "/" + kProgramModule;
  const std::string built_dir = lodex_binary.substr(0, lodex_binary.rfind('/') + 1);
  write_file(copy, read_file(lodex_binary));
  write_file(module, read_file(built_dir + kProgramModule));
  if (chmod(copy.c_str(), 0755) != 0 || chmod(module.c_str(), 0755) != 0) return lodex_binary;
  shared_lodex_binary = copy;
  return shared_lodex_binary;
}

// Where a stream of the program goes: the runner's pipe, a file, or nowhere
// (closed).
struct Redirect {
  const std::optional<std::string>* file;
  int target;  // 1 or 2
  // In the child: true when the stream was redirected (or closed).
  bool apply() const {
    if (!*file) return false;
    if ((*file)->empty()) {
      close(target);
      return true;
    }
    const int fd = open((*file)->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(126);
    dup2(fd, target);
    close(fd);
    return true;
  }
};

Result run_process(const std::vector<std::string>& argv, const std::vector<std::string>& envp,
                   const std::string& dir, bool unprivileged, const Redirect& out = {nullptr, 1},
                   const Redirect& err = {nullptr, 2}) {
  Result result;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    result.problem = std::string("pipe: ") + strerror(errno);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[0]);
    close(err_pipe[1]);
    if (out.file) out.apply();
    if (err.file) err.apply();
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (unprivileged && getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : envp) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    execve(args[0], args.data(), env.data());
    dprintf(2, "runner: cannot run %s: %s\n", args[0], strerror(errno));
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);

  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
  char buffer[65536];
  while (open_count > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      result.problem = "lodex did not finish (killed after " + std::to_string(kHangSeconds) + " s)";
      break;
    }
    if (poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[k].fd);
        fds[k].fd = -1;
        open_count--;
      }
    }
  }
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  if (WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  } else if (result.problem.empty()) {
    result.problem = "lodex was killed by signal " + std::to_string(WTERMSIG(wait_status));
  }
  return result;
}

}  // namespace

class CaseRunner {
 public:
  // Runs one case; returns a report of everything that differs.
  static std::string run(const Case& c, Mode mode) {
    char templ[] = "/tmp/lodex-e2e-XXXXXX";
    const char* base = mkdtemp(templ);
    if (base == nullptr) return std::string("mkdtemp: ") + strerror(errno);
    const std::string dir = base;
    if (c.unprivileged_) chmod(base, 0755);

    std::string report = create_files(c, dir);
    if (report.empty() && c.generate_) c.generate_(dir);
    if (report.empty()) {
      const bool as_nobody = c.unprivileged_ && getuid() == 0;
      std::vector<std::string> argv = {as_nobody && mode == Mode::program ? shared_binary() : lodex_binary};
      if (c.program_name_) {
        const std::string link = dir + "/.bin/" + *c.program_name_;
        make_parents(link);
        if (::symlink(argv[0].c_str(), link.c_str()) != 0) report += "could not link " + link + "\n";
        argv[0] = link;
      }
      for (const std::string& a : c.args_) argv.push_back(substitute(a, dir));
      std::vector<std::string> envp;
      for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = getenv(passed)) envp.push_back(std::string(passed) + "=" + value);
      for (const auto& [name, value] : c.env_) envp.push_back(name + "=" + substitute(value, dir));

      Result result;
      if (mode == Mode::program) {
        const std::optional<std::string> out_file =
            c.stdout_to_ ? std::optional<std::string>(substitute(*c.stdout_to_, dir)) : std::nullopt;
        const std::optional<std::string> err_file =
            c.stderr_to_ ? std::optional<std::string>(substitute(*c.stderr_to_, dir)) : std::nullopt;
        result = run_process(argv, envp, dir, c.unprivileged_, {out_file ? &out_file : nullptr, 1},
                             {err_file ? &err_file : nullptr, 2});
      } else {
        std::string log_path;
        for (const auto& [name, value] : c.env_)
          if (name == "LODEX_LOG") log_path = substitute(value, dir);
        std::vector<std::string> entries;
        for (const auto& [name, value] : c.env_) entries.push_back(name + "=" + substitute(value, dir));
        result = c.unprivileged_ ? run_library_as_nobody(argv, entries, dir, mode, log_path)
                                 : run_library(argv, entries, dir, mode, log_path);
      }
      if (!result.problem.empty()) report += result.problem + "\n";
      if (result.status != c.status_)
        report += "exit status " + std::to_string(result.status) + ", expected " +
                  std::to_string(c.status_) + "\n";
      std::string out_report = check("stdout", c.out_, result.out, dir);
      std::string err_report = check("stderr", c.err_, result.err, dir);
      report += out_report.empty() ? "" : out_report;
      report += err_report.empty() ? "" : err_report;
      if (c.after_) {
        std::string after_report = c.after_(dir);
        if (!after_report.empty()) report += after_report + "\n";
      }
    }

    if (!report.empty() && getenv("LODEX_E2E_KEEP")) {
      report += "case directory kept: " + dir + "\n";
    } else {
      nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
    return report;
  }

 private:
  static std::string create_files(const Case& c, const std::string& dir) {
    for (const FileSpec& spec : c.files_) {
      const std::string path = dir + "/" + spec.path;
      make_parents(path);
      bool ok = true;
      switch (spec.kind) {
        case FileSpec::Kind::regular: {
          std::ofstream stream(path, std::ios::binary);
          const std::string content = substitute(spec.content, dir);
          stream.write(content.data(), static_cast<std::streamsize>(content.size()));
          ok = static_cast<bool>(stream);
          stream.close();
          ok = ok && chmod(path.c_str(), spec.mode) == 0;
          break;
        }
        case FileSpec::Kind::directory:
          ok = (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) &&
               chmod(path.c_str(), spec.mode) == 0;
          break;
        case FileSpec::Kind::symlink:
          ok = ::symlink(substitute(spec.content, dir).c_str(), path.c_str()) == 0;
          break;
        case FileSpec::Kind::fifo:
          ok = mkfifo(path.c_str(), spec.mode) == 0;
          break;
      }
      if (!ok) return "could not create " + path + ": " + strerror(errno) + "\n";
    }
    return "";
  }
};

namespace {

class CaseTest : public testing::Test {
 public:
  CaseTest(Case c, Mode mode) : case_(std::move(c)), mode_(mode) {}
  void TestBody() override {
    const std::string report = CaseRunner::run(case_, mode_);
    EXPECT_TRUE(report.empty()) << report;
  }

 private:
  Case case_;
  Mode mode_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--lodex=", 0) == 0) lodex_binary = arg.substr(8);
    if (arg.rfind("--version=", 0) == 0) expected_version = arg.substr(10);
    if (arg.rfind("--default-path=", 0) == 0) lodex_default_path = arg.substr(15);
    if (arg.rfind("--target-dir=", 0) == 0) lodex_target_dir = arg.substr(13);
    if (arg.rfind("--examples=", 0) == 0) examples_dir = arg.substr(11);
  }
  const std::pair<Mode, const char*> modes[] = {
      {Mode::program, "program"}, {Mode::library, "library"}, {Mode::twice, "twice"}};
  for (const auto& [mode, mode_name] : modes) {
    for (const RegisteredGroup& group : registered_groups()) {
      const std::string suite = std::string(mode_name) + "." + group.name;
      for (Case& c : group.make()) {
        if (mode != Mode::program && c.program_only()) continue;
        const std::string name = c.name();
        const Mode m = mode;
        testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                              [c, m]() -> testing::Test* { return new CaseTest(c, m); });
      }
    }
  }
  // Listing the cases (as ctest's discovery does) needs no program.
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (lodex_binary.empty() || access(lodex_binary.c_str(), X_OK) != 0 || expected_version.empty()) {
    std::cerr << "usage: " << argv[0]
              << " --lodex=PATH-TO-LODEX --version=ITS-VERSION --default-path=ITS-SEARCH-PATH"
                 " --target-dir=ITS-TARGET-PROFILE-DIRECTORY [gtest options]\n";
    return 2;
  }
  // Cases run in their own directories.
  if (char* absolute = realpath(lodex_binary.c_str(), nullptr)) {
    lodex_binary = absolute;
    free(absolute);
  }
  signal(SIGPIPE, SIG_IGN);
  const int status = RUN_ALL_TESTS();
  if (!shared_lodex_binary.empty()) {
    const std::string dir = shared_lodex_binary.substr(0, shared_lodex_binary.rfind('/'));
    unlink(shared_lodex_binary.c_str());
    unlink((dir + "/" + kProgramModule).c_str());
    rmdir(dir.c_str());
  }
  return status;
}
