// Short texts of records, for comparing against expectations in tables.
#pragma once

#include <string>
#include <vector>

#include "engine/package.h"

namespace lodex::impl {

// "LIBS_l -lfoo; CFLAGS_I -I/x"
std::string describe_flags(Span<const Flag> flags);
// "foo >= 1.0; bar"
std::string describe_requirements(Span<const VersionRequirement> requirements);
// "a b c" (keys)
std::string describe_packages(const std::vector<Package*>& packages);
std::string describe_packages(const RequirementList& packages);
// One line per field the file set, in field order; variables sorted by name.
std::string describe_file(const PackageFile& file);

}  // namespace lodex::impl
