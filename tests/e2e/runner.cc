// Drives lodex through the registered case tables, three ways: the lodex
// program itself; the library in this process (lodex_run, a fresh client
// per case); and the library answering each case twice on one client (the
// second answer is the one checked, the log file put back between them).
// The expected bytes are the same for all three.
//
//   lodex_e2e_tests --lodex=PATH --version=VERSION --default-path=PATH
//                   --target-dir=DIR --examples=DIR [--cache | --cache-root=DIR]
//                   [gtest flags]
//
// With --cache the cases run the program's way only, through the answer
// cache (tests cache.GROUP.CASE): every case directory is made first (in a
// new directory under /tmp, or in --cache-root=DIR, where what is already
// as a case wants it is left alone), left to age past the cache's racy
// window, then each case runs twice with LODEX_CACHE_DIR set; the second
// run must give the same answer as a hit (the loader's trace, LD_DEBUG,
// shows that the program proper did not run), except for the runs that are not
// recorded (--debug, LODEX_DEBUG_SPEW, LODEX_LOG, a stream to a full disk),
// which must write no record and be misses, and are listed at the end. A
// case's closed stream is a descriptor open for reading here: its run is a
// hit the second time when the first one wrote a record.
//
// "@VERSION@", "@DEFAULT_PATH@" and "@TARGET_DIR@" in a case stand for the
// version, the built-in search path and the built-in directory of target
// profiles the binary was built with, "@EXAMPLES@" for the examples/
// directory of the source tree.
// Set LODEX_E2E_KEEP=1 to keep the directories of failing cases.
#include <dirent.h>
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
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include <lodex/lodex.h>

#include "api/client_access.h"
#include "case.h"
#include "test_support/api_answer.h"

namespace {

std::string lodex_binary;
// A copy of the program that an unprivileged user can run wherever the
// build directory is (a checkout in a directory only root may enter): the
// front end, and beside it the program proper it runs.
std::string shared_lodex_binary;
constexpr char kProgram[] = "lodex-program";
// In the loader's trace of the program proper, which it names by the name
// it was run as (the front end's): the library the front end never loads.
constexpr char kProgramMark[] = "libglib-2.0";
std::string expected_version;
std::string lodex_default_path;
std::string lodex_target_dir;
std::string examples_dir;

constexpr int kHangSeconds = 300;  // a guard against hangs, not a timing check
constexpr uid_t kNobody = 65534;

// The search resumes behind the inserted value, so a value that contains its own marker is not
// expanded again and the loop ends. The marker must not be empty.
void replace_all(std::string& text, const std::string& marker, const std::string& value) {
  for (size_t pos = text.find(marker); pos != std::string::npos;
       pos = text.find(marker, pos + value.size()))
    text.replace(pos, marker.size(), value);
}

// Markers are replaced one after the other, so a value put in early is still searched for the
// markers that follow it.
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
  // The loop reads unsigned bytes, so those from 0x80 up compare as large numbers and print as two
  // hex digits. An escape byte becomes \x1b, which fits the buffer with its terminator. The
  // closing "$" makes trailing spaces show, as in the flag lines that end with one.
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
  // Line ends are dropped, so a last line without one gets a note instead: "a\nb" gives "a" and "b
  // (no line end)". Without it, a diff between "a" and "a\n" would show no difference. Empty text
  // gives no lines.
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
  // The table below needs a cell for each pair of lines. Above four million pairs, for example
  // 2001 by 2000 lines, just three lines from each side are shown, starting at the first
  // difference.
  if (a.size() * b.size() > 4'000'000) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    diff << "  (" << a.size() << " lines expected, " << b.size() << " actual; first difference at line "
         << i + 1 << ")\n";
    for (size_t k = i; k < std::min(a.size(), i + 3); ++k) diff << "  -" << visible(a[k]) << "\n";
    for (size_t k = i; k < std::min(b.size(), i + 3); ++k) diff << "  +" << visible(b[k]) << "\n";
    return diff.str();
  }
  // common[i][j] is the length of the longest common run of lines, gaps allowed, between a from i
  // on and b from j on. The extra row and column stay zero and stand for an exhausted side, which
  // is why the table is filled from the end.
  std::vector<std::vector<unsigned>> common(a.size() + 1, std::vector<unsigned>(b.size() + 1, 0));
  for (size_t i = a.size(); i-- > 0;)
    for (size_t j = b.size(); j-- > 0;)
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1
                                  : std::max(common[i + 1][j], common[i][j + 1]);
  size_t i = 0, j = 0;
  // The walk from the front takes equal lines as common and otherwise steps to the side that keeps
  // more matches ahead. On a tie the actual line comes first: expected "x" against actual "y"
  // prints "+y", then "-x". Once one side is used up, the rest of the other is printed.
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
  // Order is ignored but repetition is not: both sides are sorted, not made unique, so a line
  // printed twice must be expected twice.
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
    // A text made by a function takes precedence over the stored one, and the function is not
    // called until the check. Markers are replaced in either.
    const std::string expected = substitute(expectation.make ? expectation.make() : expectation.texts[0], dir);
    if (actual == expected) return "";
    return std::string(label) + " differs (-expected +actual):\n" + line_diff(expected, actual);
  }
  // Each fragment is searched for behind the end of the one before, so fragments must appear in
  // the given order and may not overlap. Text between them is ignored.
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

