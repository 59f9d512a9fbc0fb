/*
 * Orders two version texts by walking them side by side, one run of digits or letters at a time;
 * other bytes only separate the runs. The first pair of runs that differs decides, and if none
 * does, the text with something left over is newer. Digit runs are never converted to numbers, so
 * their length cannot overflow anything.
 */
#include "engine/version.h"

#include <glib.h>

#include <cstring>

#include "base/char_class.h"

namespace lodex::impl {

namespace {

bool is_segment_char(char c) { return is_digit(c) || is_letter(c); }

// When one run is a prefix of the other, the shorter is older: ab comes before abc.
int sign_of_byte_compare(const char* a, size_t a_len, const char* b, size_t b_len) {
  int rc = memcmp(a, b, a_len < b_len ? a_len : b_len);
  if (rc != 0) return rc < 0 ? -1 : 1;
  if (a_len == b_len) return 0;
  return a_len < b_len ? -1 : 1;
}

}  // namespace

void unknown_comparison(const char* function) {
  g_assertion_message_expr("lodex", __FILE__, __LINE__, function, nullptr);
  g_abort();
}

int compare_unequal_versions(const char* a, const char* b) {
  const char* one = a;
  const char* two = b;
  while (*one && *two) {
    while (*one && !is_segment_char(*one)) one++;
    while (*two && !is_segment_char(*two)) two++;
    if (!*one || !*two) break;

    // The first text decides whether both segments are numeric or alphabetic.
    const bool numeric = is_digit(*one);
    const char* end1 = one;
    const char* end2 = two;
    if (numeric) {
      while (is_digit(*end1)) end1++;
      while (is_digit(*end2)) end2++;
    } else {
      while (is_letter(*end1)) end1++;
      while (is_letter(*end2)) end2++;
    }

    // A numeric segment is newer than an alphabetic one.
    if (end2 == two) return numeric ? 1 : -1;

    // Without leading zeros, the longer digit run is the larger number, as with 10 against 9.
    // Equal lengths go on to the byte comparison.
    if (numeric) {
      while (*one == '0' && one < end1) one++;
      while (*two == '0' && two < end2) two++;
      size_t len1 = static_cast<size_t>(end1 - one);
      size_t len2 = static_cast<size_t>(end2 - two);
      if (len1 > len2) return 1;
      if (len2 > len1) return -1;
    }

    int rc = sign_of_byte_compare(one, static_cast<size_t>(end1 - one), two,
                                  static_cast<size_t>(end2 - two));
    if (rc != 0) return rc;

    one = end1;
    two = end2;
  }

  if (!*one && !*two) return 0;
  // Whatever is left, separators included, makes that text the newer one.
  return !*one ? -1 : 1;
}

}  // namespace lodex::impl
