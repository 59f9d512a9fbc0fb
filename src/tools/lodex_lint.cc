// lodex-lint: checks package files and target profiles for their authors
// and packagers.
//
//   lodex-lint [--search-path] [--installed] [--sysroot=DIR] FILE.lx|FILE.lxtarget...
//
// Prints one line per problem, "FILE:LINE: error: ..." or "FILE:LINE:
// warning: ...", and ends with status 0 when no file has an error, 1
// otherwise (2 for a wrong command line).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/io.h"
#include "base/text.h"
#include "build_config.h"
#include "client/environment.h"
#include "client/search_path.h"
#include "client/target_profile.h"
#include "tools/linter.h"

namespace {

using lodex::impl::append_path_list;
using lodex::impl::Environment;
using lodex::impl::LineProblem;
using lodex::impl::PathPart;
using lodex::impl::search_path_parts;

// The search path lodex would use: for LODEX_TARGET, its profile's path in
// place of the built-in one. False, with the reason, when the target has
// no usable profile.
bool search_dirs(std::vector<std::string>& dirs, std::string& problem) {
  const Environment environment = Environment::from_process();
  std::string builtin = LODEX_DEFAULT_LX_PATH;
  if (environment.target && !environment.target->empty()) {
    lodex::impl::TargetLookup lookup = lodex::impl::find_target_profile(
        *environment.target, lodex::impl::target_profile_dirs(environment.target_path, LODEX_DEFAULT_TARGET_DIR),
        lodex::impl::system_io());
    if (!lookup.profile) {
      problem = std::move(lookup.error);
      return false;
    }
    builtin = lookup.profile->path;
  }
  for (const PathPart& part : search_path_parts(environment, std::nullopt, builtin.c_str()))
    append_path_list(dirs, part.dirs);
  return true;
}

// The problems of a target profile, which lodex finds by the target's name:
// the file's name without its extension.
std::vector<LineProblem> lint_profile(const std::string& path, const std::string& content) {
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string target = name.substr(0, name.size() - (sizeof lodex::impl::kTargetProfileExtension - 1));
  std::vector<LineProblem> problems;
  if (!lodex::impl::is_target_name(target))
    problems.push_back({1, true,
                        "lodex finds a profile by the name of its target, and '" + target +
                            "' is not one: name a target with letters, digits, '.', '_', '+' and '-'"});
  for (LineProblem& problem : lodex::impl::read_target_profile(target, path, content).problems)
    problems.push_back(std::move(problem));
  for (LineProblem& problem : lodex::impl::lint_nul_bytes(content)) problems.push_back(std::move(problem));
  // Whoever may write the profile, or put another in its place, decides
  // what lodex answers for the target.
  for (std::string& exposure : lodex::impl::profile_exposures(path, lodex::impl::system_io()))
    problems.push_back({1, false, std::move(exposure)});
  std::stable_sort(problems.begin(), problems.end(),
                   [](const LineProblem& a, const LineProblem& b) { return a.line < b.line; });
  return problems;
}

// The bytes of the file, or the reason they cannot be read. A FIFO is read
// (it ends with its writer), a device is not (it may never end).
bool read_file(const std::string& path, std::string& content, std::string& problem) {
  struct stat info;
  int error = 0;
  switch (lodex::impl::read_file(lodex::impl::system_io(), path.c_str(), true, content, info, error)) {
    case lodex::impl::FileRead::read:
      return true;
    case lodex::impl::FileRead::other_kind:
      problem = S_ISDIR(info.st_mode) ? strerror(EISDIR) : "it is not a regular file";
      return false;
    case lodex::impl::FileRead::open_failed:
    case lodex::impl::FileRead::read_failed:
      break;
  }
  problem = strerror(error);
  return false;
}

// The package names in the search directories, for near names.
std::vector<std::string> package_names(const std::vector<std::string>& dirs) {
  std::vector<std::string> names;
  const lodex::impl::Io& io = lodex::impl::system_io();
  for (const std::string& dir : dirs) {
    DIR* handle = io.opendir(dir.c_str());
    if (handle == nullptr) continue;
    while (const struct dirent* entry = io.readdir(handle)) {
      const std::string name = entry->d_name;
      if (lodex::impl::ends_with(name, ".lx")) names.push_back(name.substr(0, name.size() - 3));
    }
    io.closedir(handle);
  }
  return names;
}

int usage() {
  fputs("usage: lodex-lint [--search-path] [--installed] [--sysroot=DIR] FILE.lx|FILE.lxtarget...\n"
        "Checks package files and target profiles: errors are what makes lodex\n"
        "refuse a file or a user's build fail, warnings what works here but not\n"
        "elsewhere. With --search-path, also that the packages a file requires\n"
        "are in lodex's search path (LODEX_PATH, LODEX_LIBDIR, LODEX_TARGET).\n"
        "With --installed, also that its directories and libraries are installed\n"
        "(under the sysroot DIR of --sysroot), and that an archive installed\n"
        "without a shared library has what it needs declared.\n",
        stderr);
  return 2;
}

int lint(int argc, char** argv) {
  lodex::impl::LintOptions options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--search-path") {
      options.check_search_path = true;
    } else if (arg == "--installed") {
      options.check_installed = true;
    } else if (arg.rfind("--sysroot=", 0) == 0) {
      options.sysroot = arg.substr(strlen("--sysroot="));
      while (options.sysroot.size() > 1 && options.sysroot.back() == '/') options.sysroot.pop_back();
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
  if (options.check_search_path) {
    std::string problem;
    if (!search_dirs(options.search_dirs, problem)) {
      fprintf(stderr, "lodex-lint: %s", problem.c_str());
      return 2;
    }
    options.known_names = package_names(options.search_dirs);
  }

  bool errors = false;
  std::string report;
  for (const std::string& file : files) {
    std::string content, problem;
    if (!read_file(file, content, problem)) {
      report += file + ":1: error: cannot be read: " + problem + "\n";
      errors = true;
      continue;
    }
    const std::vector<LineProblem> problems = lodex::impl::ends_with(file, lodex::impl::kTargetProfileExtension)
                                                  ? lint_profile(file, content)
                                                  : lodex::impl::lint_package_file(file, content, options);
    for (const LineProblem& problem : problems) {
      report += file + ":" + std::to_string(problem.line) +
                (problem.error ? ": error: " : problem.note ? ": note: " : ": warning: ") + problem.message + "\n";
      errors = errors || problem.error;
    }
  }
  if (fwrite(report.data(), 1, report.size(), stdout) != report.size() || fflush(stdout) != 0) {
    fprintf(stderr, "lodex-lint: failed to write standard output\n");
    return 1;
  }
  return errors ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return lint(argc, argv);
  } catch (const std::bad_alloc&) {
    // Running out of memory ends the check as it ends lodex.
    const ssize_t ignored = write(2, "Out of memory\n", 14);
    (void)ignored;
    return 1;
  }
}
