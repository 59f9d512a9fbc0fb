#include "tools/license_expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/spdx_license_list.h"

namespace lodex::impl {
namespace {

// Joins with commas, so that a table row can state a list as one string; an empty list gives "".
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

// Each row gives the text and then the licences, exceptions and references expected from it, in
// the order they are written.
TEST(LicenseExpressionTest, ValidExpressionsAndWhatTheyName) {
  struct Case {
    const char* text;
    const char* licenses;
    const char* exceptions;
    const char* references;
  };
  // Among the rows, "(MIT)AND(Zlib)" shows that a parenthesis ends a token without a blank, and
  // "GPL-2.0+" that the '+' is not part of the stored name.
  const Case cases[] = {
      {"MIT", "MIT", "", ""},
      {"  MIT  ", "MIT", "", ""},
      {"MIT OR Apache-2.0", "MIT,Apache-2.0", "", ""},
      {"LGPL-2.1-or-later AND (MIT OR BSD-3-Clause)", "LGPL-2.1-or-later,MIT,BSD-3-Clause", "", ""},
      {"GPL-2.0-or-later WITH Classpath-exception-2.0", "GPL-2.0-or-later", "Classpath-exception-2.0", ""},
      {"GPL-2.0+", "GPL-2.0", "", ""},
      {"((MIT))", "MIT", "", ""},
      {"(MIT)AND(Zlib)", "MIT,Zlib", "", ""},
      {"LicenseRef-Mine OR DocumentRef-other:LicenseRef-Theirs", "", "", "LicenseRef-Mine,DocumentRef-other:LicenseRef-Theirs"},
      {"Apache-2.0 WITH AdditionRef-Extra", "Apache-2.0", "", "AdditionRef-Extra"},
      {"NOASSERTION", "", "", ""},
      {"NONE", "", "", ""},
  };
  for (const Case& c : cases) {
    const LicenseExpression expression = parse_license_expression(c.text);
    // The problem is printed on failure, as it tells why the parser refused a text that should
    // pass.
    EXPECT_TRUE(expression.valid) << c.text << ": " << expression.problem;
    EXPECT_EQ(joined(expression.licenses), c.licenses) << c.text;
    EXPECT_EQ(joined(expression.exceptions), c.exceptions) << c.text;
    EXPECT_EQ(joined(expression.references), c.references) << c.text;
  }
}

// The messages are compared whole, so rewording one in the parser means changing its row here.
TEST(LicenseExpressionTest, InvalidExpressionsSayWhy) {
  struct Case {
    const char* text;
    const char* problem;
  };
  // The same mistake reads differently by its place: "or" after a licence is left over at the end,
  // while "and" at the start stands where a licence is due. In "MIT WITH (X)" the parenthesis is
  // itself taken as the exception's name, hence the odd-looking message.
  const Case cases[] = {
      {"", "the expression is empty"},
      {"   ", "the expression is empty"},
      {"MIT OR", "the expression ends where a licence should come"},
      {"OR MIT", "OR where a licence should come"},
      {"MIT Apache-2.0", "'Apache-2.0' where the expression should end"},
      {"MIT or Apache-2.0", "'or' where the expression should end"},
      {"and MIT", "'and' is no operator (operators are upper case)"},
      {"(MIT", "a parenthesis is not closed"},
      {"MIT)", "')' where the expression should end"},
      {")", "a ')' that closes nothing"},
      {"MIT WITH", "WITH is not followed by an exception"},
      {"MIT WITH (X)", "'(' holds '(' (identifiers are letters, digits, '-' and '.')"},
      {"GPL/2", "'GPL/2' holds '/' (identifiers are letters, digits, '-' and '.')"},
      {"LicenseRef-", "'LicenseRef-' is incomplete"},
      {"DocumentRef-x", "'DocumentRef-x' has no ':' after its DocumentRef-"},
      {"DocumentRef-x:MIT", "'DocumentRef-x:MIT' is no LicenseRef-"},
      {"MIT WITH DocumentRef-x:Classpath", "'DocumentRef-x:Classpath' is no exception"},
      {"+", "'+' holds '+' (identifiers are letters, digits, '-' and '.')"},
      {"MIT AND NOASSERTION OR", "the expression ends where a licence should come"},
  };
  for (const Case& c : cases) {
    const LicenseExpression expression = parse_license_expression(c.text);
    EXPECT_FALSE(expression.valid) << c.text;
    EXPECT_EQ(expression.problem, c.problem) << c.text;
  }
  // Deep nesting is refused, not followed.
  const std::string deep = std::string(10000, '(') + "MIT" + std::string(10000, ')');
  // The refusal comes at the 65th parenthesis, long before MIT is reached, so the 10000 levels
  // never reach the stack.
  EXPECT_EQ(parse_license_expression(deep).problem, "the parentheses are nested too deep");
}

// The id that comes back has the list's own spelling, whatever the case asked for, and is null
// when nothing matches. "MIT" is found as a licence but not as an exception, as the two lookups
// are separate.
TEST(SpdxLicenseListTest, IdentifiersAreFoundWithoutRegardToCase) {
  EXPECT_STREQ(find_spdx_license("MIT").id, "MIT");
  EXPECT_STREQ(find_spdx_license("apache-2.0").id, "Apache-2.0");
  EXPECT_FALSE(find_spdx_license("MIT").deprecated);
  EXPECT_TRUE(find_spdx_license("GPL-2.0").deprecated);
  EXPECT_EQ(find_spdx_license("NoSuchLicense").id, nullptr);
  EXPECT_STREQ(find_spdx_exception("classpath-exception-2.0").id, "Classpath-exception-2.0");
  EXPECT_EQ(find_spdx_exception("MIT").id, nullptr);
}

}  // namespace
}  // namespace lodex::impl