// Creates the directories above path but not its last component. The search starts at 1 to skip
// the root slash: "/tmp/d/pc/foo.lx" tries /tmp, /tmp/d and /tmp/d/pc. Results are not looked at,
// since most of these exist already; a real failure shows when the caller creates the entry
// itself.
void make_parents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
}

// (chmod follows a link: a link's target, such as the program a case runs
// under another name, is left as it is)
int remove_entry(const char* path, const struct stat*, int type, struct FTW*) {
  if (type != FTW_SL && type != FTW_SLN) chmod(path, 0700);
  return remove(path);
}

struct Result {
  // Stays -1 when there is no exit status to report, for example after death by a signal.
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
    // lstat does not follow links, so a log path that is a symbolic link counts as existing but
    // not regular, and restore() leaves it alone.
    struct stat info;
    const bool found = lstat(path.c_str(), &info) == 0;
    regular = found && S_ISREG(info.st_mode);
    missing = !found;
    if (regular) content = read_file(path);
  }
  // Three outcomes: a regular file gets its old content back, a file that was absent before and is
  // regular now is removed, and everything else stays untouched.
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

// The pointers passed on borrow from argv, which has to outlive the call. The first entry is the
// program name, as in a real command line.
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
  // The directory is changed before the client is made, so relative paths in the case mean the
  // same as for the program, which also starts in the case directory.
  if (chdir(dir.c_str()) != 0) {
    result.problem = "chdir: " + std::string(strerror(errno));
    free(previous);
    return result;
  }
  // The client gets the case's own environment as a null-terminated array, not that of the test
  // process. The entries point into envp.
  std::vector<const char*> entries;
  for (const std::string& e : envp) entries.push_back(e.c_str());
  entries.push_back(nullptr);
  lodex_client* client = lodex_client_new_from(entries.data());
  if (mode == Mode::twice) {
    // The case's files were made just now and stay as they are, so the
    // second answer may use everything the first one read.
    lodex::impl::client_of(client).cache.recent_ns = 0;
    // The log is saved before the first answer and put back after it. Otherwise the second answer
    // would append to the first one's lines and the checked log would hold them twice.
    const SavedFile log(log_path);
    const Result first = ask_library(client, argv);
    if (!first.problem.empty()) result = first;
    if (!log_path.empty()) log.restore();
  }
  // A problem in the first of two answers is kept and reported, and the second is then not asked
  // for.
  if (result.problem.empty()) result = ask_library(client, argv);
  lodex_client_free(client);
  if (return_after && chdir(previous) != 0) result.problem += "chdir back failed";
  free(previous);
  return result;
}

