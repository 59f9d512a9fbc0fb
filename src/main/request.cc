/*
 * Turns the words left on the command line into packages and prints what was asked about them.
 * answer_request joins the words, process_package_args parses the text and looks up and tests each
 * item, and output_stage runs only when all of them passed. What is printed is chosen by the
 * option globals, which must be settled before this code is entered. For --exists and
 * --uninstalled the exit status is the whole answer.
 */
#include "main/request.h"

#include <glib.h>

#include <cstdlib>
#include <unordered_set>

#include "main/diagnostics.h"
#include "main/options.h"
#include "parse/module_list.h"

namespace {

struct FileCloser {
  void operator()(FILE* stream) const {
    if (stream) fclose(stream);
  }
};

// Joins the words with one blank each and strips the outer white space.
std::string request_text(int argc, char** argv) {
  // Joining drops the boundaries between arguments: foo, >= and 1.2 become the single text "foo >=
  // 1.2" before parsing.
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    joined += argv[i];
    joined += ' ';
  }
  gchar* text = g_strdup(joined.c_str());
  // Both calls work in place and return the same pointer, so text is still the block that g_free
  // needs.
  g_strchomp(g_strchug(text));
  std::string stripped = text;
  g_free(text);
  return stripped;
}

// A version option replaces whatever constraint the item itself carried, and the caller applies it
// to each item in turn. The first row that is set wins: exact, then at least, then at most.
void apply_version_option(VersionRequirement& item) {
  const std::pair<const std::optional<std::string>*, Comparison> overrides[] = {
      {&required_exact_version, CMP_EQ},
      {&required_atleast_version, CMP_GE},
      {&required_max_version, CMP_LE},
  };
  for (const auto& [version, comparison] : overrides) {
    if (!*version) continue;
    item.comparison = comparison;
    item.version = **version;
    return;
  }
}

// The constraint is stored with the package that requires, under the key of the one required.
// Without an entry, or with CMP_ANY, the key is printed alone.
void print_requirement(const Package& package, const Package& required) {
  const VersionRequirement* entry = package.requirement_index.find(required.key);
  if (entry != nullptr && entry->comparison != CMP_ANY) {
    const VersionRequirement& req = *entry;
    printf("%s %s %s\n", required.key.c_str(), comparison_to_str(req.comparison),
           text_or(req.version, "(null)"));
  } else {
    printf("%s\n", required.key.c_str());
  }
}

int output_stage(const std::vector<Package*>& packages) {
  // Reaching this point means that every package was found and passed its test, so the status says
  // it all.
  if (want_exists) return 0;

  // A blank line separates the packages, with none after the last.
  if (want_variable_list) {
    for (size_t i = 0; i < packages.size(); ++i) {
      packages[i]->variables.for_each(
            [](const char* key, const char*) { printf("%s\n", key); });  // print_hashtable_key
      if (i + 1 < packages.size()) printf("\n");
    }
  }

  if (want_uninstalled) {
    // One uninstalled package is enough for status 0. Either way the run ends here, before the
    // outputs below.
    for (const Package* package : packages)
      if (pkg_uninstalled(package)) return 0;
    return 1;
  }

  if (want_version)
    for (const Package* package : packages) printf("%s\n", text_or(package->version, "(null)"));

  if (want_provides) {
    for (const Package* package : packages) {
      // Leading slashes are not shown, and a key made up only of slashes prints nothing.
      const char* key = package->key.c_str();
      while (*key == '/') key++;
      if (*key) printf("%s = %s\n", key, text_or(package->version, "(null)"));
    }
  }

  if (want_requires)
    for (const Package* package : packages)
      for (const Package* required : package->requires_pkgs) print_requirement(*package, *required);

  if (want_requires_private) {
    for (const Package* package : packages) {
      // Private requirements that are also public are left out, so this listing shows just what
      // the private ones add. Packages are compared by address.
      const std::unordered_set<const Package*> public_ones(package->requires_pkgs.begin(),
                                                           package->requires_pkgs.end());
      for (const Package* required : package->requires_private_pkgs)
        if (public_ones.count(required) == 0) print_requirement(*package, *required);
    }
  }

  // Set by the request rather than by the text, so an empty value or empty flags still produce a
  // line.
  bool need_newline = false;
  if (variable_name) {
    fputs(packages_get_var(packages, *variable_name).c_str(), stdout);
    need_newline = true;
  }
  if (pkg_flags != 0) {
    fputs(packages_get_flags(packages, pkg_flags).c_str(), stdout);
    need_newline = true;
  }
  if (need_newline) printf("\n");
  return 0;
}

}  // namespace

