/*
 * Checks a licence expression by recursive descent and gathers the identifiers it names.
 * parse_license_expression trims the text, answers the two stand-alone words itself and hands the
 * rest to a Parser, which writes into the caller's result. Its methods call each other from the
 * loosest operator to the tightest, OR, AND, WITH and then a single licence or a parenthesis,
 * which leads back to OR. All of them share one token of lookahead. No tree is built: the result
 * is a verdict, a problem text and three flat lists.
 */
#include "tools/license_expression.h"

#include "base/char_class.h"
#include "base/text.h"

namespace lodex::impl {

namespace {

// Deeper parentheses than any licence needs are refused rather than
// followed.
constexpr int kMaxDepth = 64;

// Neither '+' nor ':' counts, so parse_primary takes off a final '+' and without_document_ref
// splits at the ':' before a name is checked.
bool is_id_char(char c) { return is_letter(c) || is_digit(c) || c == '-' || c == '.'; }

// Between calls, token_ is the first token not yet consumed. Each parse_ method starts on its own
// first token and, on success, leaves token_ on the one after its last; on false the caller must
// stop and pass it on.
class Parser {
 public:
  // Reads the first token at once, since parse() looks at token_ before it calls next(). Tokens
  // are views into text, which must therefore outlive the parser, as must result.
  Parser(std::string_view text, LicenseExpression& result) : text_(text), result_(result) { next(); }

  bool parse() {
    if (token_.empty() && at_end_) return fail("the expression is empty");
    if (!parse_or(0)) return false;
    // The operators stop at a token they do not know, so leftovers surface here: in "MIT or
    // Apache-2.0" the lower-case "or" is no operator, and parsing ends in front of it.
    if (!at_end_) return fail("'" + std::string(token_) + "' where the expression should end");
    return true;
  }

 private:
  // The first problem is kept, as it lies nearest the cause. The false it returns lets a caller
  // report and give up in one statement.
  bool fail(std::string problem) {
    if (result_.problem.empty()) result_.problem = std::move(problem);
    return false;
  }

  // The next token: "(", ")", or a run of other characters up to a blank
  // or parenthesis.
  void next() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) pos_++;
    if (pos_ == text_.size()) {
      // An empty token_ goes with at_end_, as a real token has at least one character.
      token_ = {};
      at_end_ = true;
      return;
    }
    const size_t start = pos_;
    if (text_[pos_] == '(' || text_[pos_] == ')') {
      pos_++;
    } else {
      while (pos_ < text_.size() && !is_blank(text_[pos_]) && text_[pos_] != '(' && text_[pos_] != ')') pos_++;
    }
    token_ = text_.substr(start, pos_ - start);
  }

  bool is_operator(std::string_view name) const { return !at_end_ && token_ == name; }

  // Each operand is a whole AND chain, which makes AND bind tighter: "A OR B AND C" is read as A,
  // then "B AND C". The depth is passed on unchanged, as only a parenthesis raises it.
  bool parse_or(int depth) {
    if (!parse_and(depth)) return false;
    while (is_operator("OR")) {
      next();
      if (!parse_and(depth)) return false;
    }
    return true;
  }

  bool parse_and(int depth) {
    if (!parse_with(depth)) return false;
    while (is_operator("AND")) {
      next();
      if (!parse_with(depth)) return false;
    }
    return true;
  }

  // At most one WITH is taken per operand; a second one is left standing and ends up as text after
  // the end of the expression.
  bool parse_with(int depth) {
    if (!parse_primary(depth)) return false;
    if (!is_operator("WITH")) return true;
    next();
    if (at_end_) return fail("WITH is not followed by an exception");
    // This view points into text_, not at token_, so it stays good after next() moves on.
    const std::string_view id = token_;
    const std::string_view local = without_document_ref(id);
    if (local.empty()) return false;
    if (starts_with(local, "AdditionRef-")) {
      // 12 is the length of "AdditionRef-". The name after it is checked, while id, with any
      // DocumentRef- prefix, is what gets quoted and stored.
      if (!check_idstring(local.substr(12), id)) return false;
      result_.references.emplace_back(id);
    } else {
      // A shorter local means that a DocumentRef- prefix was taken off, which is accepted before a
      // reference but not before a listed exception.
      if (local.size() != id.size()) return fail("'" + std::string(id) + "' is no exception");
      if (!check_idstring(id, id)) return false;
      result_.exceptions.emplace_back(id);
    }
    next();
    return true;
  }

