/*
 * Writes the answer to one question as a single JSON document, through a JsonWriter that sends its
 * text to the caller's flush function. begin_document opens the outermost object and leaves it
 * open; write_answer_json then adds the packages, requirements, flags and inputs in a fixed order
 * and closes it. Each write function closes the arrays and objects it opens, so they can follow
 * one another on the same writer. Small objects are pieced together from raw text and must bring
 * their own braces, commas and quoted keys, while key() and the begin and end calls leave
 * punctuation to the writer.
 */
#include "tools/inspect/answer_json.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "api/model_access.h"
#include "tools/inspect/civil_time.h"
#include "tools/inspect/json_writer.h"

namespace lodex::inspect {

namespace {

// The time as ISO 8601 in UTC, to the nanosecond:
// YYYY-MM-DDTHH:MM:SS.NNNNNNNNNZ. (The civil date is worked out here: the C
// library's would read the time zone files first.) Nanoseconds since 1970
// in 64 bits span the years 1677 to 2262, so four digits hold every year.
struct IsoTime {
  // Exactly the 20 characters up to and including the dot, nine digits and the Z. There is no
  // terminating zero, so the text is to be read through view().
  char text[30];
  std::string_view view() const { return std::string_view(text, sizeof text); }
};
IsoTime iso_time(int64_t ns) {
  int64_t seconds = ns / 1000000000, fraction = ns % 1000000000;
  // Division rounds toward zero, so a time before 1970 can leave a negative fraction. It borrows a
  // second: for ns = -1, seconds 0 and fraction -1 become -1 and 999999999, which is
  // 1969-12-31T23:59:59.999999999Z.
  if (fraction < 0) {
    fraction += 1000000000;
    seconds--;
  }
  const CivilTime civil = civil_time(seconds);
  IsoTime time;
  char* at = time.text;
  // Fills count places from the right, padding with zeros, then adds the separator and moves on: 7
  // with a count of 2 and '-' gives "07-". Higher digits that don't fit would be dropped, so the
  // value must be in range and not negative.
  auto digits = [&at](int64_t value, int count, char after) {
    for (int i = count - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
    at[count] = after;
    at += count + 1;
  };
  digits(civil.year, 4, '-');
  digits(civil.month, 2, '-');
  digits(civil.day, 2, 'T');
  digits(civil.hour, 2, ':');
  digits(civil.minute, 2, ':');
  digits(civil.second, 2, '.');
  digits(fraction, 9, 'Z');
  return time;
}

// The members are read with the lodex_output_ calls themselves: they copy
// nothing, where Answer's lists would copy every text's place. The long
// lists of small objects, each on a line of its own, are written whole
// (JsonWriter::begin_value).
void write_packages(JsonWriter& json, const lodex_output* o) {
  json.key("packages");
  json.begin_array();
  for (size_t i = 0, count = lodex_output_package_count(o); i < count; ++i) {
    json.begin_object();
    json.key("key");
    json.string(lodex_output_package_key(o, i));
    json.key("name");
    // Missing texts are written as null rather than left out, so every package object has the same
    // members.
    json.string_or_null(lodex_output_package_name(o, i));
    json.key("version");
    json.string_or_null(lodex_output_package_version(o, i));
    json.key("description");
    json.string_or_null(lodex_output_package_description(o, i));
    json.key("url");
    json.string_or_null(lodex_output_package_url(o, i));
    json.key("file");
    json.string_or_null(lodex_output_package_file(o, i));
    json.key("uninstalled");
    json.boolean(lodex_output_package_uninstalled(o, i) != 0);
    json.key("requested");
    json.boolean(lodex_output_package_requested(o, i) != 0);
    json.key("variables");
    json.begin_array();
    for (size_t k = 0, variables = lodex_output_package_variable_count(o, i); k < variables; ++k) {
      // Each variable is one raw value inside the array; begin_value() has to come before each of
      // them, as the raw pieces don't announce a new element themselves.
      json.begin_value();
      json.raw("{\"name\": ");
      json.quoted(lodex_output_package_variable_name(o, i, k));
      json.raw(", \"value\": ");
      json.quoted(lodex_output_package_variable_value(o, i, k));
      json.raw("}");
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
}

void write_requirements(JsonWriter& json, const lodex_output* o) {
  json.key("requires");
  json.begin_array();
  for (size_t i = 0, count = lodex_output_requirement_count(o); i < count; ++i) {
    json.begin_value();
    json.raw("{\"from\": ");
    // The origin of a requirement may be null, unlike that of a conflict below, which is written
    // as a plain string.
    json.quoted_or_null(lodex_output_requirement_from(o, i));
    json.raw(", \"to\": ");
    json.quoted(lodex_output_requirement_to(o, i));
    json.raw(", \"name\": ");
    json.quoted(lodex_output_requirement_name(o, i));
    json.raw(", \"private\": ");
    json.raw_boolean(lodex_output_requirement_private(o, i) != 0);
    json.raw(", \"operator\": ");
    // Operator and version each become null when the requirement has none, so readers find both
    // members in every object.
    json.quoted_or_null(lodex_output_requirement_operator(o, i));
    json.raw(", \"version\": ");
    json.quoted_or_null(lodex_output_requirement_version(o, i));
    json.raw("}");
  }
  json.end_array();
  json.key("conflicts");
  json.begin_array();
  for (size_t i = 0, count = lodex_output_conflict_count(o); i < count; ++i) {
    json.begin_value();
    json.raw("{\"from\": ");
    json.quoted(lodex_output_conflict_from(o, i));
    json.raw(", \"name\": ");
    json.quoted(lodex_output_conflict_name(o, i));
    json.raw(", \"operator\": ");
    json.quoted_or_null(lodex_output_conflict_operator(o, i));
    json.raw(", \"version\": ");
    json.quoted_or_null(lodex_output_conflict_version(o, i));
    json.raw("}");
  }
  json.end_array();
}

void write_flags(JsonWriter& json, const lodex_output* o) {
  json.key("flags");
  json.begin_array();
  // One string serves all flags, so that its storage can be reused; it must be cleared for each.
  std::string word;
  for (size_t i = 0, count = lodex_output_flag_count(o); i < count; ++i) {
    const int kind = lodex_output_flag_kind(o, i);
    const size_t words = lodex_output_flag_word_count(o, i);
    word.clear();
    // Joins the words with single spaces: "a" and "b" give "a b". A word that itself contains a
    // space can't be told apart in this form, which is why "words" lists them separately as well.
    for (size_t k = 0; k < words; ++k) word.append(k == 0 ? "" : " ").append(lodex_output_flag_word(o, i, k));
    json.begin_value();
    json.raw("{\"kind\": ");
    json.quoted(flag_kind_name(kind));
    json.raw(", \"word\": ");
    json.quoted(word);
    json.raw(", \"words\": [");
    for (size_t k = 0; k < words; ++k) {
      if (k > 0) json.raw(", ");
      json.quoted(lodex_output_flag_word(o, i, k));
    }
    json.raw("], \"text\": ");
    json.quoted(lodex_output_flag_text(o, i));
    json.raw(", \"package\": ");
    json.quoted(lodex_output_flag_package(o, i));
    // Only library flags have these two members; for other kinds they are absent, not null.
    if (kind == LODEX_FLAG_LIB) {
      json.raw(", \"file\": ");
      json.quoted_or_null(lodex_output_flag_file(o, i));
      // (The model's own member: the C API has no call for it.)
      json.raw(", \"in_system_dir\": ");
      // This reads the model's vector directly, so a null output and the index are tested first.
      // The order of the conditions matters: each one protects the next.
      json.raw_boolean(o && i < lodex::impl::answer_model_of(o).flags.size() &&
                       lodex::impl::answer_model_of(o).flags[i].file_in_system_dir);
    }
    json.raw("}");
  }
  json.end_array();
}

void write_inputs(JsonWriter& json, const lodex_output* o) {
  json.key("inputs");
  json.begin_object();
  json.key("files");
  json.begin_array();
  for (size_t i = 0, count = lodex_output_input_file_count(o); i < count; ++i) {
    // A file that doesn't exist has only its path and this member. Size, times and identity are
    // left out, so that no made-up zeros stand for them.
    const bool exists = lodex_output_input_file_exists(o, i) != 0;
    json.begin_value();
    json.raw("{\"path\": ");
    json.quoted(lodex_output_input_file_path(o, i));
    json.raw(", \"exists\": ");
    json.raw_boolean(exists);
    if (exists) {
      const int64_t mtime_ns = lodex_output_input_file_mtime_ns(o, i);
      json.raw(", \"size\": ");
      json.raw_number(lodex_output_input_file_size(o, i));
      json.raw(", \"mtime\": ");
      // The IsoTime is a temporary that lives until the end of this statement, so its view holds
      // during the call but must not be kept.
      json.quoted(iso_time(mtime_ns).view());
      json.raw(", \"mtime_ns\": ");
      // The same time again as a plain number, for comparing without parsing the date.
      json.raw_number(mtime_ns);
      // The rest of the file's identity, which the C calls do not give.
      const lodex::impl::AnswerModel::InputFile& file = lodex::impl::answer_model_of(o).input_files[i];
      json.raw(", \"ctime_ns\": ");
      json.raw_number(file.ctime_ns);
      json.raw(", \"dev\": ");
      json.raw_unsigned(file.dev);
      json.raw(", \"ino\": ");
      json.raw_unsigned(file.ino);
    }
    json.raw("}");
  }
  json.end_array();
  json.key("directories");
  json.begin_array();
  for (size_t i = 0, count = lodex_output_input_directory_count(o); i < count; ++i) {
    json.begin_object();
    json.key("path");
    json.string(lodex_output_input_directory_path(o, i));
    json.key("role");
    // Any role other than search is written as "library", so a further role would need its own
    // case here.
    json.string(lodex_output_input_directory_role(o, i) == LODEX_DIRECTORY_SEARCH ? "search" : "library");
    json.key("exists");
    json.boolean(lodex_output_input_directory_exists(o, i) != 0);
    json.key("listed");
    json.boolean(lodex_output_input_directory_listed(o, i) != 0);
    json.key("probes");
    // The probes form one raw value, so the brackets and the commas between the names are written
    // by hand; with no probes it is "[]".
    json.begin_value();
    json.raw("[");
    for (size_t k = 0, probes = lodex_output_input_directory_probe_count(o, i); k < probes; ++k) {
      if (k > 0) json.raw(", ");
      json.quoted(lodex_output_input_directory_probe(o, i, k));
    }
    json.raw("]");
    json.end_object();
  }
  json.end_array();
  json.key("environment");
  json.begin_array();
  for (size_t i = 0, count = lodex_output_input_variable_count(o); i < count; ++i) {
    json.begin_value();
    json.raw("{\"name\": ");
    json.quoted(lodex_output_input_variable_name(o, i));
    json.raw(", \"value\": ");
    // A null value stays null here and so remains distinct from an empty string.
    json.quoted_or_null(lodex_output_input_variable_value(o, i));
    json.raw("}");
  }
  json.end_array();
  json.end_object();
}

}  // namespace

// Leaves the outermost object open after "status", for the caller to add its own members; the
// caller must call end_object() before finish().
void begin_document(JsonWriter& json, const char* schema, const Question& question, int status,
                    bool with_definitions) {
  json.begin_object();
  json.key("schema");
  json.string(schema);
  json.key("question");
  json.begin_object();
  json.key("modules");
  json.string(question.modules);
  json.key("static");
  json.boolean(question.static_libs);
  // Without definitions the key is absent altogether; with them, a question that defines nothing
  // still gets an empty array.
  if (with_definitions) {
    json.key("define_variables");
    json.begin_array();
    for (const auto& [name, value] : question.definitions) {
      json.begin_value();
      json.raw("{\"name\": ");
      json.quoted(name);
      json.raw(", \"value\": ");
      json.quoted(value);
      json.raw("}");
    }
    json.end_array();
  }
  json.end_object();
  json.key("status");
  json.number(status);
}

const char* flag_kind_name(int kind) {
  switch (kind) {
    case LODEX_FLAG_INCLUDE_DIR: return "include-dir";
    case LODEX_FLAG_CFLAGS_OTHER: return "cflags-other";
    case LODEX_FLAG_LIB_DIR: return "lib-dir";
    case LODEX_FLAG_LIB: return "lib";
    // Also takes kinds that have no case here, so the result is never null.
    default: return "libs-other";
  }
}

bool write_answer_json(const Question& question, const Answer& answer, JsonWriter::Flush flush, void* context) {
  JsonWriter json(flush, context);
  begin_document(json, "lodex-answer/1", question, answer.status(), true);
  // The error text is always written, even when it is empty.
  json.key("messages");
  json.string(answer.err());
  write_packages(json, answer.get());
  write_requirements(json, answer.get());
  write_flags(json, answer.get());
  write_inputs(json, answer.get());
  json.end_object();
  // The result is that of finish(), about the writing alone; a failed question shows only in the
  // document's "status".
  return json.finish();
}

}  // namespace lodex::inspect
