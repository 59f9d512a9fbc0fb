// Runs that meet failures: every call of every file-system operation lodex
// makes, failed in turn with a realistic error; writes of standard output
// and standard error that fail; every allocation of lodex's own code made
// to fail; package files rewritten while runs read them. Each run must end
// with the normal answer, or with status 1 and a message that names what
// failed: never a crash, a hang or a sanitizer's report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lodex/lodex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "api/client_access.h"
#include "failing_new.h"
#include "test_support/api_answer.h"
#include "test_support/temp_dir.h"

namespace {

using lodex::impl::Io;

const std::string kExamples = LODEX_EXAMPLES_DIR;

// The values index kOpNames and the call counters, so a new operation goes before count and its
// name into the same place in kOpNames. count is also the operation of a FaultyIo that fails
// nothing.
enum class Op { open, read, write, close, fstat, stat, lstat, opendir, readdir, closedir, count };
constexpr int kOps = static_cast<int>(Op::count);
const char* const kOpNames[kOps] = {"open", "read", "write", "close", "fstat",
                                    "stat", "lstat", "opendir", "readdir", "closedir"};

// The errors each operation may realistically meet.
std::vector<int> errors_of(Op op) {
  // EINTR has a rule of its own in check(): the run must then give the normal answer.
  switch (op) {
    case Op::open: return {EIO, EACCES, ENOMEM, EMFILE, EINTR};
    case Op::read: return {EIO, EINTR};
    case Op::write: return {EIO, ENOSPC, EINTR};
    case Op::close: return {EIO, EINTR};
    case Op::fstat: return {EIO, ENOMEM};
    case Op::stat: return {EIO, ENOMEM, EINTR};
    case Op::lstat: return {EIO, ENOMEM};
    case Op::opendir: return {EIO, ENOMEM, EMFILE, EINTR};
    case Op::readdir: return {EIO};
    case Op::closedir: return {EIO};
    case Op::count: break;
  }
  return {};
}

// The system's calls, but the n-th call of one operation fails (n = 0:
// none does). Counts every call, and knows which path a failed call was
// about.
class FaultyIo : public Io {
 public:
  FaultyIo(Op op = Op::count, int n = 0, int error = 0) : op_(op), n_(n), error_(error) {}

  int open(const char* path, int flags, mode_t mode) const override {
    // A failed open returns before the real call, so no descriptor is made that nobody would
    // close. The path is kept for a descriptor that was opened, because later calls get just the
    // number.
    if (fails(Op::open, path)) return -1;
    const int fd = Io::open(path, flags, mode);
    if (fd >= 0) fd_paths_[fd] = path;
    return fd;
  }
  ssize_t read(int fd, void* buffer, size_t size) const override {
    // Looking up a descriptor that was not opened here yields an empty path, which check() does
    // not accept as a name found in a message.
    if (fails(Op::read, fd_paths_[fd])) return -1;
    return Io::read(fd, buffer, size);
  }
  ssize_t write(int fd, const void* data, size_t size) const override {
    if (fails(Op::write, fd_paths_[fd])) return -1;
    return Io::write(fd, data, size);
  }
  int close(int fd) const override {
    // The path is copied first because its entry is erased before the close: the system may give
    // the same number to the next open. The real close runs even when a failure is due, so no
    // descriptor leaks over the many runs, and fails() comes after it so that errno is the
    // injected one.
    const std::string path = fd_paths_[fd];
    fd_paths_.erase(fd);
    const int rc = Io::close(fd);  // closed, whatever close says
    if (fails(Op::close, path)) return -1;
    return rc;
  }
  int fstat(int fd, struct stat* info) const override {
    if (fails(Op::fstat, fd_paths_[fd])) return -1;
    return Io::fstat(fd, info);
  }
  int stat(const char* path, struct stat* info) const override {
    if (fails(Op::stat, path)) return -1;
    return Io::stat(path, info);
  }
  int lstat(const char* path, struct stat* info) const override {
    if (fails(Op::lstat, path)) return -1;
    return Io::lstat(path, info);
  }
  DIR* opendir(const char* path) const override {
    if (fails(Op::opendir, path)) return nullptr;
    DIR* dir = Io::opendir(path);
    if (dir) dir_paths_[dir] = path;
    return dir;
  }
  struct dirent* readdir(DIR* dir) const override {
    // readdir returns null both at the end of a directory and on an error, and only errno tells
    // them apart; fails() sets it.
    if (fails(Op::readdir, dir_paths_[dir])) return nullptr;
    return Io::readdir(dir);
  }
  int closedir(DIR* dir) const override {
    const std::string path = dir_paths_[dir];
    dir_paths_.erase(dir);
    const int rc = Io::closedir(dir);
    if (fails(Op::closedir, path)) return -1;
    return rc;
  }

