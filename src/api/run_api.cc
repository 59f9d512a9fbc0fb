// Runs and typed queries.
#include <lodex/lodex.h>

#include <locale.h>

#include <memory>
#include <string>
#include <vector>

#include "api/handles.h"
#include "client/options.h"
#include "client/query.h"
#include "client/run.h"
#include "reader/flag.h"

using lodex::impl::api_result;
using lodex::impl::Output;
using lodex::impl::Query;
using lodex::impl::Run;
using lodex::impl::Stream;

namespace {

// Masks of the accepted bits: a query with a bit outside them is refused, not answered with the
// bit ignored.
constexpr int kKnownOptions =
    LODEX_OPTION_STATIC | LODEX_OPTION_PRINT_ERRORS | LODEX_OPTION_SILENCE_ERRORS | LODEX_OPTION_SHORT_ERRORS;
constexpr int kKnownKinds = LODEX_FLAGS_LIBS | LODEX_FLAGS_CFLAGS;
// Flag items carry the engine's flag type bits as their kinds.
static_assert(LODEX_FLAG_LIB == lodex::impl::FLAG_LIB && LODEX_FLAG_LIB_DIR == lodex::impl::FLAG_LIB_DIR &&
                  LODEX_FLAG_LIBS_OTHER == lodex::impl::FLAG_LIBS_OTHER &&
                  LODEX_FLAG_INCLUDE_DIR == lodex::impl::FLAG_INCLUDE_DIR &&
                  LODEX_FLAG_CFLAGS_OTHER == lodex::impl::FLAG_CFLAGS_OTHER,
              "flag kinds");

// The thread works in the "C" locale while a run is answered, as the
// program does.
class CLocale {
 public:
  // uselocale returns the locale it replaces, which the destructor puts back. With no locale
  // given, or when uselocale fails, previous_ is zero and the destructor leaves the thread as it
  // is.
  explicit CLocale(locale_t c) : previous_(c != static_cast<locale_t>(0) ? uselocale(c) : static_cast<locale_t>(0)) {}
  ~CLocale() {
    if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
  }
  // A copy would restore the previous locale a second time, perhaps after the thread had moved on
  // to another.
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

 private:
  locale_t previous_;
};

class CallbackWriter : public lodex::impl::Writer {
 public:
  CallbackWriter(lodex_write_fn write, void* context) : write_(write), context_(context) {}
  // Passes each piece on as it comes and returns the callback's own result unchanged; the data has
  // a length and need not end in a zero byte.
  int write(Stream stream, const char* data, size_t length) override {
    return write_(context_, stream == Stream::out ? LODEX_STDOUT : LODEX_STDERR, data, length);
  }

 private:
  lodex_write_fn write_;
  void* context_;
};

// An argc of 0 is valid even with a NULL argv. Otherwise the entries 0 to argc - 1 must be
// non-null; argv[argc] is not read, so the array needs no NULL at its end.
bool valid_arguments(int argc, const char* const* argv) {
  if (argc < 0 || (argc > 0 && argv == nullptr)) return false;
  for (int i = 0; i < argc; ++i)
    if (argv[i] == nullptr) return false;
  return true;
}

// Runs body on a fresh output kept in memory and hands the output over.
template <typename Body>
int answer_into(lodex_client* client, lodex_output** output, Body body) {
  // The output is cleared before the client is checked, so that after a failure the caller holds
  // NULL, not a stale pointer, and may still free it.
  if (output == nullptr) return LODEX_ERROR_INVALID;
  *output = nullptr;
  if (client == nullptr) return LODEX_ERROR_INVALID;
  return api_result([&] {
    // Owned here until the very end: if the body throws, the half-filled output is deleted and the
    // caller's pointer stays NULL. A body that returns a failing status still hands its output
    // over, with the error text in it.
    auto result = std::make_unique<lodex_output>();
    int status;
    {
      // The order of these three matters: they are destroyed in reverse, so the run goes before
      // the streams it writes to, and the thread's locale comes back last.
      CLocale locale(client->impl.c_locale);
      Output streams;
      Run run(client->impl, streams);
      status = body(run, *result);
      result->out = streams.take(Stream::out);
      result->err = streams.take(Stream::err);
    }
    *output = result.release();
    return status;
  });
}

// Clears the caller's output for arguments refused before answer_into is reached, so both ways of
// failing look the same.
int invalid(lodex_output** output) {
  if (output) *output = nullptr;
  return LODEX_ERROR_INVALID;
}

// The program's option each LODEX_OPTION_ bit stands for.
constexpr struct {
  int bit;
  const char* option;
} kOptionNames[] = {
    {LODEX_OPTION_STATIC, "--static"},
    {LODEX_OPTION_PRINT_ERRORS, "--print-errors"},
    {LODEX_OPTION_SILENCE_ERRORS, "--silence-errors"},
    {LODEX_OPTION_SHORT_ERRORS, "--short-errors"},
};

// A query of that kind, with the program's options its bits stand for
// (the output option comes with the kind: see the callers), or none when an
// argument is invalid.
bool make_query(Query::Kind kind, const char* modules, int options, Query& query) {
  // modules may be empty but not NULL. The check comes before the query is touched, so a refused
  // one stays as it was.
  if (modules == nullptr || (options & ~kKnownOptions) != 0) return false;
  query.kind = kind;
  query.modules = modules;
  for (const auto& name : kOptionNames)
    if (options & name.bit) query.add_option(name.option);
  return true;
}

// The flags output options of the table that together ask for these kinds:
// those of one kind each ("--libs-only-l", ...).
void add_flags_options(int kinds, Query& query) {
  for (const lodex::impl::Option& option : lodex::impl::options()) {
    const int bits = option.flag_bits;
    // bits & (bits - 1) clears the lowest set bit, so it is 0 for a single kind (4 & 3) and not
    // for a combined one (6 & 5 is 4). An entry with no bits passes that test too, but kinds &
    // bits then drops it.
    if (option.kind == lodex::impl::OptionKind::output_flags && (bits & (bits - 1)) == 0 && (kinds & bits))
      query.add_option(std::string("--") + option.name);
  }
}

// The lambda may hold the query by reference because answer_into calls it before returning.
int ask(lodex_client* client, const Query& query, lodex_output** output) {
  return answer_into(client, output,
                     [&](Run& run, lodex_output& result) { return run.query(query, &result.items); });
}

}  // namespace

