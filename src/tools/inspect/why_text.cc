/*
 * Turns the gathered facts about each module into indented plain text, reading no files itself.
 * why_text walks the explanations in order and appends one block per module to a single string:
 * the headline first, then those parts whose facts are present. The small helpers return strings
 * that the block writers join, while write_search and write_chain append straight to the output.
 * Colour goes through Style, so the layout is the same with or without it.
 */
#include "tools/inspect/why_text.h"

#include "reader/version_requirement.h"

namespace lodex::inspect {

namespace {

using lodex::impl::Failure;
using lodex::impl::InputLog;

// Wraps text in terminal escape sequences, or returns it unchanged when colour is off, so callers
// never test the flag. The codes are bold red for bad, bold green for good and plain bold for
// strong; the closing "\033[0m" resets the terminal so that the colour does not run on.
struct Style {
  bool colour;
  std::string paint(const char* code, const std::string& text) const {
    return colour ? std::string("\033[") + code + "m" + text + "\033[0m" : text;
  }
  std::string bad(const std::string& text) const { return paint("1;31", text); }
  std::string good(const std::string& text) const { return paint("1;32", text); }
  std::string strong(const std::string& text) const { return paint("1", text); }
};

std::string requirement_text(const Failure::Requirement& requirement) {
  // A requirement on any version is the bare name. Otherwise the comparison and version follow, as
  // in "foo >= 1.2", and an absent version is written as empty text.
  std::string text = requirement.name;
  if (requirement.comparison != lodex::impl::Comparison::any)
    text += std::string(" ") + lodex::impl::comparison_to_str(requirement.comparison) + " " +
            requirement.version.value_or("");
  return text;
}

std::string package_text(const std::string& key, const std::optional<std::string>& version) {
  return version ? key + " " + *version : key;
}

std::string place(const std::string& file, int line) {
  if (file.empty()) return "";
  return line > 0 ? file + ":" + std::to_string(line) + ": " : file + ": ";
}

std::string headline(const ModuleExplanation& facts) {
  const Failure& failure = facts.failure;
  // The requirer is the package of the last step in the chain. The test for an empty chain matters
  // because back() on an empty vector is undefined.
  const std::string requirer = facts.chain.empty() ? "" : facts.chain.back().package;
  switch (failure.kind) {
    case Failure::Kind::none:
      // With no recorded failure the order of the tests decides: malformed and a nonzero status
      // must come before the "found" texts, or a module lodex could not answer for would be
      // announced as found.
      if (facts.malformed) return "not a module lodex can read";
      if (facts.status != 0) return "lodex cannot answer for it";
      if (facts.found_file.empty())
        return "found " + package_text(facts.subject, facts.found_version) + ", which lodex itself provides";
      return "found " + package_text(facts.subject, facts.found_version) + " in " + facts.found_file;
    case Failure::Kind::not_found: return "not found: no " + facts.subject + ".lx in the search path";
    case Failure::Kind::version:
      return "version " + failure.found_version.value_or("") + " found, " + requirement_text(failure.requirement) +
             " asked";
    case Failure::Kind::requirement_not_found:
      return requirement_text(failure.requirement) + ", required by " + requirer + ", is not in the search path";
    case Failure::Kind::requirement_version:
      return requirer + " requires " + requirement_text(failure.requirement) + ", but version " +
             failure.found_version.value_or("") + " is found";
    case Failure::Kind::conflict:
      return requirer + " conflicts with " + requirement_text(failure.requirement) + ", and " +
             package_text(failure.package, failure.member_version) + " is among its requirements";
    case Failure::Kind::missing_field: return failure.file + " has no " + failure.field + ": field";
    case Failure::Kind::refused_file: return "the package file " + failure.file + " cannot be used";
  }
  // Reached only for a value that no case names; a new Kind needs its own case or its headline
  // stays empty.
  return "";
}

const char* state_text(DirectoryFact::State state) {
  switch (state) {
    // Empty because write_search prints no reason for a directory that was searched.
    case DirectoryFact::State::searched: return "";
    case DirectoryFact::State::missing: return "the directory does not exist";
    case DirectoryFact::State::unreadable: return "the directory cannot be read";
    case DirectoryFact::State::not_a_directory: return "not a directory";
    case DirectoryFact::State::empty: return "the directory is empty";
  }
  return "";
}

std::string entry_text(const EntryFact& entry, const Style& style, const std::string& chosen) {
  std::string text = entry.name;
  switch (entry.found) {
    case InputLog::Found::file:
      // A refused file is reported as refused whatever else is known of it, and an unreadable one
      // before its version is looked at, so "has no Version: field" is said only of a file that
      // was read.
      if (entry.refused)
        text += (entry.line > 0 ? "  refused at line " + std::to_string(entry.line) + ": " : "  refused: ") +
                entry.problem;
      else if (!entry.readable)
        text += "  cannot be read";
      else if (entry.version)
        text += "  version " + *entry.version;
      else
        text += "  has no Version: field";
      break;
    case InputLog::Found::other: text += "  not a regular file"; break;
    case InputLog::Found::unreachable: text += "  cannot be reached"; break;
    case InputLog::Found::nothing: break;
  }
  // The colour is applied before the shadow note is added, so green covers the name, its version
  // and "(chosen)" but not what follows. The parameter chosen is the path of the file found, which
  // the shadow note names.
  if (entry.chosen) text = style.good(text + "  (chosen)");
  if (entry.shadowed) text += "  (shadowed by " + chosen + ")";
  return text;
}

void write_search(std::string& out, const ModuleExplanation& facts, const Style& style) {
  out += "  search path for " + facts.subject + ":\n";
  if (facts.search.empty()) out += "    (no directories)\n";
  for (size_t i = 0; i < facts.search.size(); ++i) {
    const DirectoryFact& dir = facts.search[i];
    out += "    " + std::to_string(i + 1) + ". " + dir.path + "  (" + dir.source + ")";
    // A directory that was not searched gets its reason; one that was searched without result says
    // so. A searched directory with entries gets neither, as the entries below it tell the story.
    if (dir.state != DirectoryFact::State::searched)
      out += ": " + std::string(state_text(dir.state));
    else if (dir.entries.empty())
      out += ": nothing for " + facts.subject;
    out += "\n";
    for (const EntryFact& entry : dir.entries) out += "         " + entry_text(entry, style, facts.found_file) + "\n";
  }
}

// The steps that lead on: each requirement followed, and the conflict.
void write_chain(std::string& out, const ModuleExplanation& facts) {
  // A first pass finds out whether a step will be printed, so that the "chain:" heading never
  // stands alone. Its condition must stay the same as the one that skips steps in the loop below.
  bool any = false;
  for (const StepFact& step : facts.chain) any = any || step.requirement || step.field == "Conflicts";
  if (!any) return;
  out += "  chain:\n";
  for (const StepFact& step : facts.chain) {
    if (!step.requirement && step.field != "Conflicts") continue;
    out += "    " + place(step.file, step.line) + package_text(step.package, step.version);
    // The conflict is tested first, and its text comes from the failure's requirement, not from
    // the step's own.
    if (step.field == "Conflicts")
      out += " conflicts with " + requirement_text(facts.failure.requirement);
    else if (step.requirement)
      out += (step.requirement->is_private ? " requires (privately) " : " requires ") +
             requirement_text(*step.requirement);
    out += "\n";
  }
  // The path is shown only with two or more members, written like "a -> b -> c"; a single member
  // would just repeat the package.
  if (facts.failure.kind == Failure::Kind::conflict && facts.failure.members.size() > 1) {
    std::string through;
    for (const Failure::Step& member : facts.failure.members)
      through.append(through.empty() ? "" : " -> ").append(member.package);
    out += "    " + facts.failure.package + " comes in through " + through + "\n";
  }
}

}  // namespace

std::string why_text(const std::vector<ModuleExplanation>& explanations, bool colour) {
  const Style style{colour};
  std::string out;
  for (const ModuleExplanation& facts : explanations) {
    // Puts a blank line between modules, and none before the first.
    if (!out.empty()) out += "\n";
    const std::string head = facts.asked + ": " + headline(facts);
    out += (facts.status == 0 ? style.good(head) : style.bad(head)) + "\n";
    if (!facts.messages.empty()) {
      size_t start = 0;
      // Splits the messages into lines, each with its own prefix. For "a\nb\n" start goes 0, 2, 4
      // and the loop ends without an extra empty line; without the last newline, end is set to the
      // size and start passes it.
      while (start < facts.messages.size()) {
        size_t end = facts.messages.find('\n', start);
        if (end == std::string::npos) end = facts.messages.size();
        out += "  lodex: " + facts.messages.substr(start, end - start) + "\n";
        start = end + 1;
      }
    }
    if (!facts.target.empty())
      out += "  target: " + facts.target + ", " +
             (facts.target_profile.empty() ? std::string("the profile derived for its Debian triplet")
                                           : "profile " + facts.target_profile) +
             "\n";
    if (facts.status == 0 && !facts.requires.empty()) {
      std::string public_list, private_list;
      for (const Failure::Requirement& requirement : facts.requires) {
        // The reference picks the list to append to, so both lists keep the order of the
        // requirements and get commas only between names.
        std::string& list = requirement.is_private ? private_list : public_list;
        list.append(list.empty() ? "" : ", ").append(requirement_text(requirement));
      }
      if (!public_list.empty()) out += "  requires: " + public_list + "\n";
      if (!private_list.empty()) out += "  requires privately: " + private_list + "\n";
    }
    write_chain(out, facts);
    if (!facts.subject.empty()) write_search(out, facts, style);
    if (!facts.near.empty()) {
      std::string list;
      for (const std::string& name : facts.near) list.append(list.empty() ? "" : ", ").append(name);
      out += "  did you mean: " + style.strong(list) + "?\n";
    }
  }
  return out;
}

}  // namespace lodex::inspect
