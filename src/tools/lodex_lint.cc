// lodex-lint: checks package files for their authors and packagers.
//
//   lodex-lint [--search-path] FILE.lx...
//
// Prints one line per problem, "FILE:LINE: error: ..." or "FILE:LINE:
// warning: ...", and ends with status 0 when no file has an error, 1
// otherwise (2 for a wrong command line).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "build_config.h"
#include "client/environment.h"
#include "client/search_path.h"
#include "tools/linter.h"

namespace {

using lodex::impl::append_path_list;
using lodex::impl::Environment;
using lodex::impl::PathPart;
using lodex::impl::search_path_parts;

// The search path lodex would use.
std::vector<std::string> search_dirs() {
  std::vector<std::string> dirs;
  const Environment environment = Environment::from_process();
  for (const PathPart& part : search_path_parts(environment, std::nullopt, LODEX_DEFAULT_LX_PATH))
    append_path_list(dirs, part.dirs);
  return dirs;
}

// The bytes of the file, or the reason they cannot be read.
bool read_file(const std::string& path, std::string& content, std::string& problem) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "rb"), fclose);
  if (!file) {
    problem = strerror(errno);
    return false;
  }
  struct stat info;
  if (fstat(fileno(file.get()), &info) != 0) {
    problem = strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    problem = strerror(EISDIR);
    return false;
  }
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, got);
  if (ferror(file.get())) {
    problem = strerror(errno);
    return false;
  }
  return true;
}

int usage() {
  fputs("usage: lodex-lint [--search-path] FILE.lx...\n"
        "Checks package files: errors are what makes lodex refuse a file or a\n"
        "user's build fail, warnings what works here but not elsewhere. With\n"
        "--search-path, also that the packages a file requires are in lodex's\n"
        "search path (LODEX_PATH, LODEX_LIBDIR).\n",
        stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  lodex::impl::LintOptions options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--search-path") {
      options.check_search_path = true;
    } else if (arg == "--help") {
      usage();
      return 0;
    } else if (arg == "--version") {
      printf("%s\n", LODEX_VERSION);
      return 0;
    } else if (arg.size() > 1 && arg[0] == '-') {
      fprintf(stderr, "lodex-lint: unknown option %s\n", arg.c_str());
      return usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) return usage();
  if (options.check_search_path) options.search_dirs = search_dirs();

  bool errors = false;
  std::string report;
  for (const std::string& file : files) {
    std::string content, problem;
    if (!read_file(file, content, problem)) {
      report += file + ":1: error: cannot be read: " + problem + "\n";
      errors = true;
      continue;
    }
    for (const lodex::impl::LintProblem& problem : lodex::impl::lint_package_file(file, content, options)) {
      report += file + ":" + std::to_string(problem.line) + (problem.error ? ": error: " : ": warning: ") +
                problem.message + "\n";
      errors = errors || problem.error;
    }
  }
  if (fwrite(report.data(), 1, report.size(), stdout) != report.size() || fflush(stdout) != 0) {
    fprintf(stderr, "lodex-lint: failed to write standard output\n");
    return 1;
  }
  return errors ? 1 : 0;
}
