// Version ordering: the classic RPM comparison, without the tilde and caret
// rules ('~' and '^' are separators like any other punctuation).
#pragma once

#include "reader/version_requirement.h"

namespace lodex::impl {

// Orders two version texts: negative when a is older than b, 0 when they
// count as equal, positive when a is newer.
int compare_versions(const char* a, const char* b);
// True when version a meets the comparison with the wanted version b. With
// Comparison::any neither text is read, so both may be null.
bool version_test(Comparison comparison, const char* a, const char* b);

}  // namespace lodex::impl