// Walks the requirements with an explicit stack, starting at the package itself. Only
// requires_pkgs is followed, not requires_private_pkgs.
bool pkg_uninstalled(const Package* package) {
  // Each package is looked at once, so requirement cycles end.
  std::vector<const Package*> pending{package};
  std::unordered_set<const Package*> seen{package};
  while (!pending.empty()) {
    const Package* current = pending.back();
    pending.pop_back();
    if (current->uninstalled) return true;
    for (const Package* required : current->requires_pkgs)
      if (seen.insert(required).second) pending.push_back(required);
  }
  return false;
}

// A failed item does not end the loop, so one run reports every problem. When the result is false,
// packages may hold some of the items, and answer_request then discards them.
bool process_package_args(const std::string& text, std::vector<Package*>& packages, FILE* log) {
  std::vector<VersionRequirement> items =
      parse_module_list(nullptr, text, "(command line arguments)");
  if (items.empty()) {
    fprintf(stderr, "Must specify package names on the command line\n");
    fflush(stderr);
    return false;
  }

  bool ok = true;
  for (VersionRequirement& item : items) {
    // Done before the log line and the messages, so both show the constraint that is really
    // tested.
    apply_version_option(item);
    const char* name = item.name.c_str();
    Package* package = want_short_errors ? get_package_quiet(name) : get_package(name);

    // Written before the version test: a package that is found but has the wrong version is logged
    // like any other.
    if (log) {
      if (package == nullptr)
        fprintf(log, "%s NOT-FOUND\n", name);
      else
        fprintf(log, "%s %s %s\n", name, comparison_to_str(item.comparison),
                text_or(item.version, "(null)"));
    }

    if (package == nullptr) {
      verbose_error("No package '%s' found\n", name);
      ok = false;
      continue;
    }
    // A package without a version is tested as if its version were empty.
    const char* version = text_or(package->version, "");
    if (!version_test(item.comparison, version, text_or(item.version, nullptr))) {
      verbose_error("Requested '%s %s %s' but version of %s is %s\n", name,
                    comparison_to_str(item.comparison), text_or(item.version, "(null)"),
                    text_or(package->name, "(null)"), version);
      if (package->url)
        verbose_error("You may find new versions of %s at %s\n", text_or(package->name, "(null)"),
                      package->url->c_str());
      ok = false;
      continue;
    }
    packages.push_back(package);
  }
  return ok;
}

int answer_request(int argc, char** argv) {
  package_init();
  // --list-all ignores the remaining words and opens no log.
  if (want_list) {
    print_package_list();
    return 0;
  }

  const std::string text = request_text(argc, argv);

  std::unique_ptr<FILE, FileCloser> log;
  if (const char* log_name = getenv("LODEX_LOG")) {
    // Opened for appending, so the log grows from run to run. A log that cannot be opened ends the
    // run before any package is looked up.
    log.reset(fopen(log_name, "a"));
    if (!log) {
      fprintf(stderr, "Cannot open log file: %s\n", log_name);
      fflush(stderr);
      lodex_exit(1);
    }
  }

  std::vector<Package*> packages;
  if (!process_package_args(text, packages, log.get())) return 1;
  // Closes the log before anything is printed; on the failure path above, the unique_ptr closes
  // it.
  log.reset();
  return output_stage(packages);
}
