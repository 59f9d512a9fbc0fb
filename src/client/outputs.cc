/*
 * Prints the answers for packages already looked up and works out the exit status, which is 1 only
 * when uninstalled packages were asked about and none was found. Control runs down a fixed series
 * of tests on the request, so the order of this code, not that of the command line, is the order
 * of the output. The existence and uninstalled questions return early and skip what follows them.
 * Versions, the variable's value and flags are also handed over as data when the caller passes a
 * vector for them.
 */
#include "client/outputs.h"

#include <string_view>
#include <unordered_set>

#include "base/glib_order.h"
#include "engine/engine.h"
#include "engine/flags.h"
#include "engine/variables.h"

namespace lodex::impl {

namespace {

void print(Engine& engine, std::string_view text) { engine.output.write(Stream::out, text); }

// The constraint belongs to the requiring file, not to the required package, so it is looked up by
// key in what that file wrote. Without an entry, or with one that accepts any version, the key
// stands alone on its line.
void print_requirement(Engine& engine, const RequirementsByName& written, const Package& required) {
  const VersionRequirement* req = written.find(required.key);
  std::string line = required.key;
  if (req != nullptr && req->comparison != Comparison::any)
    line.append(" ").append(comparison_to_str(req->comparison)).append(" ").append(text_or(req->version, "(null)"));
  line += '\n';
  print(engine, line);
}

}  // namespace

// Walks the requirements with its own stack and stops at the first uninstalled package. Only
// requires_pkgs() is followed.
bool uses_uninstalled(const Package* package) {
  // Each package is looked at once, so requirement cycles end.
  std::vector<const Package*> pending{package};
  std::unordered_set<const Package*> seen{package};
  while (!pending.empty()) {
    const Package* current = pending.back();
    pending.pop_back();
    if (current->uninstalled) return true;
    for (const Package* required : current->requires_pkgs())
      if (seen.insert(required).second) pending.push_back(required);
  }
  return false;
}

// The two vectors may be null independently. Entries are appended to items, whereas flags_out is
// overwritten, and only when flags are asked for; otherwise it keeps what it held.
int output_stage(Engine& engine, const Request& request, const std::vector<Package*>& packages,
                 std::vector<AnswerItem>* items, std::vector<FlagOf>* flags_out) {
  // Names and constraints were settled by process_package_args, so there is nothing left to print.
  if (request.want_exists) return 0;

  if (request.want_variable_list) {
    for (size_t i = 0; i < packages.size(); ++i) {
      const Span<const Variable> variables = packages[i]->file->variables();
      for_each_in_glib_order(
          variables.size(), [&](size_t k) { return variables[k].name; },
          [&](size_t k) {
            print(engine, variables[k].name);
            print(engine, "\n");
          });
      // The blank line goes between packages only: two packages give list, blank line, list.
      if (i + 1 < packages.size()) print(engine, "\n");
    }
  }

  // Answers by status alone: 0 as soon as one package qualifies, 1 when none does, which includes
  // an empty list.
  if (request.want_uninstalled) {
    for (const Package* package : packages)
      if (uses_uninstalled(package)) return 0;
    return 1;
  }

  if (request.want_version) {
    for (const Package* package : packages) {
      const char* version = text_or(package->file->version, "(null)");
      print(engine, version);
      print(engine, "\n");
      if (items) items->push_back({0, version, package->key, ""});
    }
  }

  if (request.want_provides) {
    for (const Package* package : packages) {
      // Leading slashes are not printed: "/foo" comes out as "foo", and a key made of slashes
      // alone gives no line.
      const char* key = package->key;
      while (*key == '/') key++;
      if (!*key) continue;
      print(engine, std::string(key) + " = " + text_or(package->file->version, "(null)") + "\n");
    }
  }

  if (request.want_requires) {
    for (const Package* package : packages) {
      const RequirementsByName written(*package->file);
      for (const Package* required : package->requires_pkgs()) print_requirement(engine, written, *required);
    }
  }

  if (request.want_requires_private) {
    for (const Package* package : packages) {
      const RequirementList public_list = package->requires_pkgs();
      // A package in both lists counts as public and is left out of the private output. The
      // comparison is by Package pointer, not by name.
      const std::unordered_set<const Package*> public_ones(public_list.begin(), public_list.end());
      const RequirementsByName written(*package->file);
      for (const Package* required : package->requires_private_pkgs())
        if (public_ones.count(required) == 0) print_requirement(engine, written, *required);
    }
  }

  // One newline closes the line that the variable and the flags share. An empty value still gets
  // it; a run that asked for neither does not.
  bool need_newline = false;
  if (request.variable_name) {
    const std::string value = packages_get_var(engine, packages, *request.variable_name);
    print(engine, value);
    if (items) items->push_back({0, value, "", ""});
    need_newline = true;
  }
  if (request.flag_kinds != 0) {
    std::vector<FlagOf> flags;
    print(engine, packages_get_flags(engine, packages, request.flag_kinds, items || flags_out ? &flags : nullptr));
    // A copy, because the loop below still reads flags when items are wanted too.
    if (flags_out) *flags_out = flags;
    if (items) {
      // Each flag as the text shows it, escaped for a shell.
      for (const FlagOf& item : flags) {
        // Needs a new string for each flag, since append_flag_text adds to what is there.
        std::string text;
        append_flag_text(engine, *item.flag, text);
        items->push_back({item.flag->type, std::move(text), "", ""});
      }
    }
    need_newline = true;
  }
  if (need_newline) print(engine, "\n");
  return 0;
}

}  // namespace lodex::impl