extern "C" {

int lodex_run(lodex_client* client, int argc, const char* const* argv, lodex_output** output) {
  if (!valid_arguments(argc, argv)) return invalid(output);
  return answer_into(client, output, [&](Run& run, lodex_output&) { return run.program(argc, argv); });
}

int lodex_run_to(lodex_client* client, int argc, const char* const* argv, lodex_write_fn write,
                 void* context) {
  if (client == nullptr || write == nullptr || !valid_arguments(argc, argv)) return LODEX_ERROR_INVALID;
  return api_result([&] {
    // Declared first, so the locale is restored only after the run and the streams are gone; the
    // callback therefore runs in it too. The writer must likewise outlive the streams, which keep
    // its address.
    CLocale locale(client->impl.c_locale);
    CallbackWriter writer(write, context);
    Output streams(&writer);
    Run run(client->impl, streams);
    return run.program(argc, argv);
  });
}

int lodex_query_exists(lodex_client* client, const char* modules, int options, lodex_output** output) {
  Query query;
  if (!make_query(Query::Kind::exists, modules, options, query)) return invalid(output);
  query.add_option("--exists");
  return ask(client, query, output);
}

int lodex_query_version(lodex_client* client, const char* modules, int options, lodex_output** output) {
  Query query;
  if (!make_query(Query::Kind::version, modules, options, query)) return invalid(output);
  query.add_option("--modversion");
  return ask(client, query, output);
}

int lodex_query_flags(lodex_client* client, const char* modules, int kinds, int options,
                      lodex_output** output) {
  Query query;
  // Zero kinds are refused, since no flags option would be added. The kinds are tested first, so
  // make_query runs only for valid ones.
  if (kinds <= 0 || (kinds & ~kKnownKinds) != 0 || !make_query(Query::Kind::flags, modules, options, query))
    return invalid(output);
  add_flags_options(kinds, query);
  return ask(client, query, output);
}

int lodex_query_variable(lodex_client* client, const char* modules, const char* name, int options,
                         lodex_output** output) {
  Query query;
  if (name == nullptr || !make_query(Query::Kind::variable, modules, options, query)) return invalid(output);
  query.add_option("--variable", name);
  return ask(client, query, output);
}

int lodex_query_answer(lodex_client* client, const char* modules, int options, lodex_output** output) {
  Query query;
  if (!make_query(Query::Kind::answer, modules, options, query)) return invalid(output);
  add_flags_options(LODEX_FLAGS_CFLAGS | LODEX_FLAGS_LIBS, query);
  // Fills the model instead of the items, so the item count of this output is 0.
  return answer_into(client, output, [&](Run& run, lodex_output& result) {
    return run.query(query, nullptr, &result.model);
  });
}

int lodex_query_list_all(lodex_client* client, int options, lodex_output** output) {
  Query query;
  // No modules are asked for, but make_query refuses NULL, hence the empty text.
  if (!make_query(Query::Kind::list_all, "", options, query)) return invalid(output);
  query.add_option("--list-all");
  return ask(client, query, output);
}

}  // extern "C"