// For the forked child only: on failure it ends the whole process. A write may take fewer bytes
// than asked, so the loop goes on until all are gone.
void write_exactly(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n <= 0) _exit(125);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// Returns false if the stream ends before size bytes have come, which is how the parent notices a
// child that died halfway.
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
  // The child sends standard output, standard error and the problem text, each as a 64-bit length
  // and its bytes, then the status. The parent must read in the same order and with the same
  // types.
  if (pid == 0) {
    close(answer[0]);
    // The group goes first, because after setuid the process no longer has the right to change it.
    // A runner that is not root skips this and keeps its own user.
    if (getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
    const Result child = run_library(argv, envp, dir, mode, log_path, false);
    for (const std::string* text : {&child.out, &child.err, &child.problem}) {
      const uint64_t size = text->size();
      write_exactly(answer[1], &size, sizeof size);
      write_exactly(answer[1], text->data(), text->size());
    }
    write_exactly(answer[1], &child.status, sizeof child.status);
    // _exit keeps the child from running the exit handlers and flushing the buffered output it
    // inherited from the runner.
    _exit(0);
  }
  // The parent must give up its copy of the write end. Otherwise a child that dies early would not
  // cause an end of file and the reads would wait forever.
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
  // Waiting comes after reading: an answer larger than the pipe's buffer blocks the child until
  // the parent has taken it.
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
  const std::string program = std::string(templ) + "/" + kProgram;
  const std::string built_dir = lodex_binary.substr(0, lodex_binary.rfind('/') + 1);
  write_file(copy, read_file(lodex_binary));
  write_file(program, read_file(built_dir + kProgram));
  if (chmod(copy.c_str(), 0755) != 0 || chmod(program.c_str(), 0755) != 0) return lodex_binary;
  shared_lodex_binary = copy;
  return shared_lodex_binary;
}

// Where a stream of the program goes: the runner's pipe, a file, or nowhere
// (closed).
struct Redirect {
  // Points to an optional owned by the caller, which must live until the fork. A null pointer
  // means that the case asks for no redirection.
  const std::optional<std::string>* file;
  int target;  // 1 or 2
  // In the child: true when the stream was redirected (or closed).
  bool apply() const {
    if (!*file) return false;
    if ((*file)->empty()) {
      close(target);
      return true;
    }
    // This runs before the child changes directory and gives up root, so the file is opened with
    // the runner's rights.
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
    // The pipes become streams 1 and 2 first, and a redirection then replaces one of them. The
    // pipe's original descriptors are closed so that the program does not hold them open.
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
    // execve does not search PATH, so args[0] has to be a usable path. It returns only on failure;
    // the message then travels through standard error into the report, with status 127.
    execve(args[0], args.data(), env.data());
    dprintf(2, "runner: cannot run %s: %s\n", args[0], strerror(errno));
    _exit(127);
  }
  // With these write ends still open in the runner, the pipes would not reach end of file and the
  // loop below would run until the deadline.
  close(out_pipe[1]);
  close(err_pipe[1]);

  // Both pipes are watched together. Reading one to its end first could deadlock with a program
  // that is blocked writing to the other.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
  char buffer[65536];
  while (open_count > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // The deadline covers the whole run, not the time since the last output, so a program that
    // prints endlessly is stopped as well.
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
  // The child is also collected after a kill, so no zombie process remains.
  waitpid(pid, &wait_status, 0);
  if (WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  } else if (result.problem.empty()) {
    // A run killed at the deadline also ends by a signal; the test on problem keeps the message
    // about the timeout.
    result.problem = "lodex was killed by signal " + std::to_string(WTERMSIG(wait_status));
  }
  return result;
}

}  // namespace

