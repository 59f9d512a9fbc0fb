/*
 * Checks the version ordering and the operators built on it. A table of text pairs is compared in
 * both directions, digit strings too long for an integer type test the numeric segments, and a
 * second table puts each comparison through version_test. The last tests cover the operator texts
 * and the end of the process on values outside the enumeration.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/flags.h"
#include "engine/lookup.h"
#include "engine/settings.h"
#include "engine/variables.h"
#include "engine/verify.h"
#include "engine/version.h"
#include "engine/walk.h"
#include "engine/listing.h"

namespace lodex::impl {
namespace {

// Callers may rely only on the sign of an ordering, so the tests reduce it to -1, 0 or 1 first.
int sign(int value) { return (value > 0) - (value < 0); }

struct VersionCase {
  const char* first;
  const char* second;
  int sign;
};

// Trailing separators count only when the other text has already ended: "1.0." beats "1.0" because
// a dot is left over, while in "1." against "1-" both separators are skipped together and both
// texts end.
const VersionCase version_cases[] = {
    {"1.0", "1.0", 0},
    {"1.01", "1.1", 0},
    {"007", "7", 0},
    {"00", "0", 0},
    {"1.0", "1-0", 0},
    {"1.0", "1..0", 0},
    {"1_0", "1.0", 0},
    {"2.10", "2.9", 1},
    {"0.9.9", "0.10", -1},
    {"10", "9", 1},
    {"1.0", "1.0.0", -1},
    {"1.2.3", "1.2.3.0", -1},
    {"1.0.", "1.0", 1},
    {"1.", "1-", 0},
    {"1.0a", "1.0", 1},
    {"2.0", "2.0beta", -1},
    {"1.0~rc1", "1.0", 1},
    {"1.0a", "1.0.1", -1},
    {"1.0.1", "1.0a", 1},
    {"a", "1", -1},
    {"1", "a", 1},
    {"1.0alpha", "1.0beta", -1},
    {"B", "a", -1},
    {"abc", "ab", 1},
    {"1.0b1", "1.0b", 1},
    {"", "0", -1},
    {"", ".", -1},
    {".", "", 1},
    {"", "", 0},
    // Leading zeros of a segment of zeros only, and bytes that are never
    // letters or digits whatever the locale.
    {"1.000", "1.0", 0},
    {"1.0\xe9", "1.0", 1},
    {"1\xc3\xa9" "2", "1.2", 0},
    {"1^2", "1.2", 0},
};

TEST(CompareVersions, SignMatchesTableInBothDirections) {
  for (const VersionCase& c : version_cases) {
    EXPECT_EQ(sign(compare_versions(c.first, c.second)), c.sign)
        << "'" << c.first << "' vs '" << c.second << "'";
    // The swapped call takes the other way through a mixed pair: 1.0.1 against 1.0a returns 1 from
    // the numeric side, 1.0a against 1.0.1 returns -1 from the alphabetic side.
    EXPECT_EQ(sign(compare_versions(c.second, c.first)), -c.sign)
        << "'" << c.second << "' vs '" << c.first << "'";
  }
}

TEST(CompareVersions, LongDigitRunsCompareAsDigitStrings) {
  const std::string thirty_a = "123456789012345678901234567890";
  const std::string thirty_b = "123456789012345678901234567891";
  // Equal lengths, so the last digit decides in the byte comparison; the run of nines below is
  // shorter and loses on length alone.
  EXPECT_LT(compare_versions(thirty_a.c_str(), thirty_b.c_str()), 0);
  EXPECT_GT(compare_versions(thirty_a.c_str(), "99999999999999999999999999999"), 0);

  // Hundreds of digits, with and without leading zeros.
  const std::string big(400, '9');
  const std::string bigger = "1" + std::string(400, '0');
  // 400 digits against 401: length must win, although the first byte 9 is greater than 1.
  EXPECT_LT(compare_versions(big.c_str(), bigger.c_str()), 0);
  EXPECT_EQ(compare_versions(("000" + big).c_str(), big.c_str()), 0);
  const std::string dotted = big + "." + big;
  // The first segments tie, so the second ones decide, 400 nines against 399.
  EXPECT_GT(compare_versions(dotted.c_str(), (big + "." + std::string(399, '9')).c_str()), 0);
}

TEST(VersionTest, AppliesEachComparisonToTheSign) {
  struct Case {
    Comparison comparison;
    const char* a;
    const char* b;
    bool expected;
  };
  const Case cases[] = {
      {Comparison::lt, "1.0", "1.1", true},   {Comparison::lt, "1.1", "1.1", false},
      {Comparison::gt, "1.2", "1.1", true},   {Comparison::gt, "1.1", "1.1", false},
      {Comparison::le, "1.1", "1.1", true},   {Comparison::le, "1.2", "1.1", false},
      {Comparison::ge, "1.10", "1.9", true},  {Comparison::ge, "1.0", "1.1", false},
      {Comparison::eq, "1.0", "1.00", true},  {Comparison::eq, "1.0", "1.0.0", false},
      {Comparison::ne, "1.0", "1-0", false},  {Comparison::ne, "1.0", "2.0", true},
      {Comparison::any, "", "", true},        {Comparison::any, nullptr, nullptr, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(version_test(c.comparison, c.a, c.b), c.expected)
        << comparison_to_str(c.comparison) << " " << (c.a ? c.a : "(null)") << " "
        << (c.b ? c.b : "(null)");
}

TEST(ComparisonToStr, GivesEachOperatorText) {
  // Indexed by the numeric value of the enumerator, so the texts must stand in the order of the
  // enumeration, with any as the last.
  const char* expected[] = {"<", ">", "<=", ">=", "=", "!=", "(any)"};
  for (int value = 0; value <= static_cast<int>(Comparison::any); ++value)
    EXPECT_STREQ(comparison_to_str(static_cast<Comparison>(value)), expected[value]);
}

TEST(ComparisonToStrDeathTest, UnknownComparisonAborts) {
  EXPECT_DEATH(comparison_to_str(static_cast<Comparison>(7)), "should not be reached");
  // The texts are equal, so the order is 0 and the bad value itself has to fall through the switch
  // in order_meets. EXPECT_DEATH runs the statement in a child process, which lets the test go on.
  EXPECT_DEATH(version_test(static_cast<Comparison>(-1), "1", "1"), "should not be reached");
}

}  // namespace
}  // namespace lodex::impl
