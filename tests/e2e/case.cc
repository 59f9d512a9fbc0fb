/*
 * Builds descriptions of end-to-end test cases through chained setters, each of which stores its
 * argument and returns the same Case. Nothing runs while a case is being described: callbacks are
 * only stored. Groups of cases enter one shared registry as their CaseGroup objects are
 * constructed. The free functions read and write files and compose texts that cases use as input
 * or expected output.
 */
#include "case.h"

#include <fstream>
#include <sstream>

Case& Case::args(std::vector<std::string> words) {
  args_ = std::move(words);
  return *this;
}

// Adds to the list, where args() replaces it: a name given twice stays there twice, in call order.
Case& Case::env(std::string name, std::string value) {
  env_.emplace_back(std::move(name), std::move(value));
  return *this;
}

Case& Case::file(std::string path, std::string content, unsigned mode) {
  files_.push_back({FileSpec::Kind::regular, std::move(path), std::move(content), mode});
  return *this;
}

Case& Case::dir(std::string path, unsigned mode) {
  files_.push_back({FileSpec::Kind::directory, std::move(path), "", mode});
  return *this;
}

Case& Case::symlink(std::string path, std::string target) {
  files_.push_back({FileSpec::Kind::symlink, std::move(path), std::move(target), 0});
  return *this;
}

Case& Case::fifo(std::string path) {
  files_.push_back({FileSpec::Kind::fifo, std::move(path), "", 0644});
  return *this;
}

Case& Case::unprivileged() {
  unprivileged_ = true;
  return *this;
}

// Also marks the case as program-only, as stderr_to() and program_name() do; no setter here clears
// that mark.
Case& Case::stdout_to(std::string file) {
  stdout_to_ = std::move(file);
  program_only_ = true;
  return *this;
}

Case& Case::stderr_to(std::string file) {
  stderr_to_ = std::move(file);
  program_only_ = true;
  return *this;
}

Case& Case::program_name(std::string name) {
  program_name_ = std::move(name);
  program_only_ = true;
  return *this;
}

// Each setter for standard output replaces the whole expectation, so the last call wins: out("a")
// followed by out_contains({"b"}) leaves only the fragment "b".
Case& Case::out(std::string text) {
  out_ = {Expectation::Mode::exact, {std::move(text)}, nullptr};
  return *this;
}

// Keeps the function uncalled beside an empty text, so the expected output need not be known while
// the case is described.
Case& Case::out_made(std::function<std::string()> make) {
  out_ = {Expectation::Mode::exact, {""}, std::move(make)};
  return *this;
}

Case& Case::err(std::string text) {
  err_ = {Expectation::Mode::exact, {std::move(text)}, nullptr};
  return *this;
}

Case& Case::out_contains(std::vector<std::string> fragments) {
  out_ = {Expectation::Mode::contains, std::move(fragments), nullptr};
  return *this;
}

Case& Case::out_lines(std::string text) {
  out_ = {Expectation::Mode::same_lines, {std::move(text)}, nullptr};
  return *this;
}

Case& Case::err_contains(std::vector<std::string> fragments) {
  err_ = {Expectation::Mode::contains, std::move(fragments), nullptr};
  return *this;
}

Case& Case::status(int code) {
  status_ = code;
  return *this;
}

Case& Case::after(std::function<std::string(const std::string&)> check) {
  after_ = std::move(check);
  return *this;
}

Case& Case::generate(std::function<void(const std::string&)> writer) {
  generate_ = std::move(writer);
  return *this;
}

// The vector is local to the function so that it is constructed on first use, even when a
// CaseGroup with static storage registers before this file's own statics are initialized.
std::vector<RegisteredGroup>& registered_groups() {
  static std::vector<RegisteredGroup> groups;
  return groups;
}

CaseGroup::CaseGroup(const char* name, std::function<std::vector<Case>()> make) {
  registered_groups().push_back({name, std::move(make)});
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& content) {
  // A file that holds the content already is left as it is, its times too
  // (the case directories the runner keeps for the answer cache).
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      if (text.str() == content) return;
    }
  }
  // Truncates an existing file; the temporary stream is closed at the end of this statement, so
  // the content can be read back at once.
  std::ofstream(path, std::ios::binary) << content;
}

// The extra text follows a complete line and is added as it is, so it brings its own newlines:
// "Requires: bar\n" becomes the fourth line.
std::string package_file(const std::string& name, const std::string& extra,
                         const std::string& version) {
  return "Name: " + name + "\nVersion: " + version + "\nDescription: the " + name +
         " package\n" + extra;
}

std::string not_in_path(const std::string& name) {
  return "Package " + name +
         " was not found in the lodex search path.\n"
         "Perhaps you should add the directory containing `" +
         name +
         ".lx'\n"
         "to the LODEX_PATH environment variable\n";
}

// The chain yields a reference to a temporary, so the return copies the finished Case. A caller's
// further env() calls come after these two entries.
Case example(std::string name, std::vector<std::string> args) {
  return Case(std::move(name))
      .env("LODEX_PATH", "@EXAMPLES@/lib/lodex:@EXAMPLES@/share/lodex")
      .env("LODEX_LIBDIR", "")
      .args(std::move(args));
}
