// The "lodex-answer/1" document: an answer as data, in JSON (its schema is
// doc/lodex-answer.schema.json).
#pragma once

#include <lodex/lodex.hpp>

#include <string>

#include "tools/inspect/json_writer.h"

namespace lodex::inspect {

// The question as asked, for the document.
struct Question {
  std::string modules;
  bool static_libs = false;
};

// Opens a document of lodex-inspect's: its schema name, the question and
// the status, the members every document begins with.
void begin_document(JsonWriter& json, const char* schema, const Question& question, int status);

// The name a flag kind has in the document: "include-dir", "cflags-other",
// "lib-dir", "lib" or "libs-other".
const char* flag_kind_name(int kind);

// Writes the document in pieces to flush (see JsonWriter); false when a
// piece could not be written.
bool write_answer_json(const Question& question, const Answer& answer, JsonWriter::Flush flush, void* context);

}  // namespace lodex::inspect
