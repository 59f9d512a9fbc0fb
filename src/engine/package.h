// One loaded package of a package set, and its lists of requirements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "base/span.h"
#include "reader/flag.h"
#include "reader/package_file.h"

namespace lodex::impl {

struct Package;

// Requirements of a loaded package: its private ones followed by its public
// ones (either part may be empty).
class RequirementList {
 public:
  RequirementList(Span<Package* const> first, Span<Package* const> second)
      : first_(first), second_(second) {}
  size_t size() const { return first_.size() + second_.size(); }
  bool empty() const { return size() == 0; }
  Package* operator[](size_t i) const {
    return i < first_.size() ? first_[i] : second_[i - first_.size()];
  }

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Package*;
    using difference_type = std::ptrdiff_t;
    using pointer = Package* const*;
    using reference = Package*;

    iterator(const RequirementList* list, size_t i) : list_(list), i_(i) {}
    Package* operator*() const { return (*list_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const iterator& other) const { return i_ != other.i_; }
    bool operator==(const iterator& other) const { return i_ == other.i_; }

   private:
    const RequirementList* list_;
    size_t i_;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  Span<Package* const> first_;
  Span<Package* const> second_;
};

struct Package {
  const PackageFile* file = nullptr;
  const char* key = nullptr;   // name in the package table
  // Of the package file, kept for a run that records its inputs or is to
  // be explained (the answer model and the failure name it); null
  // otherwise, and for the virtual package.
  const char* path = nullptr;
  std::string_view key_view() const { return {key, key_length}; }

  // The flags: the file's, less those verification took out (then held
  // here: libs, then cflags).
  Span<const Flag> libs() const { return filtered ? filtered[0] : file->libs(); }
  Span<const Flag> cflags() const { return filtered ? filtered[1] : file->cflags(); }
  Span<const Flag>* filtered = nullptr;

  // The packages of the requirements resolved so far, in line order; room
  // for all of them is made when the package is registered.
  Package** public_pkgs = nullptr;
  uint32_t public_count = 0;
  uint32_t private_count = 0;
  Package** private_pkgs = nullptr;

  int32_t path_position = 0;  // position of the search directory, from 1
  uint32_t walk_mark = 0;     // the last fast walk that entered it
  uint32_t written_at = 0;    // set with walk_mark by verification: see verify.cc
  // A key is a file's name less its extension, or "lodex": at most 255
  // bytes long.
  uint16_t key_length = 0;
  bool uninstalled : 1;        // read from an uninstalled variant
  bool in_requires_chain : 1;  // set while the literal walk is inside it
  bool loading : 1;            // registered, its requirements not all resolved

  Package() : uninstalled(false), in_requires_chain(false), loading(false) {}

  // The packages of Requires, in order.
  RequirementList requires_pkgs() const { return {{}, {public_pkgs, public_count}}; }
  // Those of Requires.private followed by those of Requires.
  RequirementList requires_private_pkgs() const {
    return {{private_pkgs, private_count}, {public_pkgs, public_count}};
  }
};

}  // namespace lodex::impl
