// Version ordering: the classic RPM comparison, without the tilde and caret
// rules ('~' and '^' are separators like any other punctuation).
#pragma once

#include <string_view>

#include "base/text.h"
#include "reader/version_requirement.h"

namespace lodex::impl {

// The ordering of two texts that are not the same bytes.
int compare_unequal_versions(const char* a, const char* b);
// Ends the process: a comparison outside the enumeration.
[[noreturn]] void unknown_comparison(const char* function);

// Orders two version texts: negative when a is older than b, 0 when they
// count as equal, positive when a is newer. Most requirements name the very
// version they meet, so equal texts are told first, in place.
inline int compare_versions(const char* a, const char* b) {
  for (const char *p = a, *q = b; *p == *q; ++p, ++q)
    if (*p == '\0') return 0;
  return compare_unequal_versions(a, b);
}

// Whether an ordering of a against b (compare_versions) meets the
// comparison; Comparison::any is met by every ordering. A value outside
// the enumeration ends the process, naming the caller.
inline bool order_meets(Comparison comparison, int order, const char* caller) {
  switch (comparison) {
    case Comparison::lt: return order < 0;
    case Comparison::gt: return order > 0;
    case Comparison::le: return order <= 0;
    case Comparison::ge: return order >= 0;
    case Comparison::eq: return order == 0;
    case Comparison::ne: return order != 0;
    case Comparison::any: return true;
  }
  unknown_comparison(caller);
}

// True when version a meets the comparison with the wanted version b. With
// Comparison::any neither text is read, so both may be null.
inline bool version_test(Comparison comparison, const char* a, const char* b) {
  if (comparison == Comparison::any) return true;
  return order_meets(comparison, compare_versions(a, b), __PRETTY_FUNCTION__);
}

// The same for texts whose lengths are known (zero-terminated all the
// same): equal texts are told a word at a time.
inline bool version_test(Comparison comparison, std::string_view a, std::string_view b) {
  if (comparison == Comparison::any) return true;
  return order_meets(comparison, same_text(a, b) ? 0 : compare_unequal_versions(a.data(), b.data()),
                     __PRETTY_FUNCTION__);
}

}  // namespace lodex::impl
