// Version comparison, checked for its properties: reflexive, antisymmetric,
// and version_test agreeing with compare_versions for every comparison.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "engine/version.h"

using namespace lodex::impl;

namespace {

// Reduces a comparison result to -1, 0 or 1 so that two results can be compared whatever their
// size: 7 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int value) { return (value > 0) - (value < 0); }

bool expected_test(Comparison comparison, int s) {
  switch (comparison) {
    case Comparison::lt: return s < 0;
    case Comparison::gt: return s > 0;
    case Comparison::le: return s <= 0;
    case Comparison::ge: return s >= 0;
    case Comparison::eq: return s == 0;
    case Comparison::ne: return s != 0;
    case Comparison::any: return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The two versions are separated by the first NUL byte.
  const char* bytes = reinterpret_cast<const char*>(data);
  // The input need not end in a NUL, so the scan is bounded by size. For the seven bytes of "1.0",
  // NUL, "2.0", first is 3 and b takes the 3 bytes from offset 4.
  const size_t first = strnlen(bytes, size);
  const std::string a(bytes, first);
  // Without a NUL, first equals size and b is empty; reading at first + 1 would then pass the end.
  const std::string b = first < size ? std::string(bytes + first + 1, strnlen(bytes + first + 1, size - first - 1))
                                     : std::string();

  const int ab = sign(compare_versions(a.c_str(), b.c_str()));
  const int ba = sign(compare_versions(b.c_str(), a.c_str()));
  FUZZ_CHECK(ab == -ba);
  FUZZ_CHECK(compare_versions(a.c_str(), a.c_str()) == 0);
  // The bound relies on any being the highest enumerator: one placed after it would go untested.
  for (int c = 0; c <= static_cast<int>(Comparison::any); ++c) {
    const Comparison comparison = static_cast<Comparison>(c);
    FUZZ_CHECK(version_test(comparison, a.c_str(), b.c_str()) == expected_test(comparison, ab));
    FUZZ_CHECK(comparison_to_str(comparison) != nullptr);
  }
  return 0;
}