// The pass of the answer cache (--cache): each case runs twice in a case
// directory made once and left to age, through one cache directory; the
// first run writes the record, the second must be a hit (the loader's
// trace shows that the program proper did not run) with the same answer.
struct CachePass {
  std::string root;           // holds all below
  std::string cache;          // LODEX_CACHE_DIR of the runs
  std::string nobody_cache;   // the same for runs as nobody
  std::string traces;         // LD_DEBUG_OUTPUT of the second runs
  std::string nobody_traces;  // the same for runs as nobody
  bool keep = false;          // the root was given: it stays
  std::map<std::string, std::string> preparation_problems;
  std::vector<std::string> expected_misses;
  std::vector<std::string> hits_not_certain;  // recorded, as they may be
  int hits = 0;
};

// Room for every record of the cases (the largest answers are tens of MB).
constexpr const char* kRoomyCache = "LODEX_CACHE_MAX=4294967296";

class CaseRunner {
 public:
  // Runs one case; returns a report of everything that differs.
  static std::string run(const Case& c, Mode mode) {
    char templ[] = "/tmp/lodex-e2e-XXXXXX";
    const char* base = mkdtemp(templ);
    if (base == nullptr) return std::string("mkdtemp: ") + strerror(errno);
    const std::string dir = base;
    if (c.unprivileged_) chmod(base, 0755);

    std::string report = create_files(c, dir, false);
    if (report.empty() && c.generate_) c.generate_(dir);
    if (report.empty()) report = run_in(c, mode, dir, {}, nullptr);

    if (!report.empty() && getenv("LODEX_E2E_KEEP")) {
      report += "case directory kept: " + dir + "\n";
    } else {
      nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
    return report;
  }

  // Makes the case's directory for the cache's pass, or brings one made
  // before up to date: what is as the case wants it is left alone.
  static std::string prepare(const Case& c, const std::string& dir) {
    make_parents(dir);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "mkdir " + dir + ": " + strerror(errno);
    if (chmod(dir.c_str(), c.unprivileged_ ? 0755 : 0700) != 0) return "chmod " + dir + ": " + strerror(errno);
    // A log left by an earlier pass goes (the case makes it anew if it has
    // one).
    for (const auto& [name, value] : c.env_) {
      const std::string path = substitute(value, dir);
      struct stat info;
      if (name == "LODEX_LOG" && path.rfind(dir + "/", 0) == 0 && lstat(path.c_str(), &info) == 0 &&
          S_ISREG(info.st_mode))
        unlink(path.c_str());
    }
    std::string report = create_files(c, dir, true);
    if (report.empty() && c.generate_) c.generate_(dir);
    if (c.program_name_) {
      const std::string link = dir + "/.bin/" + *c.program_name_;
      make_parents(link);
      char target[4096];
      const ssize_t length = readlink(link.c_str(), target, sizeof target);
      if (length < 0 || std::string(target, static_cast<size_t>(length)) != lodex_binary) {
        unlink(link.c_str());
        if (::symlink(lodex_binary.c_str(), link.c_str()) != 0) report += "could not link " + link + "\n";
      }
    }
    // A file a stream goes to is there before the runs, so that they do
    // not change the directory.
    for (const std::optional<std::string>* file : {&c.stdout_to_, &c.stderr_to_}) {
      if (!*file) continue;
      const std::string path = substitute(**file, dir);
      if (path.rfind(dir + "/", 0) != 0) continue;
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    }
    return report;
  }

  // The case twice through the cache, in its prepared directory.
  static std::string run_cached(const Case& c, const std::string& label, const std::string& dir,
                                CachePass& pass) {
    const bool as_nobody = c.unprivileged_ && getuid() == 0;
    const std::vector<std::string> cache_env = {
        "LODEX_CACHE_DIR=" + (as_nobody ? pass.nobody_cache : pass.cache), kRoomyCache};
    std::string log_path;
    for (const auto& [name, value] : c.env_)
      if (name == "LODEX_LOG") log_path = substitute(value, dir);
    const SavedFile log(log_path);

    const std::string& cache = as_nobody ? pass.nobody_cache : pass.cache;
    const std::string trace = (as_nobody ? pass.nobody_traces : pass.traces) + "/" + label;
    auto traced = [&](const std::string& which) {
      std::vector<std::string> env = cache_env;
      env.push_back("LD_DEBUG=files");
      env.push_back("LD_DEBUG_OUTPUT=" + trace + which);
      return env;
    };
    Result first, second;
    const auto records_before = record_stamps(cache);
    std::string report = run_in(c, Mode::program, dir, traced(".first"), &first);
    const bool wrote = record_stamps(cache) != records_before;
    if (!report.empty()) report = "the first run (recording):\n" + report;
    if (!log_path.empty()) log.restore();
    const std::string second_report = run_in(c, Mode::program, dir, traced(".second"), &second);
    if (!second_report.empty()) report += "the second run (a hit):\n" + second_report;

    const bool first_loaded = program_ran(trace + ".first");
    const bool second_loaded = program_ran(trace + ".second");
    // (the first run too may be a hit, in a case directory kept from before)
    const bool recorded = wrote || !first_loaded;
    const bool hit = !second_loaded;
    const auto [recording, why] = expected_recording(c);
    if (recording == Recording::expected && !hit) {
      report += std::string("the second run was no hit: it ran ") + kProgram +
                (recorded ? "" : "; the first run wrote no record") + "\n";
    } else if (recording == Recording::not_expected && (wrote || hit)) {
      report += "a run with " + why + " is not to be recorded, but " +
                (wrote ? "the first run wrote a record" : "the second run was a hit") + "\n";
    } else if (recording == Recording::either && recorded != hit) {
      report += std::string("the first run ") + (recorded ? "wrote a record" : "wrote none") +
                ", but the second run was " + (hit ? "a hit" : "no hit") + "\n";
    } else if (!hit) {
      pass.expected_misses.push_back(label + " (" + why + ")");
    } else {
      pass.hits++;
      if (!why.empty()) pass.hits_not_certain.push_back(label + " (" + why + ")");
      if (first.status != second.status || first.out != second.out || first.err != second.err)
        report += "the hit answered otherwise than the run that recorded it:\n" +
                  check("stdout", {Expectation::Mode::exact, {first.out}, nullptr}, second.out, dir) +
                  check("stderr", {Expectation::Mode::exact, {first.err}, nullptr}, second.err, dir) +
                  "exit status " + std::to_string(second.status) + ", recorded " + std::to_string(first.status) +
                  "\n";
    }
    if (!report.empty() && getenv("LODEX_E2E_KEEP")) report += "case directory: " + dir + "\n";
    return report;
  }

 private:
  // Runs the case in DIR, whose files are made; the program's runs get
  // EXTRA_ENV too. Returns a report of everything that differs, and the
  // result in *SEEN.
  static std::string run_in(const Case& c, Mode mode, const std::string& dir,
                            const std::vector<std::string>& extra_env, Result* seen) {
    std::string report;
    const bool as_nobody = c.unprivileged_ && getuid() == 0;
    std::vector<std::string> argv = {as_nobody && mode == Mode::program ? shared_binary() : lodex_binary};
    if (c.program_name_) {
      const std::string link = dir + "/.bin/" + *c.program_name_;
      make_parents(link);
      char target[4096];
      const ssize_t length = readlink(link.c_str(), target, sizeof target);
      const bool there = length > 0 && std::string(target, static_cast<size_t>(length)) == argv[0];
      if (!there && ::symlink(argv[0].c_str(), link.c_str()) != 0) report += "could not link " + link + "\n";
      argv[0] = link;
    }
    for (const std::string& a : c.args_) argv.push_back(substitute(a, dir));
    std::vector<std::string> envp;
    for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = getenv(passed)) envp.push_back(std::string(passed) + "=" + value);
    for (const auto& [name, value] : c.env_) envp.push_back(name + "=" + substitute(value, dir));
    envp.insert(envp.end(), extra_env.begin(), extra_env.end());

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
      report += "exit status " + std::to_string(result.status) + ", expected " + std::to_string(c.status_) + "\n";
    report += check("stdout", c.out_, result.out, dir);
    report += check("stderr", c.err_, result.err, dir);
    if (c.after_) {
      std::string after_report = c.after_(dir);
      if (!after_report.empty()) report += after_report + "\n";
    }
    if (seen != nullptr) *seen = std::move(result);
    return report;
  }

