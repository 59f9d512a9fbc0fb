// The SPDX licence list: the licence and exception identifiers, matched
// without regard to case as SPDX matches them (the table itself is
// generated, see src/tools/spdx_license_list.cc).
#pragma once

#include <string>
#include <string_view>

namespace lodex::impl {

// An identifier found on the list: as the list writes it, and whether the
// list has deprecated it. A null id: not on the list.
struct SpdxId {
  const char* id = nullptr;
  bool deprecated = false;
};

SpdxId find_spdx_license(std::string_view id);
SpdxId find_spdx_exception(std::string_view id);

// The versions of the lists the table was made from.
extern const char* const kSpdxLicenseListVersion;
extern const char* const kSpdxExceptionListVersion;

}  // namespace lodex::impl
