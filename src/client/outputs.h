// The output stage: what a run prints for the packages its request found,
// in a fixed order, and the exit status.
#pragma once

#include <string>
#include <vector>

#include "client/request.h"
#include "engine/flags.h"
#include "engine/package.h"

namespace lodex::impl {

class Engine;

// What a typed query hands out besides the program's output: flags with
// their kinds, versions, a variable's value, or the listed packages.
struct AnswerItem {
  int kind = 0;  // a flag type bit for flags, else 0
  std::string text;
  std::string name;         // the package's key (versions), or its Name (listing)
  std::string description;  // the listing's
};

// True when the package, or anything it requires, was loaded from an
// uninstalled variant.
bool uses_uninstalled(const Package* package);

// Prints the outputs of the request for the packages found, in their fixed
// order, and returns the exit status. With items, also hands out what was
// printed; with flags, the flags of the flags text with their packages.
int output_stage(Engine& engine, const Request& request, const std::vector<Package*>& packages,
                 std::vector<AnswerItem>* items, std::vector<FlagOf>* flags = nullptr);

}  // namespace lodex::impl