  int calls(Op op) const { return calls_[static_cast<size_t>(op)]; }
  const std::string& failed_on() const { return failed_on_; }
  bool failed() const { return failed_; }

 private:
  // Each call raises its operation's counter, whether or not that operation is the one to fail.
  // With read and n 2, the first read passes, the second fails and the third passes again, so a
  // caller that tries again after EINTR gets through.
  bool fails(Op op, const std::string& path) const {
    if (++calls_[static_cast<size_t>(op)] != n_ || op != op_) return false;
    failed_ = true;
    failed_on_ = path;
    // Set last, because the string assignment above may allocate and change errno.
    errno = error_;
    return true;
  }

  Op op_;
  int n_;
  int error_;
  mutable std::array<int, kOps> calls_{};
  mutable std::map<int, std::string> fd_paths_;
  mutable std::map<DIR*, std::string> dir_paths_;
  mutable std::string failed_on_;
  mutable bool failed_ = false;
};

std::string show(const Answer& answer) {
  return "status " + std::to_string(answer.status) + "\nout [" + answer.out + "]\nerr [" + answer.err + "]";
}

// Output written through a writer, as the program gets it; fails from the
// n-th write to a stream on. Its buffers are fixed, so that writing needs
// no allocation.
struct FailingWriter {
  int fail_stream = 0;  // LODEX_STDOUT or LODEX_STDERR, or 0
  int fail_at = 0;
  int error = EIO;
  int writes[3] = {0, 0, 0};
  char out[1 << 16];
  char err[1 << 16];
  size_t out_length = 0, err_length = 0;

  static int write(void* context, int stream, const char* data, size_t length) {
    FailingWriter& self = *static_cast<FailingWriter*>(context);
    // Only writes to the failing stream are counted, as the && stops at the first test. fail_at 1
    // fails them all; 2 would let the first one through. The return value is an errno number, or 0
    // for success.
    if (stream == self.fail_stream && ++self.writes[stream] >= self.fail_at) return self.error;
    char* buffer = stream == LODEX_STDOUT ? self.out : self.err;
    size_t& used = stream == LODEX_STDOUT ? self.out_length : self.err_length;
    // Both buffers have the same size, so the size of out serves for err too. What does not fit in
    // the 65536 bytes is dropped and still counts as written.
    const size_t room = sizeof self.out - used;
    const size_t n = length < room ? length : room;
    memcpy(buffer + used, data, n);
    used += n;
    return 0;
  }
};

// One question on one environment.
struct Query {
  std::vector<std::string> args;
  std::vector<std::string> environment;
};

// Holds a reference, so the Query must live longer than the Runner.
class Runner {
 public:
  explicit Runner(const Query& query) : query_(query) {}

