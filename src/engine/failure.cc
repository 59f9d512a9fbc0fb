#include "engine/failure.h"

#include "engine/engine.h"

namespace lodex::impl {

namespace {

Failure::Requirement requirement_of(const VersionRequirement& spec, bool is_private) {
  return {spec.name, spec.comparison, spec.version ? std::optional<std::string>(spec.version) : std::nullopt,
          is_private};
}

// The requirement of a package being loaded that its lookup follows now:
// the first of its lines not resolved yet.
std::optional<Failure::Requirement> followed(const Package& package) {
  const PackageFile& file = *package.file;
  if (package.public_count < file.requires_specs().size())
    return requirement_of(file.requires_specs()[package.public_count], false);
  if (package.private_count < file.requires_private_specs().size())
    return requirement_of(file.requires_private_specs()[package.private_count], true);
  return std::nullopt;
}

std::optional<std::string> version_of(const Package& package) {
  return package.file->version ? std::optional<std::string>(package.file->version) : std::nullopt;
}

Failure::Step step_of(const Package& package, std::optional<Failure::Requirement> requirement) {
  const PackageFile::FieldLines& lines = package.file->field_lines;
  Failure::Step step{package.key, version_of(package), text_or(package.path, ""), std::move(requirement)};
  if (step.requirement) step.requirement_line = step.requirement->is_private ? lines.requires_private : lines.requires;
  step.conflicts_line = lines.conflicts;
  return step;
}

}  // namespace

void note_failure(Engine& engine, Failure failure, const Package* last, const Failure::Requirement* last_requirement) {
  if (engine.failure == nullptr || engine.failure->kind != Failure::Kind::none) return;
  // The packages registered and not finished are those on the path of
  // nested lookups, in the order they were met.
  if (const PackageSet* set = engine.current_packages()) {
    for (const Package* package : set->packages)
      if (package->loading) failure.chain.push_back(step_of(*package, followed(*package)));
  }
  if (last)
    failure.chain.push_back(
        step_of(*last, last_requirement ? std::optional<Failure::Requirement>(*last_requirement) : std::nullopt));
  *engine.failure = std::move(failure);
}

}  // namespace lodex::impl
