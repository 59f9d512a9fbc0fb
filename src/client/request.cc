/*
 * Turns the words of a command line into packages that meet their constraints. The words are first
 * joined into one text, which the module list parser then splits into items, so a constraint may
 * arrive as one word or several. Each item takes on the version option, if one was given, and is
 * looked up and tested. A failed item is reported and the loop goes on, so one run reports every
 * failing item; the packages that passed are in the vector even when the result is false.
 */
#include "client/request.h"

#include <cerrno>
#include <unordered_set>

#include "client/log_file.h"
#include "reader/module_list.h"
#include "engine/engine.h"
#include "engine/lookup.h"
#include "engine/version.h"

namespace lodex::impl {

namespace {

// GLib's g_ascii_isspace, which g_strchug and g_strchomp strip.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The command line's item with the version option's constraint, if any.
struct RequestedItem {
  std::string name;
  Comparison comparison;
  std::optional<std::string> version;
};

// A version option replaces the constraint of every item: with required_atleast_version "2", an
// item that asks for exactly 1 is tested as at least 2. If several are set, the first in the table
// wins, exact before atleast before max.
RequestedItem apply_version_option(const Request& request, const ModuleItem& item) {
  RequestedItem requested{std::string(item.name), item.comparison, std::nullopt};
  // An empty version becomes no version, so that version_or_null later gives null and not "".
  if (!item.version.empty()) requested.version = std::string(item.version);
  const std::pair<const std::optional<std::string>*, Comparison> overrides[] = {
      {&request.required_exact_version, Comparison::eq},
      {&request.required_atleast_version, Comparison::ge},
      {&request.required_max_version, Comparison::le},
  };
  for (const auto& [version, comparison] : overrides) {
    // Tests whether the option was given, not whether its text is empty.
    if (!*version) continue;
    requested.comparison = comparison;
    requested.version = **version;
    break;
  }
  return requested;
}

// The pointer leads into the item's own string, so it must not outlive the item.
const char* version_or_null(const RequestedItem& item) { return item.version ? item.version->c_str() : nullptr; }

}  // namespace

std::string request_text(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) {
    joined += word;
    joined += ' ';
  }
  // Each word left a blank behind it, so the last one has to go: "foo", ">=", "1.2" become "foo >=
  // 1.2". With no words, or only white space, start meets end and the text is empty.
  size_t start = 0, end = joined.size();
  while (start < end && is_ascii_space(joined[start])) start++;
  while (end > start && is_ascii_space(joined[end - 1])) end--;
  return joined.substr(start, end - start);
}

bool process_package_args(Engine& engine, const Request& request, std::string_view text,
                          std::vector<Package*>& packages, LogFile* log, std::vector<QuestionItem>* question) {
  Diagnostics& diagnostics = engine.diagnostics;
  std::vector<ModuleItem> items;
  parse_module_list(diagnostics, text, "(command line arguments)", items);
  if (items.empty()) {
    diagnostics.error("Must specify package names on the command line\n");
    return false;
  }

  bool ok = true;
  std::string line;
  for (const ModuleItem& module : items) {
    const RequestedItem item = apply_version_option(request, module);
    const char* name = item.name.c_str();
    Package* package = request.want_short_errors ? get_package_quiet(engine, name) : get_package(engine, name);

    // Logged before the version test, so a package whose version fails is logged in the same form
    // as one that passes.
    if (log) {
      line = item.name;
      if (package == nullptr)
        line += " NOT-FOUND\n";
      else
        line.append(" ").append(comparison_to_str(item.comparison)).append(" ").append(text_or(version_or_null(item), "(null)")).append("\n");
      if (!log->add_line(line)) {
        diagnostics.error("Failed to write log file '%s': %s\n", log->path().c_str(), error_text(errno).c_str());
        // Unlike a failed item, a log that cannot be written ends the whole run.
        end_run(1);
      }
    }

    // For a run that is to be explained: what the item asked.
    auto failure_of = [&](Failure::Kind kind) {
      Failure failure;
      failure.kind = kind;
      failure.requirement = {item.name, item.comparison, item.version, false};
      return failure;
    };
    if (package == nullptr) {
      diagnostics.verbose_error("No package '%s' found\n", name);
      // Failures are recorded only when the engine has a place for them; the message and the
      // result do not depend on it.
      if (engine.failure) note_failure(engine, failure_of(Failure::Kind::not_found));
      ok = false;
      continue;
    }
    // A file without a version is tested and reported with an empty one.
    const char* version = text_or(package->file->version, "");
    if (!version_test(item.comparison, version, version_or_null(item))) {
      diagnostics.verbose_error("Requested '%s %s %s' but version of %s is %s\n", name,
                                comparison_to_str(item.comparison), text_or(version_or_null(item), "(null)"),
                                text_or(package->file->name, "(null)"), version);
      if (package->file->url)
        diagnostics.verbose_error("You may find new versions of %s at %s\n",
                                  text_or(package->file->name, "(null)"), package->file->url);
      if (engine.failure) {
        Failure failure = failure_of(Failure::Kind::version);
        failure.package = package->key;
        failure.file = text_or(package->path, "");
        failure.found_version = version;
        note_failure(engine, std::move(failure));
      }
      ok = false;
      continue;
    }
    // Packages keep the order of the request, and nothing here drops duplicates: an item named
    // twice is added twice.
    packages.push_back(package);
    if (question) question->push_back({item.name, item.comparison, item.version, package});
  }
  return ok;
}

}  // namespace lodex::impl