  // Whether a loader's trace PREFIX.PID is the program proper's (the front
  // end, a program without the dynamic loader, leaves none of its own). The
  // traces are removed.
  static bool program_ran(const std::string& prefix) {
    const std::string folder = prefix.substr(0, prefix.rfind('/'));
    const std::string start = prefix.substr(folder.size() + 1) + ".";
    bool loaded = false;
    if (DIR* listing = opendir(folder.c_str())) {
      while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.rfind(start, 0) != 0) continue;
        const std::string path = folder + "/" + name;
        if (read_file(path).find(kProgramMark) != std::string::npos) loaded = true;
        unlink(path.c_str());
      }
      closedir(listing);
    }
    return loaded;
  }

  // Makes the case's files in DIR. KEEP: DIR may hold them from before;
  // what is already as the case wants it is left alone, times and all.
  static std::string create_files(const Case& c, const std::string& dir, bool keep) {
    for (const FileSpec& spec : c.files_) {
      const std::string path = dir + "/" + spec.path;
      make_parents(path);
      struct stat info;
      const bool found = keep && lstat(path.c_str(), &info) == 0;
      bool ok = true;
      switch (spec.kind) {
        case FileSpec::Kind::regular: {
          const std::string content = substitute(spec.content, dir);
          if (found && S_ISREG(info.st_mode) && (info.st_mode & 07777) == spec.mode &&
              (chmod(path.c_str(), 0600) == 0 && read_file(path) == content)) {
            ok = chmod(path.c_str(), spec.mode) == 0;
            break;
          }
          if (found) nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
          std::ofstream stream(path, std::ios::binary);
          stream.write(content.data(), static_cast<std::streamsize>(content.size()));
          ok = static_cast<bool>(stream);
          stream.close();
          ok = ok && chmod(path.c_str(), spec.mode) == 0;
          break;
        }
        case FileSpec::Kind::directory:
          if (found && !S_ISDIR(info.st_mode)) unlink(path.c_str());
          if (found && S_ISDIR(info.st_mode) && (info.st_mode & 07777) == spec.mode) break;
          ok = (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) && chmod(path.c_str(), spec.mode) == 0;
          break;
        case FileSpec::Kind::symlink: {
          const std::string target = substitute(spec.content, dir);
          if (found && S_ISLNK(info.st_mode)) {
            char now[4096];
            const ssize_t length = readlink(path.c_str(), now, sizeof now);
            if (length >= 0 && std::string(now, static_cast<size_t>(length)) == target) break;
          }
          if (found) nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
          ok = ::symlink(target.c_str(), path.c_str()) == 0;
          break;
        }
        case FileSpec::Kind::fifo:
          if (found && S_ISFIFO(info.st_mode)) break;
          if (found) nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
          ok = mkfifo(path.c_str(), spec.mode) == 0;
          break;
      }
      if (!ok) return "could not create " + path + ": " + strerror(errno) + "\n";
    }
    return "";
  }

  // Whether the case's answer is to be recorded, and why not. A stream the
  // case closes is, in the runner, a descriptor open for reading only (the
  // child's /dev/null takes its number), so that the program finds it open:
  // its run is recorded when it writes nothing there.
  enum class Recording { expected, not_expected, either };
  static std::pair<Recording, std::string> expected_recording(const Case& c) {
    for (const std::string& a : c.args_)
      if (a == "--debug") return {Recording::not_expected, "--debug"};
    for (const auto& [name, value] : c.env_)
      if (name == "LODEX_DEBUG_SPEW" || name == "LODEX_LOG") return {Recording::not_expected, name};
    // A package file that may not be read leaves its run no record unless
    // it was opened in a directory held open (what the failed open saw has
    // no other stamp); root may read it (an unprivileged case runs as
    // nobody).
    if (c.unprivileged_ || geteuid() != 0)
      for (const FileSpec& spec : c.files_)
        if (spec.kind == FileSpec::Kind::regular && (spec.mode & 0444) == 0)
          return {Recording::either, "a package file that may not be read"};
    const std::pair<const std::optional<std::string>*, const char*> streams[] = {
        {&c.stdout_to_, "standard output"}, {&c.stderr_to_, "standard error"}};
    for (const auto& [file, stream] : streams) {
      if (!*file) continue;
      if ((*file)->empty()) return {Recording::either, std::string("a closed ") + stream};
      if (**file == "/dev/full") return {Recording::not_expected, std::string(stream) + " to a full disk"};
    }
    return {Recording::expected, ""};
  }

  // The records in the cache directory, each with its inode and mtime.
  static std::map<std::string, std::pair<ino_t, int64_t>> record_stamps(const std::string& cache) {
    std::map<std::string, std::pair<ino_t, int64_t>> stamps;
    if (DIR* listing = opendir(cache.c_str())) {
      while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        struct stat info;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lxr") == 0 &&
            lstat((cache + "/" + name).c_str(), &info) == 0)
          stamps[name] = {info.st_ino, int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
      }
      closedir(listing);
    }
    return stamps;
  }

 public:
  static bool unprivileged(const Case& c) { return c.unprivileged_; }
};

