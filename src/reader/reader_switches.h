// What of a package file the reader reads and keeps for one run.
#pragma once

#include <cstdint>
#include <string>

namespace lodex::impl {

// The parts a record keeps besides what verification needs (its name,
// version, URL, whether it has a description, its requirements and
// conflicts): those a run's outputs may show. The variables come with the
// directory of the file, which "lxfiledir" names. Every line is still read
// and checked as a whole record's would be.
struct KeptParts {
  bool cflags = true;
  bool libs = true;
  bool variables = true;
  bool description = true;
  // The licence and origin lines (License, License.file, Copyright, Source,
  // Supplier): lodex itself has no use for them and traces them as unknown
  // keywords; the answer as data keeps them.
  bool origin = true;

  static KeptParts nothing() { return {false, false, false, false, false}; }
  // One byte that tells two choices apart.
  uint8_t code() const {
    return static_cast<uint8_t>((cflags ? 1 : 0) | (libs ? 2 : 0) | (variables ? 4 : 0) | (description ? 8 : 0) |
                                (origin ? 16 : 0));
  }
};
// A part added above must go into code(): records kept for other parts are
// not the same records.
static_assert(sizeof(KeptParts) == 5, "code() must tell every part apart");

// The loading switches: true means the lines of that kind are not read.
// By default a file is read without Libs.private and Requires.private.
struct ReaderSwitches {
  bool ignore_requires = false;
  bool ignore_private_libs = true;
  bool ignore_requires_private = true;
  KeptParts keep;

  // Every line read and every part kept.
  static ReaderSwitches every_line() {
    ReaderSwitches switches;
    switches.ignore_private_libs = false;
    switches.ignore_requires_private = false;
    return switches;
  }

  // Appends what tells these switches from any others: records read with
  // other switches are other records.
  void append_key(std::string& key) const {
    key += ignore_requires ? 'R' : 'r';
    key += ignore_private_libs ? 'L' : 'l';
    key += ignore_requires_private ? 'P' : 'p';
    key += static_cast<char>('a' + keep.code());
  }
};
// A switch added above must go into append_key().
static_assert(sizeof(ReaderSwitches) == 3 + sizeof(KeptParts), "append_key() must hold every switch");

}  // namespace lodex::impl
