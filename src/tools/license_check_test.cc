// lodex-lint's checks of the licence and origin lines, through the linter.
#include "tools/license_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/temp_dir.h"
#include "tools/linter.h"
#include "tools/spdx_license_list.h"

namespace lodex::impl {
namespace {

const std::string kHead = "Name: good\nVersion: 1.0\nDescription: a good package\n";

// Flattens each problem to "LINE: error: MESSAGE" or "LINE: warning: MESSAGE", in the order the
// linter returns them, so that a case can state its result as plain strings. A note has its error
// flag unset and would read as a warning here.
std::vector<std::string> lint(const std::string& path, const std::string& content) {
  std::vector<std::string> lines;
  // The empty braces are default options.
  for (const LineProblem& problem : lint_package_file(path, content, {}))
    lines.push_back(std::to_string(problem.line) + (problem.error ? ": error: " : ": warning: ") + problem.message);
  return lines;
}

// The content goes to the linter as a string and p.lx is never written; its path matters because
// relative licence files and ${lxfiledir} are resolved against its directory.
TEST(LicenseCheckTest, OriginLines) {
  TempDir dir;
  // The cases "clean" and "through lxfiledir" need this file to exist; without it they would get
  // the warning that License.file names no file.
  dir.write("COPYING", "text");
  const std::string path = dir.path() + "/p.lx";
  struct Case {
    const char* label;
    std::string content;
    std::vector<std::string> lines;
  };
  // Built from the list's own version constant, so that a newer licence list does not change the
  // expected messages.
  const std::string list = " (SPDX licence list " + std::string(kSpdxLicenseListVersion) + ")";
  const std::vector<Case> cases = {
      {"clean",
       "prefix=/usr\n" + kHead +
           "License: MIT OR Apache-2.0 WITH LLVM-exception\nLicense.file: COPYING\nCopyright: 2024 Me\n"
           "Source: https://example.org/good.git\nSupplier: Me\n",
       {}},
      {"own licence", kHead + "License: LicenseRef-Mine AND (Zlib OR LicenseRef-Other)\n", {}},
      {"no expression", kHead + "License: MIT or Apache-2.0\n",
       {"4: error: License 'MIT or Apache-2.0' is no SPDX licence expression: 'or' where the expression should end"}},
      {"not on the list", kHead + "License: MIT AND Foo-1.0\n",
       {"4: error: License names 'Foo-1.0', which is not on the SPDX licence list" + list +
        "; a licence of your own is LicenseRef-NAME"}},
      {"no such exception", kHead + "License: GPL-2.0-only WITH My-exception\n",
       {"4: error: License names the exception 'My-exception', which is not on the SPDX exception list (" +
        std::string(kSpdxExceptionListVersion) + "); an exception of your own is AdditionRef-NAME"}},
      {"deprecated and miscased", kHead + "License: GPL-2.0 OR mit\n",
       {"4: warning: License names 'GPL-2.0', which the SPDX licence list deprecates" + list,
        "4: warning: License names 'mit', which the SPDX licence list writes 'MIT'"}},
      {"twice", kHead + "License: MIT\nLicense: Zlib\n",
       {"5: warning: License is given twice (first on line 4): the first counts"}},
      {"no licence file", "prefix=/nonexistent\n" + kHead + "License.file: ${prefix}/COPYING\nLicense.file: x\n",
       {"5: warning: License.file names '/nonexistent/COPYING', which is not a file here",
        "6: warning: License.file is given twice (first on line 5): the first counts"}},
      {"relative licence file missing", kHead + "License.file: LICENSE\n",
       {"4: warning: License.file names '" + dir.path() + "/LICENSE', which is not a file here"}},
      {"through lxfiledir", kHead + "License.file: ${lxfiledir}/COPYING\n", {}},
      {"source no URL", kHead + "Source: example.org/good\n",
       {"4: warning: Source 'example.org/good' is no URL (such as https://... or git+https://...): a bill of "
        "materials does not name it as the download location"}},
      {"undefined variable", kHead + "Copyright: ${who}\n",
       {"4: warning: the variable 'who' is used in Copyright but not defined before: it stays '${who}'"}},
      {"empty supplier", kHead + "Supplier:\n", {"4: warning: Supplier is empty"}},
  };
  // Whole vectors are compared, so an extra, missing or reordered problem fails the case, and {}
  // demands that nothing at all is reported. A case without errors also goes through lodex's own
  // reader, whose refusal would show up as an additional line.
  for (const Case& c : cases) EXPECT_EQ(lint(path, c.content), c.lines) << c.label;
}

}  // namespace
}  // namespace lodex::impl
