// The answer as data that lodex_query_answer puts into an output.
#include <lodex/lodex.h>

#include "api/handles.h"
#include "api/out_of_range.h"

using lodex::impl::AnswerModel;
using lodex::impl::Comparison;
using lodex::impl::comparison_to_str;
using lodex::impl::kOutOfRange;

namespace {

// Gives C callers read access, by index, to the answer model inside a lodex_output. An exported
// accessor calls a lookup such as package_at, which picks one list of the model through element
// and at. A null output and an index past the end both come back from there as a null element, so
// the accessor has one case to test before it answers kOutOfRange or 0. Texts are not copied on
// the way: the caller gets the pointer the model holds.
const AnswerModel* model_of(const lodex_output* output) { return output ? &output->model : nullptr; }

// The element at index, or null.
template <typename T>
const T* at(const std::vector<T>* list, size_t index) {
  // The list is tested before its size is read. With 3 elements, index 2 gives the last one and
  // index 3 gives null; a negative number converted to size_t becomes huge and fails the same
  // test.
  return list && index < list->size() ? &(*list)[index] : nullptr;
}

// T occurs only in the return type, so callers must spell it out, while Member is deduced from the
// member pointer.
template <typename T, typename Member>
const T* element(const lodex_output* output, Member member, size_t index) {
  const AnswerModel* model = model_of(output);
  // The member is applied only to a model that exists. The conditional also gives the null case
  // the type of a vector pointer, which at needs to deduce its own T.
  return at(model ? &(model->*member) : nullptr, index);
}

// A text of the model (NULL where it can be absent and is).
const char* text(AnswerModel::Text value) { return value; }
// Comparison::any means there is no operator to show, so it becomes null instead of a text.
const char* operator_text(Comparison comparison) {
  return comparison == Comparison::any ? nullptr : comparison_to_str(comparison);
}

// This and the lookups below share one signature, output and index, because the accessor macros
// call whichever lookup they are given in that form.
const AnswerModel::PackageEntry* package_at(const lodex_output* output, size_t i) {
  return element<AnswerModel::PackageEntry>(output, &AnswerModel::packages, i);
}
const AnswerModel::Requirement* requirement_at(const lodex_output* output, size_t i) {
  return element<AnswerModel::Requirement>(output, &AnswerModel::requires, i);
}
const AnswerModel::Conflict* conflict_at(const lodex_output* output, size_t i) {
  return element<AnswerModel::Conflict>(output, &AnswerModel::conflicts, i);
}
const AnswerModel::FlagItem* flag_at(const lodex_output* output, size_t i) {
  return element<AnswerModel::FlagItem>(output, &AnswerModel::flags, i);
}
const AnswerModel::InputFile* file_at(const lodex_output* output, size_t i) {
  return element<AnswerModel::InputFile>(output, &AnswerModel::input_files, i);
}
const AnswerModel::InputDirectory* directory_at(const lodex_output* output, size_t i) {
  return element<AnswerModel::InputDirectory>(output, &AnswerModel::input_directories, i);
}
const AnswerModel::InputVariable* variable_at(const lodex_output* output, size_t i) {
  return element<AnswerModel::InputVariable>(output, &AnswerModel::input_variables, i);
}

// A null output counts as 0 elements, so a loop up to the count does not run at all.
template <typename List>
size_t count(const lodex_output* output, List AnswerModel::*list) {
  return output ? (output->model.*list).size() : 0;
}

}  // namespace

// Each accessor gives the part of the element; without the element,
// kOutOfRange (or 0).
#define LODEX_TEXT(function, lookup, part) \
  const char* function(const lodex_output* output, size_t i) { \
    const auto* item = lookup(output, i); \
    return item ? text(item->part) : kOutOfRange; \
  }
// The value is an expression, not a member name: it is pasted in where the local item is in scope
// and must refer to it by that name. It is evaluated only when the element exists. A result of 0
// can be a real value or a missing element; only the index compared with the count tells them
// apart.
#define LODEX_NUMBER(type, function, lookup, value) \
  type function(const lodex_output* output, size_t i) { \
    const auto* item = lookup(output, i); \
    return item ? static_cast<type>(value) : 0; \
  }

