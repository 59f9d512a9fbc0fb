/*
 * Fills in an engine's settings: search directories, global variables and the switches for what to
 * ignore. Directories are appended in the order given, duplicates included, while a second
 * definition of a global variable ends the run.
 */
#include "engine/settings.h"

#include <string>

#include "base/text.h"
#include "engine/engine.h"

namespace lodex::impl {

void add_search_dir(Engine& engine, std::string_view dir) { engine.search_dirs.emplace_back(dir); }

void add_search_dirs(Engine& engine, std::string_view path, char delimiter) {
  for_each_component(path, delimiter, [&](std::string_view component) {
    // The view need not end in a null byte, which %s relies on, so the trace prints a copy.
    const std::string shown(component);
    // The same trace for every source of the path: callers' logs match its
    // text.
    engine.diagnostics.debug_spew("Adding directory '%s' from LODEX_PATH\n", shown.c_str());
    add_search_dir(engine, component);
  });
}

void define_global_variable(Engine& engine, std::string_view name, std::string_view value) {
  const std::string shown_name(name), shown_value(value);
  // Checked before define, so a repeated name is an error even when both values are equal.
  if (engine.globals.contains(name)) {
    engine.diagnostics.verbose_error("Variable '%s' defined twice globally\n", shown_name.c_str());
    end_run(1);
  }
  engine.globals.define(name, value);
  engine.diagnostics.debug_spew("Global variable definition '%s' = '%s'\n", shown_name.c_str(),
                                shown_value.c_str());
}

// The switches say what to ignore, so enabling stores false.
void enable_private_libs(Engine& engine) { engine.switches.ignore_private_libs = false; }
void disable_private_libs(Engine& engine) { engine.switches.ignore_private_libs = true; }
void enable_requires_private(Engine& engine) { engine.switches.ignore_requires_private = false; }
void disable_requires(Engine& engine) { engine.switches.ignore_requires = true; }

}  // namespace lodex::impl