  // One run with this I/O; twice runs it again on the same client (the
  // second answer counts).
  Answer ask(const Io& io, FailingWriter* writer = nullptr, bool twice = false) {
    std::vector<const char*> entries;
    for (const std::string& entry : query_.environment) entries.push_back(entry.c_str());
    // The call below passes no length: the null pointer ends the list.
    entries.push_back(nullptr);
    lodex_client* client = lodex_client_new_from(entries.data());
    lodex::impl::Client& impl = lodex::impl::client_of(client);
    impl.cache.recent_ns = 0;
    Answer answer;
    // The first run uses the client's own I/O, since io is put in place after it. A FaultyIo
    // therefore counts and fails only calls made from the second run on, on a client that has
    // already answered once.
    if (twice) answer = once(client, nullptr);
    impl.io = &io;
    answer = once(client, writer);
    lodex_client_free(client);
    return answer;
  }

 private:
  Answer once(lodex_client* client, FailingWriter* writer) {
    std::vector<const char*> argv = {"lodex"};
    for (const std::string& arg : query_.args) argv.push_back(arg.c_str());
    if (writer) {
      const int status = lodex_run_to(client, static_cast<int>(argv.size()), argv.data(), FailingWriter::write, writer);
      return {status, std::string(writer->out, writer->out_length), std::string(writer->err, writer->err_length), {}};
    }
    lodex_output* output = nullptr;
    const int status = lodex_run(client, static_cast<int>(argv.size()), argv.data(), &output);
    return take_answer(status, output);
  }

  const Query& query_;
};

class FaultsTest : public ::testing::Test {
 protected:
  FaultsTest() {
    // A cycle, a file read by name, a log, a directory given with a slash.
    tree.write("cycle/a.lx", "Name: a\nVersion: 1\nDescription: d\nRequires: b\nCflags: -DA\nLibs: -la\n");
    // b requires a again, which closes the cycle. c's conflict is with versions of a below 1, and
    // a is version 1, so the conflict is there to be checked but does not apply. self.lx requires
    // itself by its full path.
    tree.write("cycle/b.lx", "Name: b\nVersion: 1\nDescription: d\nRequires: a, c\nCflags: -DB\n");
    tree.write("cycle/c.lx", "Name: c\nVersion: 2\nDescription: d\nConflicts: a < 1\nLibs: -lc\n");
    tree.write("cycle/self.lx", "Name: s\nVersion: 1\nDescription: d\nRequires: " + tree.path() + "/cycle/self.lx\n");
    // A target: its profile found after a directory without one.
    tree.write("targets/board.lxtarget", "Sysroot: /board\nPath: " + tree.path() + "/board\nDefine: v=1\n");
    tree.write("board/t.lx", "Name: t\nVersion: 1\nDescription: d\nCflags: -I/usr/include/t\nLibs: -L/usr/lib -lt\n");
  }

  std::vector<Query> queries() const {
    const std::vector<std::string> examples = {"LODEX_PATH=" + kExamples + "/lib/lodex:" + kExamples + "/share/lodex",
                                               "LODEX_LIBDIR="};
    std::vector<std::string> logged = examples;
    logged.push_back("LODEX_LOG=" + tree.path() + "/log");
    const std::vector<std::string> cycle = {"LODEX_PATH=" + tree.path() + "/cycle/", "LODEX_LIBDIR="};
    const std::vector<std::string> target = {"LODEX_TARGET=board",
                                             "LODEX_TARGET_PATH=" + tree.path() + "/none:" + tree.path() + "/targets"};
    return {
        {{"--cflags", "libimage"}, examples},
        {{"--libs", "--static", "libimage"}, examples},
        {{"--modversion", "libwidget", "zlib"}, logged},
        {{"--print-errors", "--exists", "libpng >= 1.6, libjpeg"}, logged},
        {{"--list-all"}, examples},
        {{"--variable=prefix", "libpng"}, examples},
        {{"--print-variables", "--print-errors", "zlib"}, examples},
        {{"--print-requires", "--print-requires-private", "libimage"}, examples},
        {{"--uninstalled", "--print-errors", "libwidget"}, examples},
        {{"--debug", "--cflags", "zlib"}, examples},
        {{"--cflags", "--libs", "a"}, cycle},
        {{"--print-errors", "--exists", "c", tree.path() + "/cycle/self.lx"}, cycle},
        {{"--cflags", "--libs", "t"}, target},
    };
  }

