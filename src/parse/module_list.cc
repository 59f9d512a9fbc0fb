#include "parse/module_list.h"

#include <glib.h>

#include "char_class.h"
#include "main/diagnostics.h"
#include "parse/value.h"

namespace {

enum class State { BetweenItems, InName, BeforeOperator, InOperator, AfterOperator, InVersion };

bool is_comma(char c) { return c == ','; }
bool is_operator_char(char c) { return c == '<' || c == '>' || c == '!' || c == '='; }

[[noreturn]] void fatal() { lodex_exit(1); }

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

void fill_field_once(std::vector<VersionRequirement>& field, const char* keyword, Package& package,
                     std::string_view value, const char* path) {
  if (!field.empty()) {
    verbose_error("%s field occurs twice in '%s'\n", keyword, path);
    fatal();
  }
  // Fields are handled one at a time: the expanded text's buffer is kept.
  static std::string text;
  trim_and_sub_into(text, package, value, path);
  field = parse_module_list(&package, text, path);
}

}  // namespace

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
          state = next < text.size() && is_operator_char(text[next]) ? State::BeforeOperator
                                                                     : State::BetweenItems;
        } else if (is_comma(c)) {
          state = State::BetweenItems;
        }
        break;
      case State::BeforeOperator:
        if (is_operator_char(c))
          state = State::InOperator;
        else
          g_assert(is_blank(c));
        break;
      case State::InOperator:
        if (!is_operator_char(c)) state = State::AfterOperator;
        break;
      case State::AfterOperator:
        if (!is_blank(c)) state = State::InVersion;
        break;
      case State::InVersion:
        if (is_blank(c) || is_comma(c)) state = State::BetweenItems;
        break;
    }
    if (state == State::BetweenItems && before != State::BetweenItems) {
      items.push_back(text.substr(start, pos - start));
      start = pos;
    }
  }
  if (start < text.size()) items.push_back(text.substr(start));
  return items;
}

std::vector<VersionRequirement> parse_module_list(Package* owner, std::string_view text,
                                                  const char* path) {
  const std::vector<std::string_view> items = split_module_list(text);
  std::vector<VersionRequirement> requirements;
  requirements.reserve(items.size());
  for (std::string_view item : items) {
    requirements.emplace_back();
    VersionRequirement& req = requirements.back();
    req.owner = owner;

    size_t pos = 0;
    const size_t end = item.size();
    auto skip = [&](auto predicate) {
      while (pos < end && predicate(item[pos])) pos++;
    };
    auto blank_or_comma = [](char c) { return is_blank(c) || is_comma(c); };

    skip(blank_or_comma);
    const size_t name_start = pos;
    skip([](char c) { return !is_blank(c); });
    const std::string_view name = item.substr(name_start, pos - name_start);
    skip(blank_or_comma);
    if (name.empty()) {
      verbose_error("Empty package name in Requires or Conflicts in file '%s'\n", path);
      fatal();
    }
    req.name = name;

    const size_t op_start = pos;
    skip([](char c) { return !is_blank(c); });
    const std::string_view op = item.substr(op_start, pos - op_start);
    skip([](char c) { return is_blank(c); });
    if (!op.empty()) {
      bool known;
      req.comparison = operator_comparison(op, &known);
      if (!known) {
        const std::string shown(op);
        verbose_error(
            "Unknown version comparison operator '%s' after package name '%s' in file '%s'\n",
            shown.c_str(), req.name.c_str(), path);
        fatal();
      }
    }

    const size_t version_start = pos;
    skip([](char c) { return !is_blank(c) && !is_comma(c); });
    const std::string_view version = item.substr(version_start, pos - version_start);
    if (req.comparison != CMP_ANY && version.empty()) {
      verbose_error("Comparison operator but no version after package name '%s' in file '%s'\n",
                    req.name.c_str(), path);
      fatal();
    }
    if (!version.empty()) req.version = std::string(version);
  }
  return requirements;
}

void parse_requires(Package& package, std::string_view value, const char* path) {
  fill_field_once(package.requires_specs, "Requires", package, value, path);
}

void parse_requires_private(Package& package, std::string_view value, const char* path) {
  fill_field_once(package.requires_private_specs, "Requires.private", package, value, path);
}

void parse_conflicts(Package& package, std::string_view value, const char* path) {
  fill_field_once(package.conflict_specs, "Conflicts", package, value, path);
}
