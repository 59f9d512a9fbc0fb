// lodex-lint's checks of a package file against what is installed: the
// directories its -I and -L flags name, the library files its -l flags ask
// for, and what a static archive needs that the file does not declare.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/linter.h"

namespace lodex::impl {

// What of a package file the checks look at, its variables expanded.
struct InstalledFacts {
  struct Word {
    int line;
    std::string field;  // Cflags, Libs or Libs.private
    std::string word;   // one argument, unquoted
  };
  std::vector<Word> flags;
  std::string prefix;  // the prefix variable's value, or ""
  // Packages of Requires and Requires.private, and the line naming each.
  std::vector<std::pair<std::string, int>> requires;
};

// Finds what lies outside the file: -I and -L directories that do not
// exist (under LintOptions::sysroot), -l libraries that none of the file's
// -L directories nor the linker's own directories hold, and, for a library
// installed only as an archive, the symbols it leaves undefined that no
// library of the file (nor the C library) defines. Symbols are read with nm;
// without nm that last check is left out. Each library's symbols are read
// once; archives over 64 MiB are not read.
std::vector<LineProblem> check_installed(const InstalledFacts& facts, const LintOptions& options);

// The directories the GNU linker searches by default on this machine: the
// multiarch ones of its triplet first, then /usr/local/lib, /lib, /usr/lib.
std::vector<std::string> linker_default_dirs();

}  // namespace lodex::impl
