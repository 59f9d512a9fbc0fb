// Names near one not found: each kind of nearness, the order, and names
// that are too far.
#include "tools/inspect/near_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NearCase {
  const char* asked;
  std::vector<std::string> expected;
};

const std::vector<std::string> kNames = {
    "gtk+-2.0", "gtk+-3.0", "gtk4",     "gtkmm-4.0", "libpng",  "libpng16", "zlib",  "glib-2.0", "gio-2.0",
    "GL",       "x11",      "xcb-shm",  "openssl",   "python-3.11", "python3", "libxml-2.0", "a", "b",
};

TEST(NearNamesTest, KindsOfNearness) {
  const NearCase cases[] = {
      {"GTK4", {"gtk4", "gtk+-2.0", "gtk+-3.0"}},               // case only, then other versions
      {"gtk+-4.0", {"gtk4", "gtk+-2.0", "gtk+-3.0", "gtkmm-4.0"}},  // punctuation and ".0", then edits
      {"png", {"libpng", "libpng16"}},                          // a lib prefix, a version suffix
      {"libpng17", {"libpng16", "libpng"}},                     // a version suffix, fewer edits first
      {"glib", {"glib-2.0", "zlib"}},                           // NAME-VERSION, then an edit
      {"xml-2.0", {"libxml-2.0"}},                              // lib prefix of a NAME-VERSION
      {"python3.11", {"python-3.11", "python3"}},
      {"xcb_shm", {"xcb-shm"}},
      {"opnessl", {"openssl"}},                                 // two edits in a longer name
      {"zlb", {"zlib"}},                                        // one edit in a short one
      {"c", {}},                                                // a one-letter name: no edits
      {"harfbuzz", {}},
  };
  for (const NearCase& c : cases) EXPECT_EQ(lodex::inspect::near_names(c.asked, kNames), c.expected) << c.asked;
}

TEST(NearNamesTest, AtMostFiveAndNeverTheNameItself) {
  const std::vector<std::string> names = {"foo", "foo1", "foo2", "foo3", "foo4", "foo5", "foo6", "libfoo"};
  EXPECT_EQ(lodex::inspect::near_names("foo", names),
            (std::vector<std::string>{"libfoo", "foo1", "foo2", "foo3", "foo4"}));
}

}  // namespace
