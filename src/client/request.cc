#include "client/request.h"

#include <cerrno>
#include <unordered_set>

#include "client/log_file.h"
#include "reader/module_list.h"
#include "engine/engine.h"
#include "base/glib_order.h"

namespace lodex::impl {

namespace {

// GLib's g_ascii_isspace, which g_strchug and g_strchomp strip.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

void print(Engine& engine, std::string_view text) { engine.output.write(Stream::out, text); }

void print_requirement(Engine& engine, const Package& package, const Package& required) {
  const VersionRequirement* req = package.file->requirement_for(required.key);
  std::string line = required.key;
  if (req != nullptr && req->comparison != CMP_ANY)
    line.append(" ").append(comparison_to_str(req->comparison)).append(" ").append(text_or(req->version, "(null)"));
  line += '\n';
  print(engine, line);
}

// The command line's item with the version option's constraint, if any.
struct RequestedItem {
  std::string name;
  Comparison comparison;
  std::optional<std::string> version;
};

RequestedItem apply_version_option(const Request& request, const ModuleItem& item) {
  RequestedItem requested{std::string(item.name), item.comparison, std::nullopt};
  if (!item.version.empty()) requested.version = std::string(item.version);
  const std::pair<const std::optional<std::string>*, Comparison> overrides[] = {
      {&request.required_exact_version, CMP_EQ},
      {&request.required_atleast_version, CMP_GE},
      {&request.required_max_version, CMP_LE},
  };
  for (const auto& [version, comparison] : overrides) {
    if (!*version) continue;
    requested.comparison = comparison;
    requested.version = **version;
    break;
  }
  return requested;
}

const char* version_or_null(const RequestedItem& item) { return item.version ? item.version->c_str() : nullptr; }

}  // namespace

std::string request_text(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) {
    joined += word;
    joined += ' ';
  }
  size_t start = 0, end = joined.size();
  while (start < end && is_ascii_space(joined[start])) start++;
  while (end > start && is_ascii_space(joined[end - 1])) end--;
  return joined.substr(start, end - start);
}

bool pkg_uninstalled(const Package* package) {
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

bool process_package_args(Engine& engine, const Request& request, std::string_view text,
                          std::vector<Package*>& packages, LogFile* log) {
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

    if (log) {
      line = item.name;
      if (package == nullptr)
        line += " NOT-FOUND\n";
      else
        line.append(" ").append(comparison_to_str(item.comparison)).append(" ").append(text_or(version_or_null(item), "(null)")).append("\n");
      if (!log->add_line(line)) {
        diagnostics.error("Failed to write log file '%s': %s\n", log->path().c_str(), error_text(errno).c_str());
        end_run(1);
      }
    }

    if (package == nullptr) {
      diagnostics.verbose_error("No package '%s' found\n", name);
      ok = false;
      continue;
    }
    const char* version = text_or(package->file->version, "");
    if (!version_test(item.comparison, version, version_or_null(item))) {
      diagnostics.verbose_error("Requested '%s %s %s' but version of %s is %s\n", name,
                                comparison_to_str(item.comparison), text_or(version_or_null(item), "(null)"),
                                text_or(package->file->name, "(null)"), version);
      if (package->file->url)
        diagnostics.verbose_error("You may find new versions of %s at %s\n",
                                  text_or(package->file->name, "(null)"), package->file->url);
      ok = false;
      continue;
    }
    packages.push_back(package);
  }
  return ok;
}

int output_stage(Engine& engine, const Request& request, const std::vector<Package*>& packages,
                 std::vector<AnswerItem>* items) {
  if (request.want_exists) return 0;

  if (request.want_variable_list) {
    for (size_t i = 0; i < packages.size(); ++i) {
      const Span<const Variable> variables = packages[i]->file->variables();
      for_each_in_glib_order(
          variables.size(), [&](size_t k) { return variables[k].name; },
          [&](size_t k) {  // print_hashtable_key
            print(engine, variables[k].name);
            print(engine, "\n");
          });
      if (i + 1 < packages.size()) print(engine, "\n");
    }
  }

  if (request.want_uninstalled) {
    for (const Package* package : packages)
      if (pkg_uninstalled(package)) return 0;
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
      const char* key = package->key;
      while (*key == '/') key++;
      if (!*key) continue;
      print(engine, std::string(key) + " = " + text_or(package->file->version, "(null)") + "\n");
    }
  }

  if (request.want_requires)
    for (const Package* package : packages)
      for (const Package* required : package->requires_pkgs()) print_requirement(engine, *package, *required);

  if (request.want_requires_private) {
    for (const Package* package : packages) {
      const RequirementList public_list = package->requires_pkgs();
      const std::unordered_set<const Package*> public_ones(public_list.begin(), public_list.end());
      for (const Package* required : package->requires_private_pkgs())
        if (public_ones.count(required) == 0) print_requirement(engine, *package, *required);
    }
  }

  bool need_newline = false;
  if (request.variable_name) {
    const std::string value = packages_get_var(engine, packages, *request.variable_name);
    print(engine, value);
    if (items) items->push_back({0, value, "", ""});
    need_newline = true;
  }
  if (request.pkg_flags != 0) {
    std::vector<const Flag*> flags;
    print(engine, packages_get_flags(engine, packages, request.pkg_flags, items ? &flags : nullptr));
    if (items) {
      // Each flag as the text shows it, escaped for a shell.
      for (const Flag* flag : flags) {
        std::string text;
        append_flag_text(engine, *flag, text);
        items->push_back({flag->type, std::move(text), "", ""});
      }
    }
    need_newline = true;
  }
  if (need_newline) print(engine, "\n");
  return 0;
}

}  // namespace lodex::impl
