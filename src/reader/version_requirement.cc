/*
 * Gives the text of a comparison by searching a small table, the reverse of comparison_from_str.
 */
#include "reader/version_requirement.h"

#include <glib.h>

namespace lodex::impl {

namespace {

struct Operator {
  const char* text;
  Comparison comparison;
};
constexpr Operator kOperators[] = {
    {"<", Comparison::lt},  {">", Comparison::gt}, {"<=", Comparison::le}, {">=", Comparison::ge},
    {"=", Comparison::eq},  {"!=", Comparison::ne},
};

}  // namespace

const char* comparison_to_str(Comparison comparison) {
  if (comparison == Comparison::any) return "(any)";
  for (const Operator& op : kOperators)
    if (op.comparison == comparison) return op.text;
  // Only a value outside the enumeration gets here, since the table and the test for any cover
  // every enumerator.
  g_assertion_message_expr("lodex", __FILE__, __LINE__, G_STRFUNC, nullptr);
  g_abort();
}

}  // namespace lodex::impl
