// Handlers of the licence and origin lines: License (an SPDX licence
// expression), License.file (the path of the licence text), Copyright,
// Source (where the source comes from) and Supplier (who distributes the
// package). lodex answers nothing from them and traces them as unknown
// keywords; they are read only for a record that keeps them
// (KeptParts::origin), and never make a file fail: the value is trimmed and
// expanded, a variable the file does not define stays as it was written
// ("${name}"), and of two lines of one keyword the first counts.
#pragma once

#include <string_view>

namespace lodex::impl {

struct ReadContext;

void parse_license(ReadContext& file, std::string_view value);
void parse_license_file(ReadContext& file, std::string_view value);
void parse_copyright(ReadContext& file, std::string_view value);
void parse_source(ReadContext& file, std::string_view value);
void parse_supplier(ReadContext& file, std::string_view value);

}  // namespace lodex::impl
