// lodex-lint's checks of the licence and origin lines (License,
// License.file, Copyright, Source, Supplier), which lodex itself gives no
// meaning and a bill of materials reads: errors for a License that is no
// SPDX expression or names an identifier the SPDX licence list does not
// have (LicenseRef- and AdditionRef- references are anyone's); warnings
// for a deprecated or miscased identifier, a License.file that is not
// there, a Source that is no URL, and a keyword given twice (the first
// line counts).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "tools/linter.h"

namespace lodex::impl {

bool is_origin_keyword(std::string_view keyword);

class OriginChecks {
 public:
  // For a package file in that directory (a relative License.file is
  // relative to it), looked at with io's calls.
  OriginChecks(std::string file_dir, const Io& io) : file_dir_(std::move(file_dir)), io_(io) {}

  // One line of an origin keyword: its value as written, and expanded.
  void take(int line, const std::string& keyword, std::string_view written, const std::string& value,
            std::vector<LineProblem>& problems);

 private:
  void check_license(int line, const std::string& value, std::vector<LineProblem>& problems) const;

  std::string file_dir_;
  const Io& io_;
  std::map<std::string, int> seen_;  // keyword: its first line
};

}  // namespace lodex::impl