extern "C" {

size_t lodex_output_package_count(const lodex_output* output) { return count(output, &AnswerModel::packages); }
LODEX_TEXT(lodex_output_package_key, package_at, key)
LODEX_TEXT(lodex_output_package_name, package_at, name)
LODEX_TEXT(lodex_output_package_version, package_at, version)
LODEX_TEXT(lodex_output_package_description, package_at, description)
LODEX_TEXT(lodex_output_package_url, package_at, url)
LODEX_TEXT(lodex_output_package_file, package_at, file)
LODEX_TEXT(lodex_output_package_license, package_at, license)
LODEX_TEXT(lodex_output_package_license_file, package_at, license_file)
LODEX_TEXT(lodex_output_package_copyright, package_at, copyright)
LODEX_TEXT(lodex_output_package_source, package_at, source)
LODEX_TEXT(lodex_output_package_supplier, package_at, supplier)
LODEX_NUMBER(int, lodex_output_package_uninstalled, package_at, item->uninstalled)
LODEX_NUMBER(int, lodex_output_package_requested, package_at, item->requested)
LODEX_NUMBER(size_t, lodex_output_package_variable_count, package_at, item->variables.size())

const char* lodex_output_package_variable_name(const lodex_output* output, size_t package, size_t variable) {
  // The package is found first, then the variable index is checked against that package's own
  // list.
  const AnswerModel::PackageEntry* entry = package_at(output, package);
  return entry && variable < entry->variables.size() ? entry->variables[variable].first : kOutOfRange;
}

const char* lodex_output_package_variable_value(const lodex_output* output, size_t package, size_t variable) {
  const AnswerModel::PackageEntry* entry = package_at(output, package);
  // Reads the second half of the pair whose first half is the name, so the same two indexes give a
  // matching name and value.
  return entry && variable < entry->variables.size() ? entry->variables[variable].second : kOutOfRange;
}

size_t lodex_output_requirement_count(const lodex_output* output) { return count(output, &AnswerModel::requires); }
LODEX_TEXT(lodex_output_requirement_from, requirement_at, from)
LODEX_TEXT(lodex_output_requirement_to, requirement_at, to)
LODEX_TEXT(lodex_output_requirement_name, requirement_at, name)
LODEX_NUMBER(int, lodex_output_requirement_private, requirement_at, item->is_private)
LODEX_TEXT(lodex_output_requirement_version, requirement_at, version)

const char* lodex_output_requirement_operator(const lodex_output* output, size_t i) {
  const AnswerModel::Requirement* item = requirement_at(output, i);
  // Written out because the comparison must pass through operator_text. The result is kOutOfRange
  // for a missing requirement, null for Comparison::any, and the operator's text otherwise.
  return item ? operator_text(item->comparison) : kOutOfRange;
}

size_t lodex_output_conflict_count(const lodex_output* output) { return count(output, &AnswerModel::conflicts); }
LODEX_TEXT(lodex_output_conflict_from, conflict_at, from)
LODEX_TEXT(lodex_output_conflict_name, conflict_at, name)
LODEX_TEXT(lodex_output_conflict_version, conflict_at, version)

const char* lodex_output_conflict_operator(const lodex_output* output, size_t i) {
  const AnswerModel::Conflict* item = conflict_at(output, i);
  return item ? operator_text(item->comparison) : kOutOfRange;
}

size_t lodex_output_flag_count(const lodex_output* output) { return count(output, &AnswerModel::flags); }
// The kind goes out as the model's own number, so renumbering it there changes what C callers
// receive.
LODEX_NUMBER(int, lodex_output_flag_kind, flag_at, item->kind)
LODEX_TEXT(lodex_output_flag_text, flag_at, text)
LODEX_NUMBER(size_t, lodex_output_flag_word_count, flag_at, item->words.size())
LODEX_TEXT(lodex_output_flag_package, flag_at, package)
LODEX_TEXT(lodex_output_flag_file, flag_at, file)

const char* lodex_output_flag_word(const lodex_output* output, size_t flag, size_t word) {
  const AnswerModel::FlagItem* item = flag_at(output, flag);
  // The word index is held against this flag's own word count, so it starts again at 0 for each
  // flag.
  return item && word < item->words.size() ? item->words[word] : kOutOfRange;
}

size_t lodex_output_input_file_count(const lodex_output* output) { return count(output, &AnswerModel::input_files); }
LODEX_TEXT(lodex_output_input_file_path, file_at, path)
LODEX_NUMBER(int, lodex_output_input_file_exists, file_at, item->exists)
LODEX_NUMBER(int64_t, lodex_output_input_file_size, file_at, item->size)
LODEX_NUMBER(int64_t, lodex_output_input_file_mtime_ns, file_at, item->mtime_ns)

size_t lodex_output_input_directory_count(const lodex_output* output) {
  return count(output, &AnswerModel::input_directories);
}
// Unlike the flag kind, the role is translated into public constants. Whatever is not Role::search
// comes out as LODEX_DIRECTORY_LIBRARY, so a further role would need its own case here.
LODEX_TEXT(lodex_output_input_directory_path, directory_at, path)
LODEX_NUMBER(int, lodex_output_input_directory_role, directory_at,
             item->role == AnswerModel::InputDirectory::Role::search ? LODEX_DIRECTORY_SEARCH : LODEX_DIRECTORY_LIBRARY)
LODEX_NUMBER(int, lodex_output_input_directory_exists, directory_at, item->exists)
LODEX_NUMBER(int, lodex_output_input_directory_listed, directory_at, item->listed)
LODEX_NUMBER(size_t, lodex_output_input_directory_probe_count, directory_at, item->probes.size())

const char* lodex_output_input_directory_probe(const lodex_output* output, size_t directory, size_t probe) {
  const AnswerModel::InputDirectory* item = directory_at(output, directory);
  return item && probe < item->probes.size() ? item->probes[probe] : kOutOfRange;
}

size_t lodex_output_input_variable_count(const lodex_output* output) {
  return count(output, &AnswerModel::input_variables);
}
LODEX_TEXT(lodex_output_input_variable_name, variable_at, name)
LODEX_TEXT(lodex_output_input_variable_value, variable_at, value)

}  // extern "C"
