// Checks of a package file for its author: what makes lodex refuse it or a
// user's build fail (errors), and what works on the author's machine but
// not elsewhere (warnings). The file is read as lodex reads it.
#pragma once

#include <string>
#include <vector>

#include "base/io.h"
#include "base/line_problem.h"

namespace lodex::impl {

struct LintOptions {
  // Check that the packages Requires, Requires.private and Conflicts name
  // are in these directories (as NAME.lx or NAME-uninstalled.lx); empty: no
  // such check.
  bool check_search_path = false;
  std::vector<std::string> search_dirs;
  // Check the file against what is installed: its -I and -L directories,
  // the libraries of its -l flags, what an archive needs (see
  // installed_checks.h); paths under this sysroot ("" for none).
  bool check_installed = false;
  std::string sysroot;
  // The package names of the search path, for the near names of one not
  // found (when check_search_path is set).
  std::vector<std::string> known_names;
  // The calls the checks make on the file system (and lodex's reader with
  // them); none: the system's.
  const Io* io = nullptr;
  const Io& file_system() const { return io ? *io : system_io(); }
};

// The lines a NUL byte cuts short (lodex reads a line only up to one), in
// order; a NUL byte in a comment cuts nothing.
std::vector<LineProblem> lint_nul_bytes(const std::string& content);

// The problems of the package file at path with these bytes, in line order.
std::vector<LineProblem> lint_package_file(const std::string& path, const std::string& content,
                                           const LintOptions& options);

}  // namespace lodex::impl