namespace {

// Holds its own copy of the case, since the tables built in main() are gone by the time the test
// runs.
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

class CachedCaseTest : public testing::Test {
 public:
  CachedCaseTest(Case c, std::string label, std::shared_ptr<CachePass> pass)
      : case_(std::move(c)), label_(std::move(label)), pass_(std::move(pass)) {}
  void TestBody() override {
    const auto problem = pass_->preparation_problems.find(label_);
    ASSERT_TRUE(problem == pass_->preparation_problems.end()) << problem->second;
    const std::string report = CaseRunner::run_cached(case_, label_, case_dir(*pass_, label_), *pass_);
    EXPECT_TRUE(report.empty()) << report;
  }
  static std::string case_dir(const CachePass& pass, const std::string& label) {
    return pass.root + "/cases/" + label;
  }

 private:
  Case case_;
  std::string label_;
  std::shared_ptr<CachePass> pass_;
};

// A directory of the pass, made if missing, of MODE and, for runs as
// nobody when the runner is root, nobody's.
std::string pass_dir(const std::string& path, mode_t mode, bool nobodys) {
  if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
    std::cerr << "mkdir " << path << ": " << strerror(errno) << "\n";
    exit(2);
  }
  if (chmod(path.c_str(), mode) != 0 || (nobodys && getuid() == 0 && chown(path.c_str(), kNobody, kNobody) != 0)) {
    std::cerr << "cannot set up " << path << ": " << strerror(errno) << "\n";
    exit(2);
  }
  return path;
}

