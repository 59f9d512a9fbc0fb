// Global variables: the built-in ones and those of --define-variable. They
// hide any package variable of the same name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/name_index.h"

namespace lodex::impl {

class GlobalVariables {
 public:
  // The value, or null when the name is not defined.
  const char* lookup(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != NameIndex::npos; }
  // Defines a name that is not defined yet.
  void define(std::string_view name, std::string_view value);

  // Every definition in order: two runs whose package files read the same
  // have the same fingerprint.
  const std::string& fingerprint() const { return fingerprint_; }

 private:
  uint32_t find(std::string_view name) const;

  struct Entry {
    std::string name;
    std::string value;
  };
  std::vector<Entry> entries_;
  NameIndex index_;  // once there are many
  std::string fingerprint_;
};

}  // namespace lodex::impl
