/*
 * Turns flags, requirements, packages and whole package files into short, stable texts that tests
 * compare with literals. describe_file builds on the functions for flags and requirements and
 * leaves out whatever has nothing to show, so an expectation lists just what a file sets.
 */
#include "test_support/describe.h"

#include <algorithm>
#include <sstream>

namespace lodex::impl {

namespace {

const char* type_name(uint8_t type) {
  switch (type) {
    case FLAG_LIB: return "LIBS_l";
    case FLAG_LIB_DIR: return "LIBS_L";
    case FLAG_LIBS_OTHER: return "LIBS_OTHER";
    case FLAG_INCLUDE_DIR: return "CFLAGS_I";
    case FLAG_CFLAGS_OTHER: return "CFLAGS_OTHER";
  }
  // A type without a label shows up in the text instead of stopping the test.
  return "?";
}

}  // namespace

std::string describe_flags(Span<const Flag> flags) {
  std::ostringstream text;
  for (size_t i = 0; i < flags.size(); ++i)
    text << (i ? "; " : "") << type_name(flags[i].type) << " " << flags[i].arg;
  return text.str();
}

std::string describe_requirements(Span<const VersionRequirement> requirements) {
  std::ostringstream text;
  for (size_t i = 0; i < requirements.size(); ++i) {
    const VersionRequirement& r = requirements[i];
    text << (i ? "; " : "") << r.name;
    // Operator and version are tested separately, so a record that has one without the other shows
    // it.
    if (r.comparison != Comparison::any) text << " " << comparison_to_str(r.comparison);
    if (r.version) text << " " << r.version;
  }
  return text.str();
}

std::string describe_packages(const std::vector<Package*>& packages) {
  std::string text;
  for (const Package* package : packages) text.append(text.empty() ? "" : " ").append(package->key);
  return text;
}

std::string describe_packages(const RequirementList& packages) {
  // Copies only the pointers, to share the loop above.
  return describe_packages(std::vector<Package*>(packages.begin(), packages.end()));
}

std::string describe_file(const PackageFile& p) {
  std::ostringstream text;
  // Only null leaves a field out: an empty version still gives the line "Version=".
  auto field = [&](const char* label, const char* value) {
    if (value) text << label << "=" << value << "\n";
  };
  auto list = [&](const char* label, const std::string& described) {
    // An empty list and one that was never set look the same here, as both are described by an
    // empty text.
    if (!described.empty()) text << label << "=" << described << "\n";
  };
  field("Name", p.name);
  field("Version", p.version);
  field("Description", p.description);
  field("URL", p.url);
  list("Requires", describe_requirements(p.requires_specs()));
  list("Requires.private", describe_requirements(p.requires_private_specs()));
  list("Conflicts", describe_requirements(p.conflict_specs()));
  list("libs", describe_flags(p.libs()));
  list("cflags", describe_flags(p.cflags()));
  std::vector<std::pair<std::string, std::string>> vars;
  for (const Variable& variable : p.variables()) vars.emplace_back(variable.name, variable.value);
  // Pairs sort by name, then by value, so the text doesn't depend on the order in which
  // variables() gives them.
  std::sort(vars.begin(), vars.end());
  for (const auto& [k, v] : vars) text << "var " << k << "=" << v << "\n";
  return text.str();
}

}  // namespace lodex::impl