// Makes every case's directory, then waits until all of it (and the
// program) is old enough to be recorded.
void prepare_cache_pass(CachePass& pass, const std::string& given_root) {
  if (!given_root.empty()) {
    make_parents(given_root + "/");
    pass.root = pass_dir(given_root, 0755, false);
    pass.keep = true;
  } else {
    char templ[] = "/tmp/lodex-e2e-cache-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
      std::cerr << "mkdtemp: " << strerror(errno) << "\n";
      exit(2);
    }
    pass.root = pass_dir(templ, 0755, false);
  }
  pass.cache = pass_dir(pass.root + "/cache", 0700, false);
  pass.nobody_cache = pass_dir(pass.root + "/cache-nobody", 0700, true);
  pass.traces = pass_dir(pass.root + "/traces", 0700, false);
  pass.nobody_traces = pass_dir(pass.root + "/traces-nobody", 0700, true);
  pass_dir(pass.root + "/cases", 0755, false);
  bool unprivileged = false;
  for (const RegisteredGroup& group : registered_groups()) {
    for (const Case& c : group.make()) {
      const std::string label = std::string(group.name) + "." + c.name();
      const std::string report = CaseRunner::prepare(c, CachedCaseTest::case_dir(pass, label));
      if (!report.empty()) pass.preparation_problems[label] = report;
      unprivileged = unprivileged || CaseRunner::unprivileged(c);
    }
  }
  // (made before the wait: the copy of the program is an input too)
  if (unprivileged && getuid() == 0) shared_binary();
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
}

