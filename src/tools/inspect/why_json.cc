/*
 * Writes the explanations of why modules were found or not as one JSON document. write_why_json()
 * opens it and calls write_module() for each explanation, which in turn uses write_chain(),
 * write_search() and write_requirement() for the nested parts. The small functions at the top turn
 * enumerators into the fixed words of the format and absent values into nulls. Everything goes
 * straight to the JsonWriter, so the order of the calls is the order of the keys.
 */
#include "tools/inspect/why_json.h"

#include "reader/version_requirement.h"

namespace lodex::inspect {

namespace {

using lodex::impl::Failure;
using lodex::impl::InputLog;

// malformed is tested first and wins over any failure kind. Without a recorded failure the status
// decides: 0 gives "found", anything else "failed". The switch has no default, so that a compiler
// can warn of an enumerator without a case, and the last return covers a value outside the
// enumeration.
const char* result_name(const ModuleExplanation& facts) {
  if (facts.malformed) return "malformed";
  switch (facts.failure.kind) {
    case Failure::Kind::none: return facts.status == 0 ? "found" : "failed";
    case Failure::Kind::not_found: return "not-found";
    case Failure::Kind::version: return "version";
    case Failure::Kind::requirement_not_found: return "requirement-not-found";
    case Failure::Kind::requirement_version: return "requirement-version";
    case Failure::Kind::conflict: return "conflict";
    case Failure::Kind::missing_field: return "missing-field";
    case Failure::Kind::refused_file: return "refused-file";
  }
  return "failed";
}

// These words are part of the output format, so renaming an enumerator must not change them.
const char* state_name(DirectoryFact::State state) {
  switch (state) {
    case DirectoryFact::State::searched: return "searched";
    case DirectoryFact::State::missing: return "missing";
    case DirectoryFact::State::unreadable: return "unreadable";
    case DirectoryFact::State::not_a_directory: return "not-a-directory";
    case DirectoryFact::State::empty: return "empty";
  }
  return "searched";
}

const char* found_name(InputLog::Found found) {
  switch (found) {
    case InputLog::Found::file: return "file";
    case InputLog::Found::other: return "other";
    case InputLog::Found::unreachable: return "unreachable";
    case InputLog::Found::nothing: return "nothing";
  }
  return "nothing";
}

// The result points into the caller's string and is valid only as long as that lives. A string
// that is present but empty stays a value here, unlike in view_unless_empty().
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// For plain strings in which empty means "not there": the empty text becomes nullopt, not "".
std::optional<std::string_view> view_unless_empty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string_view>(text);
}

void write_requirement(JsonWriter& json, const Failure::Requirement& requirement) {
  json.begin_object(true);
  json.key("name");
  json.string(requirement.name);
  json.key("operator");
  // Comparison::any means that no version was demanded, so there is no operator to name and the
  // key holds null.
  if (requirement.comparison == lodex::impl::Comparison::any)
    json.null();
  else
    json.string(lodex::impl::comparison_to_str(requirement.comparison));
  json.key("version");
  json.string_or_null(view(requirement.version));
  json.key("private");
  json.boolean(requirement.is_private);
  json.end_object();
}

// Writes the steps in the order of facts.chain. Each step has the same six keys, with null where a
// value is missing, so a reader need not test whether a key exists.
void write_chain(JsonWriter& json, const ModuleExplanation& facts) {
  json.key("chain");
  json.begin_array();
  for (const StepFact& step : facts.chain) {
    json.begin_object(true);
    json.key("package");
    json.string(step.package);
    json.key("version");
    json.string_or_null(view(step.version));
    json.key("file");
    json.string(step.file);
    json.key("line");
    // Line numbers count from 1, so 0 stands for "no line known" and is written as null.
    if (step.line > 0)
      json.number(step.line);
    else
      json.null();
    json.key("field");
    json.string_or_null(view_unless_empty(step.field));
    json.key("requirement");
    if (step.requirement)
      write_requirement(json, *step.requirement);
    else
      json.null();
    json.end_object();
  }
  json.end_array();
}

// Nests two levels: the directories in their order in facts.search, and in each the entries looked
// at there.
void write_search(JsonWriter& json, const ModuleExplanation& facts) {
  json.key("search");
  json.begin_array();
  for (const DirectoryFact& dir : facts.search) {
    json.begin_object();
    json.key("path");
    json.string(dir.path);
    json.key("source");
    json.string(dir.source);
    json.key("state");
    json.string(state_name(dir.state));
    json.key("consulted");
    json.boolean(dir.consulted);
    json.key("entries");
    json.begin_array();
    for (const EntryFact& entry : dir.entries) {
      json.begin_object(true);
      json.key("name");
      json.string(entry.name);
      json.key("path");
      json.string(entry.path);
      json.key("found");
      json.string(found_name(entry.found));
      json.key("version");
      json.string_or_null(view(entry.version));
      // Unlike the other keys of an entry, this one appears only when the file was refused. Its
      // presence is itself the sign, and the line inside may still be null.
      if (entry.refused) {
        json.key("refused");
        json.begin_object(true);
        json.key("problem");
        json.string(entry.problem);
        json.key("line");
        if (entry.line > 0)
          json.number(entry.line);
        else
          json.null();
        json.end_object();
      }
      json.key("chosen");
      json.boolean(entry.chosen);
      json.key("shadowed");
      json.boolean(entry.shadowed);
      json.end_object();
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
}

// Writes one module as a complete object. All its keys are written whatever the result: a part
// that does not apply becomes null or an empty array.
void write_module(JsonWriter& json, const ModuleExplanation& facts) {
  const Failure& failure = facts.failure;
  json.begin_object();
  json.key("asked");
  json.string(facts.asked);
  json.key("status");
  json.number(facts.status);
  json.key("result");
  json.string(result_name(facts));
  json.key("messages");
  json.string(facts.messages);
  json.key("target");
  if (facts.target.empty()) {
    json.null();
  } else {
    json.begin_object(true);
    json.key("name");
    json.string(facts.target);
    json.key("profile");
    json.string_or_null(view_unless_empty(facts.target_profile));
    json.end_object();
  }
  json.key("subject");
  json.string_or_null(view_unless_empty(facts.subject));
  json.key("found");
  // The file decides whether anything was found. A file without a version still gives an object,
  // with a null version.
  if (facts.found_file.empty()) {
    json.null();
  } else {
    json.begin_object(true);
    json.key("file");
    json.string(facts.found_file);
    json.key("version");
    json.string_or_null(view(facts.found_version));
    json.end_object();
  }
  json.key("requirement");
  // These three kinds are not about a requirement, so failure.requirement is not written for them.
  // The test lists the exceptions, so a kind added to the enumeration counts as having a
  // requirement until it is named here.
  const bool has_requirement = failure.kind != Failure::Kind::none && failure.kind != Failure::Kind::missing_field &&
                               failure.kind != Failure::Kind::refused_file;
  if (has_requirement)
    write_requirement(json, failure.requirement);
  else
    json.null();
  json.key("field");
  json.string_or_null(view_unless_empty(failure.field));
  json.key("through");
  json.begin_array(true);
  // Only the package names of the members are given.
  for (const Failure::Step& member : failure.members) json.string(member.package);
  json.end_array();
  write_chain(json, facts);
  write_search(json, facts);
  json.key("near");
  json.strings({facts.near.begin(), facts.near.end()});
  json.key("requires");
  json.begin_array();
  for (const Failure::Requirement& requirement : facts.requires) write_requirement(json, requirement);
  json.end_array();
  json.end_object();
}

}  // namespace

// The output leaves through flush, which is called with context, so nothing is returned as text.
// The result is that of finish().
bool write_why_json(const Question& question, int status, const std::vector<ModuleExplanation>& explanations,
                    JsonWriter::Flush flush, void* context) {
  JsonWriter json(flush, context);
  begin_document(json, "lodex-why/1", question, status);
  json.key("modules");
  json.begin_array();
  for (const ModuleExplanation& facts : explanations) write_module(json, facts);
  json.end_array();
  // Closes the object that begin_document() opened.
  json.end_object();
  return json.finish();
}

}  // namespace lodex::inspect