  bool parse_primary(int depth) {
    if (at_end_) return fail("the expression ends where a licence should come");
    if (token_ == "(") {
      // Tested before the recursion, so the input cannot decide how deep the stack grows. The
      // outermost parenthesis is met at depth 0, so 64 nested ones pass and the 65th is refused.
      if (depth >= kMaxDepth) return fail("the parentheses are nested too deep");
      next();
      if (!parse_or(depth + 1)) return false;
      if (at_end_ || token_ != ")") return fail("a parenthesis is not closed");
      next();
      return true;
    }
    if (token_ == ")") return fail("a ')' that closes nothing");
    for (const char* word : {"AND", "OR", "WITH"})
      if (token_ == word) return fail(std::string(word) + " where a licence should come");
    // Upper-case operators were caught above, so this catches "and", "Or" and the like where a
    // licence is due. Without it they would pass as licence identifiers.
    for (const char* word : {"and", "or", "with"})
      if (same_ignoring_case(token_, word))
        return fail("'" + std::string(token_) + "' is no operator (operators are upper case)");
    const std::string_view id = token_;
    const std::string_view local = without_document_ref(id);
    if (local.empty()) return false;
    if (starts_with(local, "LicenseRef-")) {
      if (!check_idstring(local.substr(11), id)) return false;
      result_.references.emplace_back(id);
    } else {
      if (local.size() != id.size()) return fail("'" + std::string(id) + "' is no LicenseRef-");
      std::string_view name = id;
      // One '+' is dropped: "GPL-2.0+" is stored as "GPL-2.0", while "GPL-2.0++" keeps a '+' that
      // the check below refuses. A lone "+" is left whole, so that it is reported as a wrong
      // character.
      if (name.size() > 1 && name.back() == '+') name.remove_suffix(1);
      if (!check_idstring(name, id)) return false;
      result_.licenses.emplace_back(name);
    }
    next();
    return true;
  }

  // The reference after a "DocumentRef-NAME:" prefix, or the whole text
  // without one; empty (and failed) when the prefix is wrong.
  std::string_view without_document_ref(std::string_view id) {
    if (!starts_with(id, "DocumentRef-")) return id;
    const size_t colon = id.find(':');
    if (colon == std::string_view::npos) {
      fail("'" + std::string(id) + "' has no ':' after its DocumentRef-");
      return {};
    }
    if (!check_idstring(id.substr(12, colon - 12), id)) return {};
    return id.substr(colon + 1);
  }

  // The part is what gets checked and the whole is what the message quotes, so that the user sees
  // the identifier as it was written.
  bool check_idstring(std::string_view part, std::string_view whole) {
    if (part.empty()) return fail("'" + std::string(whole) + "' is incomplete");
    for (char c : part)
      if (!is_id_char(c))
        return fail("'" + std::string(whole) + "' holds '" + std::string(1, c) +
                    "' (identifiers are letters, digits, '-' and '.')");
    return true;
  }

  static bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (to_lower(a[i]) != to_lower(b[i])) return false;
    return true;
  }
  // Folds ASCII letters alone, whatever the locale.
  static char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

  std::string_view text_;
  LicenseExpression& result_;
  size_t pos_ = 0;
  std::string_view token_;
  bool at_end_ = false;
};

}  // namespace

// After a failure the lists still hold what was read before the problem, for example MIT from "MIT
// OR", so check valid before using them.
LicenseExpression parse_license_expression(std::string_view text) {
  LicenseExpression result;
  const std::string_view trimmed = [&] {
    size_t start = 0, end = text.size();
    while (start < end && is_blank(text[start])) start++;
    while (end > start && is_blank(text[end - 1])) end--;
    return text.substr(start, end - start);
  }();
  // The whole trimmed text is compared, and the lists stay empty for these two words. Inside a
  // longer expression the parser reads them like other identifiers.
  if (trimmed == "NONE" || trimmed == "NOASSERTION") {
    result.valid = true;
    return result;
  }
  Parser parser(trimmed, result);
  result.valid = parser.parse();
  return result;
}

}  // namespace lodex::impl
