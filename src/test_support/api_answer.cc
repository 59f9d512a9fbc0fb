/*
 * Copies what a C API call returned into plain strings, so that tests can compare and print it
 * after the output is freed.
 */
#include "test_support/api_answer.h"

std::ostream& operator<<(std::ostream& stream, const Answer& answer) {
  stream << "status " << answer.status << "\nout [" << answer.out << "]\nerr [" << answer.err << "]\n";
  for (const std::string& item : answer.items) stream << "item [" << item << "]\n";
  return stream;
}

Answer take_answer(int status, lodex_output* output) {
  Answer answer{status, {}, {}, {}};
  if (output == nullptr) return answer;
  size_t length = 0;
  const char* text = lodex_output_stdout(output, &length);
  // Assigning by length keeps any zero bytes inside the text.
  answer.out.assign(text, length);
  text = lodex_output_stderr(output, &length);
  answer.err.assign(text, length);
  for (size_t i = 0; i < lodex_output_item_count(output); ++i)
    answer.items.push_back(std::to_string(lodex_output_item_kind(output, i)) + " " + lodex_output_item_text(output, i) +
                           " " + lodex_output_item_name(output, i) + " " + lodex_output_item_description(output, i));
  // Everything is copied by now; the caller must not use or free output again.
  lodex_output_free(output);
  return answer;
}
