#include "tools/inspect/answer_json.h"


#include "tools/inspect/json_writer.h"

namespace lodex::inspect {

namespace {

// The time as ISO 8601 in UTC, to the nanosecond. (The civil date is
// worked out here: the C library's would read the time zone files first.)
std::string iso_time(int64_t ns) {
  int64_t seconds = ns / 1000000000, fraction = ns % 1000000000;
  if (fraction < 0) {
    fraction += 1000000000;
    seconds--;
  }
  int64_t days = seconds / 86400, second_of_day = seconds % 86400;
  if (second_of_day < 0) {
    second_of_day += 86400;
    days--;
  }
  // Days since 1970-01-01 to year, month, day (proleptic Gregorian).
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;
  const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  const int64_t year = year_of_era + era * 400 + (month <= 2);
  // YYYY-MM-DDTHH:MM:SS.NNNNNNNNNZ: nanoseconds since 1970 in 64 bits span
  // the years 1677 to 2262, so four digits hold every year.
  std::string text;
  auto digits = [&text](int64_t value, int count) {
    char field[9];
    for (int i = count - 1; i >= 0; --i, value /= 10) field[i] = static_cast<char>('0' + value % 10);
    text.append(field, static_cast<size_t>(count));
  };
  digits(year, 4);
  text += '-';
  digits(month, 2);
  text += '-';
  digits(day, 2);
  text += 'T';
  digits(second_of_day / 3600, 2);
  text += ':';
  digits(second_of_day / 60 % 60, 2);
  text += ':';
  digits(second_of_day % 60, 2);
  text += '.';
  digits(fraction, 9);
  text += 'Z';
  return text;
}

void write_packages(JsonWriter& json, const Answer& answer) {
  json.key("packages");
  json.begin_array();
  for (const Answer::Package& package : answer.packages()) {
    json.begin_object();
    json.key("key");
    json.string(package.key);
    json.key("name");
    json.string_or_null(package.name);
    json.key("version");
    json.string_or_null(package.version);
    json.key("description");
    json.string_or_null(package.description);
    json.key("url");
    json.string_or_null(package.url);
    json.key("file");
    json.string_or_null(package.file);
    json.key("uninstalled");
    json.boolean(package.uninstalled);
    json.key("requested");
    json.boolean(package.requested);
    json.key("variables");
    json.begin_array();
    for (const auto& [name, value] : package.variables) {
      json.begin_object(true);
      json.key("name");
      json.string(name);
      json.key("value");
      json.string(value);
      json.end_object();
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
}

void write_requirements(JsonWriter& json, const Answer& answer) {
  json.key("requires");
  json.begin_array();
  for (const Answer::Requirement& requirement : answer.requirements()) {
    json.begin_object(true);
    json.key("from");
    json.string_or_null(requirement.from);
    json.key("to");
    json.string(requirement.to);
    json.key("name");
    json.string(requirement.name);
    json.key("private");
    json.boolean(requirement.is_private);
    json.key("operator");
    json.string_or_null(requirement.op);
    json.key("version");
    json.string_or_null(requirement.version);
    json.end_object();
  }
  json.end_array();
  json.key("conflicts");
  json.begin_array();
  for (const Answer::Conflict& conflict : answer.conflicts()) {
    json.begin_object(true);
    json.key("from");
    json.string(conflict.from);
    json.key("name");
    json.string(conflict.name);
    json.key("operator");
    json.string_or_null(conflict.op);
    json.key("version");
    json.string_or_null(conflict.version);
    json.end_object();
  }
  json.end_array();
}

void write_flags(JsonWriter& json, const Answer& answer) {
  json.key("flags");
  json.begin_array();
  for (const Answer::Flag& flag : answer.flags()) {
    json.begin_object(true);
    json.key("kind");
    json.string(flag_kind_name(flag.kind));
    std::string word;
    for (std::string_view part : flag.words) word.append(word.empty() ? "" : " ").append(part);
    json.key("word");
    json.string(word);
    json.key("words");
    json.strings(flag.words);
    json.key("text");
    json.string(flag.text);
    json.key("package");
    json.string(flag.package);
    if (flag.kind == LODEX_FLAG_LIB) {
      json.key("file");
      json.string_or_null(flag.file);
    }
    json.end_object();
  }
  json.end_array();
}

void write_inputs(JsonWriter& json, const Answer& answer) {
  json.key("inputs");
  json.begin_object();
  json.key("files");
  json.begin_array();
  for (const Answer::InputFile& file : answer.input_files()) {
    json.begin_object(true);
    json.key("path");
    json.string(file.path);
    json.key("exists");
    json.boolean(file.exists);
    if (file.exists) {
      json.key("size");
      json.number(file.size);
      json.key("mtime");
      json.string(iso_time(file.mtime_ns));
      json.key("mtime_ns");
      json.number(file.mtime_ns);
    }
    json.end_object();
  }
  json.end_array();
  json.key("directories");
  json.begin_array();
  for (const Answer::InputDirectory& directory : answer.input_directories()) {
    json.begin_object();
    json.key("path");
    json.string(directory.path);
    json.key("role");
    json.string(directory.role == LODEX_DIRECTORY_SEARCH ? "search" : "library");
    json.key("exists");
    json.boolean(directory.exists);
    json.key("listed");
    json.boolean(directory.listed);
    json.key("probes");
    json.strings(directory.probes);
    json.end_object();
  }
  json.end_array();
  json.key("environment");
  json.begin_array();
  for (const Answer::InputVariable& variable : answer.input_variables()) {
    json.begin_object(true);
    json.key("name");
    json.string(variable.name);
    json.key("value");
    json.string_or_null(variable.value);
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

}  // namespace

void begin_document(JsonWriter& json, const char* schema, const Question& question, int status) {
  json.begin_object();
  json.key("schema");
  json.string(schema);
  json.key("question");
  json.begin_object();
  json.key("modules");
  json.string(question.modules);
  json.key("static");
  json.boolean(question.static_libs);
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
    default: return "libs-other";
  }
}

bool write_answer_json(const Question& question, const Answer& answer, JsonWriter::Flush flush, void* context) {
  JsonWriter json(flush, context);
  begin_document(json, "lodex-answer/1", question, answer.status());
  json.key("messages");
  json.string(answer.err());
  write_packages(json, answer);
  write_requirements(json, answer);
  write_flags(json, answer);
  write_inputs(json, answer);
  json.end_object();
  return json.finish();
}

}  // namespace lodex::inspect
