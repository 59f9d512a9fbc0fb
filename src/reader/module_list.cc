/*
 * Reads lists such as "foo >= 1.2, bar" into items of name, comparison and version.
 * split_module_list and parse_module_item do it in two steps, first cutting the text with a state
 * machine, then reading each cut by itself. parse_module_list takes the one-pass read_module_items
 * from the header instead, which has to give the same answers, so a change to the grammar belongs
 * in both. A malformed item goes to refuse_module_item, which reports it and ends the run. Names
 * and versions are views, so the text must outlive the items.
 */
#include "reader/module_list.h"

#include <glib.h>

#include <string>

#include "base/char_class.h"
#include "base/diagnostics.h"

namespace lodex::impl {

namespace {

enum class State { between_items, in_name, before_operator, in_operator, after_operator, in_version };

bool is_comma(char c) { return c == ','; }
bool is_operator_char(char c) { return char_class(c) & kOperatorClass; }
bool is_blank_or_comma(char c) { return char_class(c) & (kBlankClass | kCommaClass); }

// Cuts the text into items and hands each to cut() in order. This is the
// state machine of the format, character by character, with each state's
// run of characters that keep it taken in one loop.
template <typename Cut>
void cut_module_list(std::string_view text, Cut cut) {
  auto blank_or_comma = is_blank_or_comma;
  State state = State::between_items;
  size_t start = 0, pos = 0;
  const size_t size = text.size();
  // The character at pos takes the machine into between_items: the text
  // before it is an item, and the next one starts with it.
  auto end_item = [&] {
    cut(text.substr(start, pos - start));
    start = pos++;
    state = State::between_items;
  };
  while (pos < size) {
    switch (state) {
      case State::between_items:
        while (pos < size && blank_or_comma(text[pos])) pos++;
        if (pos < size) {
          state = State::in_name;
          pos++;
        }
        break;
      case State::in_name:
        while (pos < size && !blank_or_comma(text[pos])) pos++;
        if (pos == size) break;
        if (is_blank(text[pos])) {
          // A blank ends the name unless an operator follows the blanks.
          size_t next = pos;
          while (next < size && is_blank(text[next])) next++;
          if (next < size && is_operator_char(text[next])) {
            // Moves past one blank; before_operator skips the rest, and its assertion holds
            // because this lookahead has already seen the operator character.
            state = State::before_operator;
            pos++;
            break;
          }
        }
        end_item();
        break;
      case State::before_operator:
        while (pos < size && is_blank(text[pos])) pos++;
        g_assert(pos < size && is_operator_char(text[pos]));
        state = State::in_operator;
        pos++;
        break;
      case State::in_operator:
        while (pos < size && is_operator_char(text[pos])) pos++;
        // The character that ends the operator is passed over whatever it is, even a comma: "a
        // =,1" stays one item, which parse_module_item then refuses for its operator "=,1".
        if (pos < size) {
          state = State::after_operator;
          pos++;
        }
        break;
      case State::after_operator:
        while (pos < size && is_blank(text[pos])) pos++;
        // Whatever follows the blanks starts the version, a comma too, so "a = ,1" is one item;
        // parse_module_item stops at that comma and finds the version missing.
        if (pos < size) {
          state = State::in_version;
          pos++;
        }
        break;
      case State::in_version:
        while (pos < size && !blank_or_comma(text[pos])) pos++;
        if (pos < size) end_item();
        break;
    }
  }
  // The last item has no separator after it to end it. For "foo," this hands out ",", an item
  // without a name; for an empty text, nothing.
  if (start < size) cut(text.substr(start));
}

}  // namespace

// On a problem, the parts read so far stay filled in, since the message quotes the name and the
// operator.
ParsedItem parse_module_item(std::string_view item) {
  ParsedItem parsed;
  size_t pos = 0;
  const size_t end = item.size();
  auto skip = [&](auto predicate) {
    while (pos < end && predicate(item[pos])) pos++;
  };
  auto blank_or_comma = is_blank_or_comma;

  skip(blank_or_comma);
  const size_t name_start = pos;
  skip([](char c) { return !is_blank(c); });
  parsed.item.name = item.substr(name_start, pos - name_start);
  skip(blank_or_comma);
  if (parsed.item.name.empty()) {
    parsed.problem = ParsedItem::Problem::empty_name;
    return parsed;
  }
  if (pos == end) return parsed;  // the common item: a name alone

  const size_t op_start = pos;
  // The operator word runs to the next blank, so in "foo >=1.0" it is ">=1.0", which names no
  // comparison.
  skip([](char c) { return !is_blank(c); });
  parsed.op = item.substr(op_start, pos - op_start);
  skip([](char c) { return is_blank(c); });
  if (!parsed.op.empty() && !comparison_from_str(parsed.op, parsed.item.comparison)) {
    parsed.problem = ParsedItem::Problem::unknown_operator;
    return parsed;
  }

  const size_t version_start = pos;
  skip([](char c) { return !is_blank(c) && !is_comma(c); });
  parsed.item.version = item.substr(version_start, pos - version_start);
  // In "foo =" the operator is understood but nothing is left for the version.
  if (parsed.item.comparison != Comparison::any && parsed.item.version.empty())
    parsed.problem = ParsedItem::Problem::missing_version;
  return parsed;
}

std::vector<std::string_view> split_module_list(std::string_view text) {
  std::vector<std::string_view> items;
  cut_module_list(text, [&](std::string_view item) { items.push_back(item); });
  return items;
}

void refuse_module_item(Diagnostics& diagnostics, const ParsedItem& parsed, const char* path) {
  // A view need not end in a zero byte, which %s relies on, hence the copies.
  const std::string name(parsed.item.name);
  switch (parsed.problem) {
    case ParsedItem::Problem::none:
      g_assert_not_reached();
    case ParsedItem::Problem::empty_name:
      diagnostics.verbose_error("Empty package name in Requires or Conflicts in file '%s'\n", path);
      break;
    case ParsedItem::Problem::unknown_operator: {
      const std::string op(parsed.op);
      diagnostics.verbose_error("Unknown version comparison operator '%s' after package name '%s' in file '%s'\n",
                                op.c_str(), name.c_str(), path);
      break;
    }
    case ParsedItem::Problem::missing_version:
      diagnostics.verbose_error("Comparison operator but no version after package name '%s' in file '%s'\n",
                                name.c_str(), path);
      break;
  }
  end_run(1);
}

void parse_module_list(Diagnostics& diagnostics, std::string_view text, const char* path,
                       std::vector<ModuleItem>& items) {
  items.clear();
  // Items before a malformed one are already in the vector by then, but the caller does not get to
  // use them, as refusing does not return.
  const ParsedItem problem = read_module_items(text, [&items](const ModuleItem& item) { items.push_back(item); });
  if (problem.problem != ParsedItem::Problem::none) refuse_module_item(diagnostics, problem, path);
}

}  // namespace lodex::impl
