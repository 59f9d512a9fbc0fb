// SPDX licence expressions: licence identifiers (with "+" for "or later"),
// LicenseRef- (and DocumentRef-...:LicenseRef-) references, "WITH" an
// exception (or an AdditionRef- reference), joined by "AND" and "OR" (AND
// binding tighter, WITH tightest), with parentheses. Operators are upper
// case; "NONE" and "NOASSERTION" stand alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lodex::impl {

struct LicenseExpression {
  bool valid = false;
  std::string problem;  // what is wrong with it, when it is not valid
  // The identifiers it names, as written, in order: licences (without the
  // "+"), exceptions, and LicenseRef- / AdditionRef- references.
  std::vector<std::string> licenses;
  std::vector<std::string> exceptions;
  std::vector<std::string> references;
};

LicenseExpression parse_license_expression(std::string_view text);

}  // namespace lodex::impl
