#include "engine/verify.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "engine/engine.h"
#include "engine/version.h"
#include "engine/walk.h"

namespace lodex::impl {

namespace {

[[noreturn]] void fail() { end_run(1); }

void check_mandatory_fields(Engine& engine, const Package& package) {
  Diagnostics& diagnostics = engine.diagnostics;
  const char* key = package.key;
  auto missing = [&](const char* field) {
    diagnostics.verbose_error("Package '%s' has no %s: field\n", key, field);
    if (engine.failure) {
      Failure failure;
      failure.kind = Failure::Kind::missing_field;
      failure.package = key;
      failure.file = text_or(package.path, "");
      failure.field = field;
      note_failure(engine, std::move(failure), &package);
    }
    fail();
  };
  if (!package.file->name) missing("Name");
  if (!package.file->version) missing("Version");
  if (!package.file->description) missing("Description");
}

Failure::Requirement requirement_of(const VersionRequirement& spec, bool is_private) {
  return {spec.name, spec.comparison, spec.version ? std::optional<std::string>(spec.version) : std::nullopt,
          is_private};
}

// The packages from the package down its requirements (private ones too)
// to the member, the package first: how the member came in.
std::vector<Failure::Step> path_to(const Package* package, const Package* member) {
  std::unordered_map<const Package*, const Package*> parent{{package, nullptr}};
  std::deque<const Package*> pending{package};
  while (!pending.empty() && !parent.count(member)) {
    const Package* current = pending.front();
    pending.pop_front();
    for (const Package* required : current->requires_private_pkgs())
      if (parent.emplace(required, current).second) pending.push_back(required);
  }
  // Taken from the member up, then turned round.
  std::vector<Failure::Step> path;
  for (auto at = parent.find(member); at != parent.end(); at = parent.find(at->second)) {
    const Package* package_at = at->first;
    Failure::Step step{package_at->key, std::nullopt, text_or(package_at->path, ""), std::nullopt};
    if (package_at->file->version) step.version = package_at->file->version;
    path.push_back(std::move(step));
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// Whether a requirement names the key: a package found under the name
// written (not an uninstalled variant or a file standing in for it).
bool names_key(const VersionRequirement& requirement, const Package& required) {
  return same_text(requirement.name_view(), required.key_view());
}

void check_required_versions(Engine& engine, const Package& package) {
  Diagnostics& diagnostics = engine.diagnostics;
  // Each required package is tested against the last requirement written
  // for its key, Requires.private counting after Requires. Most packages
  // were found under the name written at their place: walking the
  // requirements from the last, the first place of a package whose name is
  // its key is the one that counts, noted in the package itself.
  const PackageFile& file = *package.file;
  const Span<const VersionRequirement> written_public = file.requires_specs();
  const Span<const VersionRequirement> written_private = file.requires_private_specs();
  const uint32_t public_count = static_cast<uint32_t>(written_public.size());
  const uint32_t count = public_count + static_cast<uint32_t>(written_private.size());
  // Place r counts Requires first, as the record does.
  auto written = [&](uint32_t r) -> const VersionRequirement& {
    return r < public_count ? written_public[r] : written_private[r - public_count];
  };
  auto package_at = [&](uint32_t r) {
    return r < public_count ? package.public_pkgs[r] : package.private_pkgs[r - public_count];
  };
  // Which places name the key of their package, one bit each.
  uint64_t named_bits[4] = {};
  std::vector<uint64_t> more_bits;
  uint64_t* named = named_bits;
  if (count > 64 * std::size(named_bits)) {
    more_bits.assign((count + 63) / 64, 0);
    named = more_bits.data();
  }
  const uint32_t mark = engine.new_walk_mark();
  for (uint32_t r = count; r-- > 0;) {
    Package* required = package_at(r);
    if (!names_key(written(r), *required)) continue;
    named[r / 64] |= uint64_t(1) << (r % 64);
    if (required->walk_mark != mark) {
      required->walk_mark = mark;
      required->written_at = r;
    }
  }
  std::optional<RequirementsByName> by_name;  // for the others, made when one is met

  // The packages of Requires.private, then those of Requires.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t r = i < package.private_count ? public_count + i : i - package.private_count;
    const Package* required = package_at(r);
    const VersionRequirement* req;
    if ((named[r / 64] >> (r % 64)) & 1) {
      req = &written(required->written_at);
    } else {
      if (!by_name) by_name.emplace(file);
      req = by_name->find(required->key);
      if (req == nullptr) continue;
    }
    // A package met again inside a requirement cycle may not be complete
    // yet; its own verification reports a missing Version field.
    const char* version = required->file->version;
    if (!version) continue;
    if (version_test(req->comparison, required->file->version_view(), req->version_view())) continue;
    diagnostics.verbose_error("Package '%s' requires '%s %s %s' but version of %s is %s\n",
                              package.key, required->key, comparison_to_str(req->comparison),
                              text_or(req->version, "(null)"), required->key, version);
    if (required->file->url)
      diagnostics.verbose_error("You may find new versions of %s at %s\n",
                                text_or(required->file->name, "(null)"), required->file->url);
    if (engine.failure) {
      Failure failure;
      failure.kind = Failure::Kind::requirement_version;
      const bool is_private = req >= package.file->requires_private_specs().begin() &&
                              req < package.file->requires_private_specs().end();
      const Failure::Requirement requirement = requirement_of(*req, is_private);
      failure.requirement = requirement;
      failure.package = required->key;
      failure.file = text_or(required->path, "");
      failure.found_version = version;
      note_failure(engine, std::move(failure), &package, &requirement);
    }
    fail();
  }
}

// The first Conflicts item of the package that the member matches, or none.
// An absent version (a package still being loaded) counts as empty.
const VersionRequirement* conflict_with(const Package& package, const Package* member) {
  for (const VersionRequirement& conflict : package.file->conflict_specs()) {
    if (strcmp(conflict.name, member->key) == 0 &&
        version_test(conflict.comparison, text_or(member->file->version, ""), conflict.version))
      return &conflict;
  }
  return nullptr;
}

void check_conflicts(Engine& engine, Package* package) {
  // Every member of the walk, private requirements included, against every
  // Conflicts item; the first match ends the run.
  const Package* member = nullptr;
  const VersionRequirement* conflict = nullptr;
  if (engine.diagnostics.want_debug_spew) {
    // The literal walk, for its trace.
    std::deque<Package*> closure;
    prepend_literal_walk(engine, package, true, closure);
    for (const Package* candidate : closure) {
      conflict = conflict_with(*package, candidate);
      if (conflict) {
        member = candidate;
        break;
      }
    }
  } else if (!package->file->conflict_specs().empty()) {
    member = find_in_walk(engine.new_walk_mark(), package, [&](const Package* candidate) {
      conflict = conflict_with(*package, candidate);
      return conflict != nullptr;
    });
  }
  if (member == nullptr) return;

  engine.diagnostics.verbose_error(
      "Version %s of %s creates a conflict.\n(%s %s %s conflicts with %s %s)\n",
      text_or(member->file->version, ""), member->key, conflict->name,
      comparison_to_str(conflict->comparison), text_or(conflict->version, "(any)"), package->key,
      text_or(package->file->version, ""));
  if (engine.failure) {
    Failure failure;
    failure.kind = Failure::Kind::conflict;
    failure.requirement = requirement_of(*conflict, false);
    failure.package = member->key;
    failure.file = text_or(member->path, "");
    if (member->file->version) failure.member_version = member->file->version;
    failure.members = path_to(package, member);
    note_failure(engine, std::move(failure), package);
  }
  fail();
}

// The directory a -I or -L flag names; a view with a null data() for a flag
// of another shape.
std::string_view flag_directory(const Flag& flag, char letter) {
  const char* arg = flag.arg;
  if (flag.length < 2 || arg[0] != '-' || arg[1] != letter) return {};
  const size_t skip = flag.length > 2 && arg[2] == ' ' ? 3 : 2;
  return std::string_view(arg + skip, flag.length - skip);
}

// Takes out the -I (cflags) or -L (libs) flags that name one of the system
// directories, unless the environment allows them.
void remove_system_dirs(Engine& engine, Package& package, bool cflags,
                        const std::vector<std::string>& system_dirs, bool allowed) {
  Diagnostics& diagnostics = engine.diagnostics;
  const Span<const Flag> flags = cflags ? package.cflags() : package.libs();
  const uint8_t type = cflags ? FLAG_INCLUDE_DIR : FLAG_LIB_DIR;
  const char* key = package.key;

  // The flags of the file stay as they are, shared with other runs: once
  // one is taken out, those that stay are copied.
  Flag* kept = nullptr;
  size_t count = 0;
  for (size_t i = 0; i < flags.size(); ++i) {
    const Flag& flag = flags[i];
    bool removed = false;
    const std::string_view dir = (flag.type & type) ? flag_directory(flag, cflags ? 'I' : 'L') : std::string_view();
    for (size_t k = 0; dir.data() != nullptr && k < system_dirs.size(); ++k) {
      const std::string& system_dir = system_dirs[k];
      if (!same_text(system_dir, dir)) continue;
      if (cflags)
        diagnostics.debug_spew("Package %s has %s in Cflags\n", key, flag.arg);
      else
        diagnostics.debug_spew("Package %s has -L %s in Libs\n", key, system_dir.c_str());
      if (allowed) continue;
      if (cflags)
        diagnostics.debug_spew("Removing %s from cflags for %s\n", flag.arg, key);
      else
        diagnostics.debug_spew("Removing -L %s from libs for %s\n", system_dir.c_str(), key);
      removed = true;
      break;
    }
    if (removed && kept == nullptr) {
      kept = engine.packages().arena.make_array<Flag>(flags.size());
      for (count = 0; count < i; ++count) kept[count] = flags[count];
    } else if (!removed && kept != nullptr) {
      kept[count++] = flag;
    }
  }
  if (kept == nullptr) return;
  if (!package.filtered) {
    package.filtered = engine.packages().arena.make_array<Span<const Flag>>(2);
    package.filtered[0] = package.file->libs();
    package.filtered[1] = package.file->cflags();
  }
  package.filtered[cflags ? 1 : 0] = Span<const Flag>(kept, count);
}

}  // namespace

void verify_package(Engine& engine, Package* package) {
  if (package->key == nullptr || package->key[0] == '\0') {
    engine.diagnostics.error("Internal lodex error, package with no key, please file a bug report\n");
    fail();
  }
  check_mandatory_fields(engine, *package);
  check_required_versions(engine, *package);
  check_conflicts(engine, package);
  const SystemDirs& dirs = engine.system_dirs();
  remove_system_dirs(engine, *package, true, dirs.include, dirs.allow_cflags);
  remove_system_dirs(engine, *package, false, dirs.library, dirs.allow_libs);
}

}  // namespace lodex::impl
