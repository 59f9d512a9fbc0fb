// One end-to-end case: a command line, an environment, a tree of files, and
// what lodex must print and return. The runner starts lodex from an empty
// environment plus what the case sets, in a fresh temporary directory that
// is also its working directory. "@DIR@" in arguments, environment values,
// file contents, link targets and expected texts stands for that directory,
// "@TARGET_DIR@" for the built-in directory of target profiles.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct FileSpec {
  enum class Kind { regular, directory, symlink, fifo };
  Kind kind;
  std::string path;     // relative to the case directory
  std::string content;  // file content, or the target of a link
  unsigned mode;        // permission bits
};

struct Expectation {
  enum class Mode { exact, contains, same_lines };
  Mode mode = Mode::exact;
  // exact: the whole text. contains: fragments that must all appear, in this
  // order (for texts that are not lodex's own, such as GLib's messages).
  // same_lines: the whole text, its lines in any order (for listings in
  // GLib's hash-table order).
  std::vector<std::string> texts{""};
  // exact, for a text too large to keep in every copy of the tables: made
  // when the case runs.
  std::function<std::string()> make;
};

class Case {
 public:
  explicit Case(std::string name) : name_(std::move(name)) {}

  Case& args(std::vector<std::string> words);
  Case& env(std::string name, std::string value);
  // Package search path only: sets LODEX_LIBDIR, so that the built-in
  // default path is not searched.
  Case& search(std::string path) { return env("LODEX_LIBDIR", std::move(path)); }
  Case& file(std::string path, std::string content, unsigned mode = 0644);
  Case& dir(std::string path, unsigned mode = 0755);
  Case& symlink(std::string path, std::string target);
  Case& fifo(std::string path);
  // Runs lodex as an unprivileged user (nobody) when the runner is root, so
  // that file permissions take effect.
  Case& unprivileged();
  // Standard output or standard error of the program goes to this file
  // (such as /dev/full), or is closed when the file is empty; only the
  // program runs such a case.
  Case& stdout_to(std::string file);
  Case& stderr_to(std::string file);
  // The program runs under this name (a link to it, such as
  // aarch64-linux-gnu-lodex); only the program runs such a case.
  Case& program_name(std::string name);

  Case& out(std::string text);
  Case& out_made(std::function<std::string()> make);
  Case& err(std::string text);
  Case& out_contains(std::vector<std::string> fragments);
  Case& out_lines(std::string text);
  Case& err_contains(std::vector<std::string> fragments);
  Case& status(int code);
  // A check of the case directory after the run (for the log file).
  Case& after(std::function<std::string(const std::string& dir)> check);
  // Writes a large fixture into the case directory just before the run.
  Case& generate(std::function<void(const std::string& dir)> writer);

  const std::string& name() const { return name_; }
  bool program_only() const { return program_only_; }

 private:
  friend class CaseRunner;
  std::string name_;
  std::vector<std::string> args_;
  std::vector<std::pair<std::string, std::string>> env_;
  std::vector<FileSpec> files_;
  bool unprivileged_ = false;
  bool program_only_ = false;
  std::optional<std::string> stdout_to_;
  std::optional<std::string> stderr_to_;
  std::optional<std::string> program_name_;
  Expectation out_;
  Expectation err_;
  int status_ = 0;
  std::function<std::string(const std::string&)> after_;
  std::function<void(const std::string&)> generate_;
};

// A named table of cases. Each cases file defines its groups at namespace
// scope; the runner registers one test per case.
struct CaseGroup {
  CaseGroup(const char* name, std::function<std::vector<Case>()> make);
};

struct RegisteredGroup {
  const char* name;
  std::function<std::vector<Case>()> make;
};
std::vector<RegisteredGroup>& registered_groups();

// Helpers for the tables.
std::string read_file(const std::string& path);
// Writes the file, unless it holds the content already.
void write_file(const std::string& path, const std::string& content);
// A valid package file: Name, Version and Description lines, then the extra
// lines.
std::string package_file(const std::string& name, const std::string& extra = "",
                         const std::string& version = "1.0");
// A case on the example packages of examples/ alone.
Case example(std::string name, std::vector<std::string> args);
// The message lodex prints for a name that is not in the search path.
std::string not_in_path(const std::string& name);
