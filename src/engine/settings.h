// Run settings: the search path, global variables and loading switches.
#pragma once

#include <string_view>

namespace lodex::impl {

class Engine;

void add_search_dir(Engine& engine, std::string_view dir);
// Appends the components of path, split at the delimiter, to the search path.
void add_search_dirs(Engine& engine, std::string_view path, char delimiter);

// Defines a global variable; a second definition of a name ends the run.
void define_global_variable(Engine& engine, std::string_view name, std::string_view value);

void enable_private_libs(Engine& engine);
void disable_private_libs(Engine& engine);
void enable_requires_private(Engine& engine);
void disable_requires(Engine& engine);

}  // namespace lodex::impl
