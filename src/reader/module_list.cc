#include "reader/module_list.h"

#include <glib.h>

#include "base/char_class.h"
#include "reader/file_reader.h"
#include "reader/value.h"
#include "engine/engine.h"

namespace lodex::impl {

namespace {

enum class State { BetweenItems, InName, BeforeOperator, InOperator, AfterOperator, InVersion };

bool is_comma(char c) { return c == ','; }
bool is_operator_char(char c) { return char_class(c) & kOperator; }
bool is_blank_or_comma(char c) { return char_class(c) & (kBlank | kComma); }

Comparison operator_comparison(std::string_view op, bool* known) {
  *known = true;
  if (op == "=") return CMP_EQ;
  if (op == ">=") return CMP_GE;
  if (op == "<=") return CMP_LE;
  if (op == ">") return CMP_GT;
  if (op == "<") return CMP_LT;
  if (op == "!=") return CMP_NE;
  *known = false;
  return CMP_ANY;
}

void fill_field_once(std::vector<PackageBuilder::Requirement>& field, const char* keyword,
                     ReadContext& file, std::string_view value) {
  if (!field.empty()) {
    file.engine.diagnostics.verbose_error("%s field occurs twice in '%s'\n", keyword, file.path);
    end_run(1);
  }
  std::string& text = file.buffers.value;
  trim_and_sub_into(text, file, value);
  std::vector<ModuleItem>& items = file.buffers.items;
  parse_module_list(file.engine.diagnostics, text, file.path, items);
  PackageBuilder& package = file.package();
  field.reserve(items.size());
  for (const ModuleItem& item : items) {
    const uint32_t name = package.add_text(item.name);
    const uint32_t version =
        item.version.empty() ? PackageBuilder::none : package.add_text(item.version);
    field.push_back({name, version, item.comparison});
  }
}

}  // namespace

namespace {

// Cuts the text into items and hands each to cut() in order. This is the
// state machine of the format, character by character, with each state's
// run of characters that keep it taken in one loop.
template <typename Cut>
void cut_module_list(std::string_view text, Cut cut) {
  auto blank_or_comma = is_blank_or_comma;
  State state = State::BetweenItems;
  size_t start = 0, pos = 0;
  const size_t size = text.size();
  // The character at pos takes the machine into BetweenItems: the text
  // before it is an item, and the next one starts with it.
  auto end_item = [&] {
    cut(text.substr(start, pos - start));
    start = pos++;
    state = State::BetweenItems;
  };
  while (pos < size) {
    switch (state) {
      case State::BetweenItems:
        while (pos < size && blank_or_comma(text[pos])) pos++;
        if (pos < size) {
          state = State::InName;
          pos++;
        }
        break;
      case State::InName:
        while (pos < size && !blank_or_comma(text[pos])) pos++;
        if (pos == size) break;
        if (is_blank(text[pos])) {
          // A blank ends the name unless an operator follows the blanks.
          size_t next = pos;
          while (next < size && is_blank(text[next])) next++;
          if (next < size && is_operator_char(text[next])) {
            state = State::BeforeOperator;
            pos++;
            break;
          }
        }
        end_item();
        break;
      case State::BeforeOperator:
        while (pos < size && is_blank(text[pos])) pos++;
        g_assert(pos < size && is_operator_char(text[pos]));
        state = State::InOperator;
        pos++;
        break;
      case State::InOperator:
        while (pos < size && is_operator_char(text[pos])) pos++;
        if (pos < size) {
          state = State::AfterOperator;
          pos++;
        }
        break;
      case State::AfterOperator:
        while (pos < size && is_blank(text[pos])) pos++;
        if (pos < size) {
          state = State::InVersion;
          pos++;
        }
        break;
      case State::InVersion:
        while (pos < size && !blank_or_comma(text[pos])) pos++;
        if (pos < size) end_item();
        break;
    }
  }
  if (start < size) cut(text.substr(start));
}

// Parses one item; a malformed one ends the run.
ModuleItem parse_item(Diagnostics& diagnostics, std::string_view item, const char* path) {
  ModuleItem req;
  size_t pos = 0;
  const size_t end = item.size();
  auto skip = [&](auto predicate) {
    while (pos < end && predicate(item[pos])) pos++;
  };
  auto blank_or_comma = is_blank_or_comma;

  skip(blank_or_comma);
  const size_t name_start = pos;
  skip([](char c) { return !is_blank(c); });
  const std::string_view name = item.substr(name_start, pos - name_start);
  skip(blank_or_comma);
  if (name.empty()) {
    diagnostics.verbose_error("Empty package name in Requires or Conflicts in file '%s'\n", path);
    end_run(1);
  }
  req.name = name;
  if (pos == end) return req;  // the common item: a name alone

  const size_t op_start = pos;
  skip([](char c) { return !is_blank(c); });
  const std::string_view op = item.substr(op_start, pos - op_start);
  skip([](char c) { return is_blank(c); });
  if (!op.empty()) {
    bool known;
    req.comparison = operator_comparison(op, &known);
    if (!known) {
      const std::string shown_op(op), shown_name(name);
      diagnostics.verbose_error(
          "Unknown version comparison operator '%s' after package name '%s' in file '%s'\n",
          shown_op.c_str(), shown_name.c_str(), path);
      end_run(1);
    }
  }

  const size_t version_start = pos;
  skip([](char c) { return !is_blank(c) && !is_comma(c); });
  const std::string_view version = item.substr(version_start, pos - version_start);
  if (req.comparison != CMP_ANY && version.empty()) {
    const std::string shown_name(name);
    diagnostics.verbose_error("Comparison operator but no version after package name '%s' in file '%s'\n",
                              shown_name.c_str(), path);
    end_run(1);
  }
  req.version = version;
  return req;
}

}  // namespace

std::vector<std::string_view> split_module_list(std::string_view text) {
  std::vector<std::string_view> items;
  cut_module_list(text, [&](std::string_view item) { items.push_back(item); });
  return items;
}

void parse_module_list(Diagnostics& diagnostics, std::string_view text, const char* path,
                       std::vector<ModuleItem>& requirements) {
  requirements.clear();
  cut_module_list(text, [&](std::string_view item) { requirements.push_back(parse_item(diagnostics, item, path)); });
}

void parse_requires(ReadContext& file, std::string_view value) {
  fill_field_once(file.package().requires_specs, "Requires", file, value);
}

void parse_requires_private(ReadContext& file, std::string_view value) {
  fill_field_once(file.package().requires_private_specs, "Requires.private", file, value);
}

void parse_conflicts(ReadContext& file, std::string_view value) {
  fill_field_once(file.package().conflict_specs, "Conflicts", file, value);
}

}  // namespace lodex::impl
