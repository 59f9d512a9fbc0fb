// Module lists: "foo >= 1.2, bar" in Requires, Requires.private and Conflicts
// lines, and the package names of the command line.
#pragma once

#include <string_view>
#include <vector>

#include "base/char_class.h"
#include "reader/version_requirement.h"

namespace lodex::impl {

class Diagnostics;

// One item of a module list, as views into the text it came from.
struct ModuleItem {
  std::string_view name;
  std::string_view version;  // empty exactly when comparison is any
  Comparison comparison = Comparison::any;
};

// Cuts the text into items (views into the text), as the format's state
// machine does, character by character. An item may begin with the blanks
// and commas that separated it from the one before.
std::vector<std::string_view> split_module_list(std::string_view text);

// One item cut from a list, read: what it says, or what is wrong with it.
struct ParsedItem {
  enum class Problem { none, empty_name, unknown_operator, missing_version };
  ModuleItem item;
  Problem problem = Problem::none;
  std::string_view op;  // the operator as written
};
ParsedItem parse_module_item(std::string_view item);

// Reads the items of the text in one pass, with the answers that cutting it
// (split_module_list) and reading each item (parse_module_item) give:
// emit(item) for each item in order, up to the first malformed one, which
// is returned (Problem::none when there is none). The text holds no NUL
// byte, and the byte after it is a NUL, a blank or a comma (a zero-
// terminated text, or one trimmed in place): it ends every word.
template <typename Emit>
ParsedItem read_module_items(std::string_view text, Emit emit);

// Reports a malformed item and ends the run; path names the file in the
// message ("(command line arguments)" for the command line).
[[noreturn]] void refuse_module_item(Diagnostics& diagnostics, const ParsedItem& parsed, const char* path);

// Parses every item of the text into items (emptied first). A malformed
// item ends the run.
void parse_module_list(Diagnostics& diagnostics, std::string_view text, const char* path,
                       std::vector<ModuleItem>& items);

template <typename Emit>
ParsedItem read_module_items(std::string_view text, Emit emit) {
  // Where the state machine cuts: a comma ends a name; a blank ends it
  // unless the blanks lead to an operator character; the first word after
  // the operator's blanks is the version. An item that cannot be read
  // stops the reading, so only the end of the one it stands in matters.
  const char* const end = text.data() + text.size();
  const char* p = text.data();
  auto is_op = [](char c) { return (char_class(c) & kOperatorClass) != 0; };
  auto separates = [](char c) { return (char_class(c) & (kBlankClass | kCommaClass)) != 0; };
  auto ends_word = [](char c) { return (char_class(c) & (kBlankClass | kCommaClass | kNulClass)) != 0; };
  auto view = [](const char* from, const char* to) { return std::string_view(from, static_cast<size_t>(to - from)); };
  ParsedItem problem;
  if (p == end) return problem;
  for (;;) {
    // Between items: an item made only of blanks and commas has no name.
    while (p < end && separates(*p)) p++;
    if (p == end) {
      problem.problem = ParsedItem::Problem::empty_name;
      return problem;
    }
    const char* const name = p++;
    while (!ends_word(*p)) p++;
    ModuleItem item;
    item.name = view(name, p);
    const char* op = p;
    while (op < end && is_blank(*op)) op++;
    if (op == end || !is_op(*op)) {
      // The item ends with its name; the blank or comma starts the next.
      emit(item);
      if (p == end) return problem;
      continue;
    }

    p = op;
    while (p < end && is_op(*p)) p++;
    const char* const op_chars_end = p;
    if (p < end && !is_blank(*p)) {
      // The operator runs into the next word of the item, which no
      // operator holds: the word ends at a blank, or with the version that
      // the character after the operator characters starts.
      const char* op_end = p + 1;
      if (op_end < end && !is_blank(*op_end)) {
        op_end++;
        while (op_end < end && !separates(*op_end)) op_end++;
      }
      problem = {item, ParsedItem::Problem::unknown_operator, view(op, op_end)};
      return problem;
    }
    if (!comparison_from_str(view(op, op_chars_end), item.comparison)) {
      problem = {item, ParsedItem::Problem::unknown_operator, view(op, op_chars_end)};
      return problem;
    }
    while (p < end && is_blank(*p)) p++;
    const char* const version = p;
    while (!ends_word(*p)) p++;
    item.version = view(version, p);
    if (item.version.empty()) {
      problem = {item, ParsedItem::Problem::missing_version, view(op, op_chars_end)};
      return problem;
    }
    emit(item);
    if (p == end) return problem;
  }
}

}  // namespace lodex::impl
