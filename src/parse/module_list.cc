/*
 * Cuts a module list into items, parses each into a name, comparison and version, and stores the
 * result in one of the package's three requirement fields. split_module_list only finds where
 * items begin and lets malformed ones through; parse_module_list takes them apart and ends the run
 * on the first bad one. fill_field_once ties this to a keyword line: it refuses a repeat, expands
 * the value into a buffer shared through the ReadContext, parses it and copies the texts into the
 * package.
 */
#include "parse/module_list.h"

#include <glib.h>

#include "char_class.h"
#include "parse/file_reader.h"
#include "parse/value.h"
#include "pkg/engine.h"

namespace lodex::impl {

namespace {

// Where the scan stands within an item. An item without an operator goes from InName straight back
// to BetweenItems; one with an operator passes through the states in order.
enum class State { BetweenItems, InName, BeforeOperator, InOperator, AfterOperator, InVersion };

bool is_comma(char c) { return c == ','; }
// The splitter takes a run of these as one operator, so "=>" gets through and is refused by
// operator_comparison.
bool is_operator_char(char c) { return c == '<' || c == '>' || c == '!' || c == '='; }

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
  // The test is for items, not lines: after a line that gave none, another is accepted.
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
    // Texts are kept as offsets, since the builder's bytes can move when more are added.
    const uint32_t name = package.add_text(item.name);
    // A missing version is stored as none, which freeze() turns into a null pointer, not an empty
    // string.
    const uint32_t version =
        item.version.empty() ? PackageBuilder::none : package.add_text(item.version);
    field.push_back({name, version, item.comparison});
  }
}

}  // namespace

// The items laid end to end give back the whole text, because each separator stays at the front of
// the item after it. "foo >= 1.0, bar" gives "foo >= 1.0" and ", bar". A separator after the last
// item becomes an item of its own, as in "foo,".
std::vector<std::string_view> split_module_list(std::string_view text) {
  std::vector<std::string_view> items;
  State state = State::BetweenItems;
  size_t start = 0;
  for (size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    const State before = state;
    switch (state) {
      case State::BetweenItems:
        if (!is_blank(c) && !is_comma(c)) state = State::InName;
        break;
      case State::InName:
        if (is_blank(c)) {
          // A blank ends the name unless an operator follows the blanks.
          size_t next = pos;
          while (next < text.size() && is_blank(text[next])) next++;
          // In "foo >= 1" the look ahead from the first blank meets > and the item goes on; in
          // "foo bar" it meets b and the item ends.
          state = next < text.size() && is_operator_char(text[next]) ? State::BeforeOperator
                                                                     : State::BetweenItems;
        } else if (is_comma(c)) {
          state = State::BetweenItems;
        }
        break;
      case State::BeforeOperator:
        // InName saw an operator behind the blanks before coming here, so only blanks can stand in
        // between.
        if (is_operator_char(c))
          state = State::InOperator;
        else
          g_assert(is_blank(c));
        break;
      case State::InOperator:
        // The byte that ends the operator need not be a blank: in "a =,1" the comma does, and the
        // item is not cut there.
        if (!is_operator_char(c)) state = State::AfterOperator;
        break;
      case State::AfterOperator:
        if (!is_blank(c)) state = State::InVersion;
        break;
      case State::InVersion:
        if (is_blank(c) || is_comma(c)) state = State::BetweenItems;
        break;
    }
    // Only the step into BetweenItems cuts, so a run of separators gives no empty items.
    if (state == State::BetweenItems && before != State::BetweenItems) {
      items.push_back(text.substr(start, pos - start));
      start = pos;
    }
  }
  if (start < text.size()) items.push_back(text.substr(start));
  return items;
}

void parse_module_list(Diagnostics& diagnostics, std::string_view text, const char* path,
                       std::vector<ModuleItem>& requirements) {
  requirements.clear();
  for (std::string_view item : split_module_list(text)) {
    requirements.emplace_back();
    ModuleItem& req = requirements.back();

    size_t pos = 0;
    const size_t end = item.size();
    auto skip = [&](auto predicate) {
      while (pos < end && predicate(item[pos])) pos++;
    };
    auto blank_or_comma = [](char c) { return is_blank(c) || is_comma(c); };

    skip(blank_or_comma);
    const size_t name_start = pos;
    // Only a blank ends the name here, so "foo>=1.0" is a name as a whole, without a comparison.
    skip([](char c) { return !is_blank(c); });
    const std::string_view name = item.substr(name_start, pos - name_start);
    skip(blank_or_comma);
    // Happens when the item holds only separators, as the "," left over from "foo,".
    if (name.empty()) {
      diagnostics.verbose_error("Empty package name in Requires or Conflicts in file '%s'\n", path);
      end_run(1);
    }
    req.name = name;

    const size_t op_start = pos;
    // The operator also runs to the next blank: "foo >=1.0" gives ">=1.0", which is unknown and
    // ends the run.
    skip([](char c) { return !is_blank(c); });
    const std::string_view op = item.substr(op_start, pos - op_start);
    skip([](char c) { return is_blank(c); });
    if (!op.empty()) {
      bool known;
      req.comparison = operator_comparison(op, &known);
      if (!known) {
        // The views have no zero byte at their end, so %s needs copies.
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
    // Reached by "foo =", where the item ends after a valid operator.
    if (req.comparison != CMP_ANY && version.empty()) {
      const std::string shown_name(name);
      diagnostics.verbose_error(
          "Comparison operator but no version after package name '%s' in file '%s'\n",
          shown_name.c_str(), path);
      end_run(1);
    }
    req.version = version;
  }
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
