// Where the search path provides NAME.lx. A package file is found in one of
// two ways that give the same answers: by probing DIR/NAME.lx in
// search-path order when a name is first looked up, or by scanning every
// search directory once, which a run that lists every package, or whose
// observers watch the whole search (the trace), does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/package_set.h"

namespace lodex::impl {

class Engine;

// The entry of the name: the first directory, in order, where NAME.lx is a
// regular file (links followed). A name found is remembered; one not found
// is not (a set that remembered every name it ever probed would hold one
// more for every package: its uninstalled variant), unless keep_absent asks
// for an entry to register a package under. Null when not found.
KnownName* locate(Engine& engine, PackageSet& set, std::string_view name, bool keep_absent = false);

// Reads every search directory, in order, and records where each key is.
void scan_every_dir(Engine& engine, PackageSet& set);

// Closes the directory a run held open to probe it.
void close_search_dir(Engine& engine, SearchDir& dir);

// DIR/KEY.lx in the search directory of that index, into path.
void file_path(const PackageSet& set, uint32_t dir, std::string_view key, std::string& path);

}  // namespace lodex::impl