// Removes the pass's directory, its directories opened up on the way (a
// case's unreadable directory, made by a runner that is not root).
void remove_tree(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return;
  if (!S_ISDIR(info.st_mode)) {
    unlink(path.c_str());
    return;
  }
  chmod(path.c_str(), 0700);
  std::vector<std::string> names;
  if (DIR* listing = opendir(path.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
  }
  for (const std::string& name : names) remove_tree(path + "/" + name);
  rmdir(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  bool cache_pass = false;
  std::string cache_root;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--lodex=", 0) == 0) lodex_binary = arg.substr(8);
    if (arg.rfind("--version=", 0) == 0) expected_version = arg.substr(10);
    if (arg.rfind("--default-path=", 0) == 0) lodex_default_path = arg.substr(15);
    if (arg.rfind("--target-dir=", 0) == 0) lodex_target_dir = arg.substr(13);
    if (arg.rfind("--examples=", 0) == 0) examples_dir = arg.substr(11);
    if (arg == "--cache") cache_pass = true;
    if (arg.rfind("--cache-root=", 0) == 0) {
      cache_pass = true;
      cache_root = arg.substr(13);
    }
  }
  const auto pass = std::make_shared<CachePass>();
  if (cache_pass) {
    for (const RegisteredGroup& group : registered_groups()) {
      const std::string suite = std::string("cache.") + group.name;
      for (Case& c : group.make()) {
        const std::string name = c.name();
        const std::string label = std::string(group.name) + "." + name;
        testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                              [c, label, pass]() -> testing::Test* { return new CachedCaseTest(c, label, pass); });
      }
    }
  } else {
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
  }
  // Listing the cases (as ctest's discovery does) needs no program.
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (lodex_binary.empty() || access(lodex_binary.c_str(), X_OK) != 0 || expected_version.empty()) {
    std::cerr << "usage: " << argv[0]
              << " --lodex=PATH-TO-LODEX --version=ITS-VERSION --default-path=ITS-SEARCH-PATH"
                 " --target-dir=ITS-TARGET-PROFILE-DIRECTORY [--cache | --cache-root=DIR] [gtest options]\n";
    return 2;
  }
  // Cases run in their own directories.
  if (char* absolute = realpath(lodex_binary.c_str(), nullptr)) {
    lodex_binary = absolute;
    free(absolute);
  }
  signal(SIGPIPE, SIG_IGN);
  if (cache_pass) prepare_cache_pass(*pass, cache_root);
  const int status = RUN_ALL_TESTS();
  if (cache_pass) {
    std::cout << "answer cache: " << pass->hits << " cases answered by a hit; " << pass->expected_misses.size()
              << " cases not recorded, as expected:\n";
    for (const std::string& miss : pass->expected_misses) std::cout << "  " << miss << "\n";
    std::cout << "recorded, writing nothing to the stream they close:\n";
    for (const std::string& hit : pass->hits_not_certain) std::cout << "  " << hit << "\n";
    if (!pass->keep && !(status != 0 && getenv("LODEX_E2E_KEEP"))) remove_tree(pass->root);
  }
  if (!shared_lodex_binary.empty()) {
    const std::string dir = shared_lodex_binary.substr(0, shared_lodex_binary.rfind('/'));
    unlink(shared_lodex_binary.c_str());
    unlink((dir + "/" + kProgram).c_str());
    rmdir(dir.c_str());
  }
  return status;
}
