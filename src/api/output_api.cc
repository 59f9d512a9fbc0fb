// What a run's output holds.
#include <lodex/lodex.h>

#include "api/handles.h"
#include "api/out_of_range.h"

using lodex::impl::AnswerItem;
using lodex::impl::kOutOfRange;

namespace {

// A NULL output and an index past the end both give nullptr, so the item accessors need a single
// check. With 3 items, index 2 is the last one found and 3 gives nullptr; a negative index becomes
// a huge size_t and fails the same way.
const AnswerItem* item_at(const lodex_output* output, size_t index) {
  return output && index < output->items.size() ? &output->items[index] : nullptr;
}

}  // namespace

extern "C" {

const char* lodex_out_of_range(void) { return kOutOfRange; }

const char* lodex_output_stdout(const lodex_output* output, size_t* length) {
  // The length counts zero bytes inside the text, where strlen would stop; it is optional, and 0
  // for a NULL output.
  if (length) *length = output ? output->out.size() : 0;
  return output ? output->out.c_str() : kOutOfRange;
}

const char* lodex_output_stderr(const lodex_output* output, size_t* length) {
  if (length) *length = output ? output->err.size() : 0;
  return output ? output->err.c_str() : kOutOfRange;
}

size_t lodex_output_item_count(const lodex_output* output) { return output ? output->items.size() : 0; }

int lodex_output_item_kind(const lodex_output* output, size_t index) {
  const AnswerItem* item = item_at(output, index);
  return item ? item->kind : 0;
}

const char* lodex_output_item_text(const lodex_output* output, size_t index) {
  const AnswerItem* item = item_at(output, index);
  return item ? item->text.c_str() : kOutOfRange;
}

const char* lodex_output_item_name(const lodex_output* output, size_t index) {
  const AnswerItem* item = item_at(output, index);
  return item ? item->name.c_str() : kOutOfRange;
}

const char* lodex_output_item_description(const lodex_output* output, size_t index) {
  const AnswerItem* item = item_at(output, index);
  return item ? item->description.c_str() : kOutOfRange;
}

// The texts that point into this output end with it; NULL is accepted, as delete ignores it.
void lodex_output_free(lodex_output* output) { delete output; }

}  // extern "C"
