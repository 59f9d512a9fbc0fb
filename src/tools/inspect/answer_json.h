// The "lodex-answer/1" document: an answer as data, in JSON (its schema is
// doc/lodex-answer.schema.json).
#pragma once

#include <lodex/lodex.hpp>

#include <string>
#include <utility>
#include <vector>

#include "tools/inspect/json_writer.h"

namespace lodex::inspect {

// The question as asked, for the document.
struct Question {
  std::string modules;
  bool static_libs = false;
  // --define-variable's NAME=VALUE pairs, in the order given.
  std::vector<std::pair<std::string, std::string>> definitions;
};

// Opens a document of lodex-inspect's: its schema name, the question and
// the status, the members every document begins with; with_definitions:
// the question's "define_variables" too.
void begin_document(JsonWriter& json, const char* schema, const Question& question, int status,
                    bool with_definitions = false);

// The name a flag kind has in the document: "include-dir", "cflags-other",
// "lib-dir", "lib" or "libs-other".
const char* flag_kind_name(int kind);

// Writes the document in pieces to flush (see JsonWriter); false when a
// piece could not be written.
bool write_answer_json(const Question& question, const Answer& answer, JsonWriter::Flush flush, void* context);

}  // namespace lodex::inspect