  // The answer is the normal one, or status 1 with a message that names what
  // failed. A file that may not be read (EACCES) is left out as the
  // format says, with the message.
  void check(const Answer& normal, const Answer& faulty, const FaultyIo& io, int error, const std::string& label) {
    if (faulty == normal) return;
    // Searching for an empty string succeeds at once, so an empty path must be ruled out first or
    // any message would count as naming it.
    const bool named = !io.failed_on().empty() && faulty.err.find(io.failed_on()) != std::string::npos;
    const bool log = faulty.err.find("log file") != std::string::npos;
    // This comes before the status 1 branch: after EINTR even a well-worded error is wrong, since
    // a second try would have succeeded.
    if (error == EINTR) {
      ADD_FAILURE() << label << ": an interrupted call is tried again\n" << show(faulty);
    } else if (faulty.status == 1 && (named || log)) {
      return;
    } else if (error == EACCES && named) {
      // The status is free here: a run that leaves out one unreadable file may still end with
      // status 0.
      return;
    } else {
      ADD_FAILURE() << label << ": " << strerror(error) << " on '" << io.failed_on() << "'\nnormal: " << show(normal)
                    << "\nfaulty: " << show(faulty);
    }
  }

  TempDir tree;
};

TEST_F(FaultsTest, EveryFileSystemCallFailsInTurn) {
  int runs = 0;
  for (const Query& query : queries()) {
    Runner runner(query);
    for (bool twice : {false, true}) {
      const std::string log = tree.path() + "/log";
      // An old log is removed before each run, the counting one too, so that all begin with the
      // same files and call number n means the same call in each.
      unlink(log.c_str());
      // A run without failures gives the normal answer and the number of calls of each operation,
      // which bounds n below. Three opens, for instance, make 15 runs, one for each of the five
      // errors of open at each call.
      FaultyIo counting;
      const Answer normal = runner.ask(counting, nullptr, twice);
      for (int op = 0; op < kOps; ++op) {
        for (int n = 1; n <= counting.calls(static_cast<Op>(op)); ++n) {
          for (int error : errors_of(static_cast<Op>(op))) {
            unlink(log.c_str());
            FaultyIo faulty(static_cast<Op>(op), n, error);
            const Answer answer = runner.ask(faulty, nullptr, twice);
            runs++;
            check(normal, answer, faulty, error,
                  query.args[0] + "... " + kOpNames[op] + " #" + std::to_string(n) + (twice ? " (second run)" : ""));
          }
        }
      }
    }
  }
  // If the runs went past the FaultyIo, the counts would be 0, the loops would do nothing and no
  // check would fail; this bound catches that.
  EXPECT_GT(runs, 1000);
  std::cout << runs << " runs with a failed call\n";
}

TEST_F(FaultsTest, FailedWritesOfTheStreamsGiveStatusOne) {
  for (const Query& query : queries()) {
    Runner runner(query);
    FaultyIo io;
    FailingWriter plain;
    const Answer normal = runner.ask(io, &plain);
    for (int stream : {LODEX_STDOUT, LODEX_STDERR}) {
      const size_t length = stream == LODEX_STDOUT ? normal.out.size() : normal.err.size();
      if (length == 0) continue;
      for (int error : {EIO, ENOSPC, EPIPE}) {
        FailingWriter writer;
        writer.fail_stream = stream;
        writer.fail_at = 1;
        writer.error = error;
        const Answer answer = runner.ask(io, &writer);
        EXPECT_EQ(answer.status, 1) << query.args[0];
        if (stream == LODEX_STDOUT) {
          // The message follows whatever the run says on standard error anyway. When standard
          // error itself fails there is nowhere to put a message, so only the status is checked.
          EXPECT_EQ(answer.err, normal.err + "Failed to write standard output: " + strerror(error) + "\n")
              << query.args[0];
        }
      }
    }
  }
}

TEST_F(FaultsTest, EveryAllocationFailsInTurn) {
  int runs = 0;
  for (const Query& query : queries()) {
    Runner runner(query);
    FaultyIo io;
    FailingWriter plain;
    failing_new::arm(0, false);
    const Answer normal = runner.ask(io, &plain);
    // The count takes in the making of the client and the test's own vectors and strings in ask(),
    // not just the run. The last values of n may therefore lie beyond the run's last allocation;
    // then nothing fails and the answer is the normal one.
    const size_t allocations = failing_new::count();
    failing_new::disarm();
    ASSERT_GT(allocations, 0u);
    for (bool once : {true, false}) {
      for (size_t n = 1; n <= allocations; ++n) {
        FailingWriter writer;
        // The client is made before the failures begin: what fails is the run.
        std::vector<const char*> entries;
        for (const std::string& entry : query.environment) entries.push_back(entry.c_str());
        entries.push_back(nullptr);
        lodex_client* client = lodex_client_new_from(entries.data());
        std::vector<const char*> argv = {"lodex"};
        for (const std::string& arg : query.args) argv.push_back(arg.c_str());
        // Between arm() and disarm() stands the run alone: argv and the client are ready and the
        // writer has fixed buffers, because a failing allocation of the test's own would throw out
        // of the test.
        failing_new::arm(n, once);
        const int status = lodex_run_to(client, static_cast<int>(argv.size()), argv.data(), FailingWriter::write, &writer);
        failing_new::disarm();
        runs++;
        const Answer answer{status, std::string(writer.out, writer.out_length), std::string(writer.err, writer.err_length),
                            {}};
        const bool out_of_memory = answer.err.find("Out of memory\n") != std::string::npos;
        // Three ends are accepted: the normal answer, where the failure did no harm or n was not
        // reached; status 1 with the message; and LODEX_ERROR_NOMEM, whatever was written.
        if (!(answer == normal) && !(status == 1 && out_of_memory) && status != LODEX_ERROR_NOMEM)
          ADD_FAILURE() << query.args[0] << ": allocation " << n << (once ? "" : " on") << "\nnormal: " << show(normal)
                        << "\nfailed: " << show(answer);
        // The client is still usable.
        lodex_output* output = nullptr;
        // Asks the same client again with no failures armed, so state left half made by the failed
        // run would show as a different status or output.
        const int again = lodex_run(client, static_cast<int>(argv.size()), argv.data(), &output);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(again, normal.status);
        EXPECT_EQ(lodex_output_stdout(output, nullptr), normal.out);
        lodex_output_free(output);
        lodex_client_free(client);
      }
    }
  }
  std::cout << runs << " runs with failed allocations\n";
}

TEST_F(FaultsTest, FilesRewrittenWhileRunsReadThem) {
  // Each file ends with its Description line, so that a run that read part
  // of it finds it lacking and fails, and one that read it whole gives one
  // of the two answers.
  auto content = [](const std::string& name, int version) {
    const std::string v = std::to_string(version);
    // top requires mid, mid requires low and low has an empty Requires line. Version 1 has an
    // extra flag, so the two texts differ in length as well as in content.
    return "Requires: " + std::string(name == "top" ? "mid" : name == "mid" ? "low" : "") +
           "\nCflags: -D" + name + v + (version == 1 ? " -Dlonger-text-in-the-first" : "") + "\nName: " + name +
           "\nVersion: " + v + ".0\nDescription: rewritten\n";
  };
  for (const char* name : {"top", "mid", "low"}) tree.write(std::string("live/") + name + ".lx", content(name, 1));
  const std::string dir = tree.path() + "/live";
  std::atomic<bool> stop{false};
  std::thread rewriter([&] {
    int round = 0;
    while (!stop) {
      for (const char* name : {"top", "mid", "low"}) {
        const std::string path = dir + "/" + name + ".lx";
        // Versions alternate with period 2 and ways of writing with period 3, so six rounds cover
        // each pair: rounds 0 and 3 rename versions 1 and 2 into place, rounds 1 and 5 write
        // version 2 in place, rounds 2 and 4 version 1.
        const std::string text = content(name, 1 + round % 2);
        if (round % 3 == 0) {
          // Replaced whole by a rename.
          const std::string next = path + ".next";
          {
            const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0 && ::write(fd, text.data(), text.size()) < 0) ADD_FAILURE() << "write";
            if (fd >= 0) ::close(fd);
          }
          // rename swaps the name in one step, so an open by path finds the old file or the new
          // one, whole.
          rename(next.c_str(), path.c_str());
        } else {
          // Truncated and written again in place, in two pieces.
          const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
          if (fd >= 0) {
            // A reader may come while the file is empty or holds the first half; both lack the
            // Description line.
            if (::write(fd, text.data(), text.size() / 2) < 0 ||
                ::write(fd, text.data() + text.size() / 2, text.size() - text.size() / 2) < 0)
              ADD_FAILURE() << "write";
            ::close(fd);
          }
        }
      }
      round++;
    }
  });

