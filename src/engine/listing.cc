#include "engine/listing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/glib_order.h"
#include "engine/engine.h"
#include "engine/lookup.h"

namespace lodex::impl {

void print_package_list(Engine& engine, ListVisitor visitor, void* context) {
  engine.switches.ignore_requires = true;
  engine.switches.ignore_requires_private = true;
  engine.scan_search_path = true;  // the listing is of what the scan finds
  PackageSet& set = engine.packages();

  // The keys the scan found, in the order it found them.
  std::vector<const char*> keys;
  keys.reserve(set.scan_order.size());
  size_t max_len = 0;
  for (uint32_t position : set.scan_order) {
    keys.push_back(set.names[position].key);
    max_len = std::max(max_len, strlen(keys.back()));
  }
  const size_t width = max_len + 1;

  std::string line;
  for_each_in_glib_order(
      keys.size(), [&](size_t i) { return keys[i]; },
      [&](size_t i) {
        Package* package = get_package(engine, keys[i]);
        if (package == nullptr) return;
        // "%s%s%s - %s\n": the key, its padding, the name and the description.
        const char* name = text_or(package->file->name, "(null)");
        const char* description = text_or(package->file->description, "(null)");
        line.assign(package->key);
        line.append(width > line.size() ? width - line.size() : 0, ' ');
        line.append(name).append(" - ").append(description);
        line += '\n';
        engine.output.write(Stream::out, line);
        if (visitor) visitor(context, {package->key, name, description});
      });
}

}  // namespace lodex::impl