  const std::vector<std::string> environment = {"LODEX_PATH=" + dir, "LODEX_LIBDIR="};
  std::vector<const char*> entries;
  for (const std::string& entry : environment) entries.push_back(entry.c_str());
  entries.push_back(nullptr);
  // One client answers again and again while the files change under it; the null in the loop below
  // stands for a new client, made and freed for each run.
  lodex_client* reused = lodex_client_new_from(entries.data());
  const std::vector<std::vector<const char*>> questions = {
      {"lodex", "--cflags", "top"}, {"lodex", "--modversion", "top", "mid", "low"}, {"lodex", "--list-all"}};
  int runs = 0, answered = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& question : questions) {
      for (lodex_client* client : {reused, static_cast<lodex_client*>(nullptr)}) {
        lodex_client* fresh = client ? nullptr : lodex_client_new_from(entries.data());
        lodex_output* output = nullptr;
        const int status = lodex_run(client ? client : fresh, static_cast<int>(question.size()), question.data(), &output);
        ASSERT_NE(output, nullptr);
        const std::string out = lodex_output_stdout(output, nullptr);
        EXPECT_TRUE(status == 0 || status == 1) << status;
        if (status == 0 && question[1] == std::string("--cflags")) {
          // Whole files only: each package's flags of one version.
          for (const char* name : {"top", "mid", "low"}) {
            const bool one = out.find(std::string("-D") + name + "1 -Dlonger") != std::string::npos;
            const bool two = out.find(std::string("-D") + name + "2 ") != std::string::npos;
            // Each package must show exactly one version's flag. The packages may differ from one
            // another, since top can be read before a rewrite and mid after it.
            EXPECT_TRUE(one != two) << out;
          }
          answered++;
        }
        if (status == 0 && question[1] == std::string("--modversion")) {
          EXPECT_TRUE(out == "1.0\n1.0\n1.0\n" || out.find("2.0\n") != std::string::npos) << out;
          for (char c : out) EXPECT_TRUE(c == '1' || c == '2' || c == '.' || c == '0' || c == '\n') << out;
        }
        lodex_output_free(output);
        if (fresh) lodex_client_free(fresh);
        runs++;
      }
    }
  }
  // The thread uses stop, dir and content by reference, so it is joined before they go out of
  // scope.
  stop = true;
  rewriter.join();
  lodex_client_free(reused);
  std::cout << runs << " runs, " << answered << " flags answers while the files changed\n";
  EXPECT_GT(runs, 10);
}

}  // namespace
