// The C API: handles, status codes, and nothing that throws across it.
#include <lodex/lodex.h>

#include <locale.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "api/client_access.h"
#include "build_config.h"
#include "client/client.h"
#include "client/run.h"

using lodex::impl::AnswerItem;
using lodex::impl::Client;
using lodex::impl::Environment;
using lodex::impl::Output;
using lodex::impl::Query;
using lodex::impl::Run;
using lodex::impl::Stream;

struct lodex_client {
  explicit lodex_client(Environment environment) : impl(std::move(environment)) {}
  Client impl;
};

// Member order matters little here, but answer must not change once items is filled, since its
// entries hold pointers into the strings of answer.
struct lodex_output {
  std::string out;
  std::string err;
  std::vector<AnswerItem> answer;
  std::vector<lodex_item> items;  // point into answer
};

namespace lodex::impl {
Client& client_of(lodex_client* handle) { return handle->impl; }
}  // namespace lodex::impl

namespace {

// The thread works in the "C" locale while a run is answered, as the
// program does.
class CLocale {
 public:
  // uselocale changes the calling thread only and returns the locale it had. A zero c leaves the
  // thread's locale alone and previous_ zero, which tells the destructor that there is nothing to
  // restore.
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
  // Translates the internal stream to the API's constant and passes the callback's result back
  // unchanged to whoever writes.
  int write(Stream stream, const char* data, size_t length) override {
    return write_(context_, stream == Stream::out ? LODEX_STDOUT : LODEX_STDERR, data, length);
  }

 private:
  lodex_write_fn write_;
  void* context_;
};

// A null argv is accepted only with argc 0. Each of the argc entries must be non-null; a
// terminating null after them is neither needed nor looked at.
bool valid_arguments(int argc, const char* const* argv) {
  if (argc < 0 || (argc > 0 && argv == nullptr)) return false;
  for (int i = 0; i < argc; ++i)
    if (argv[i] == nullptr) return false;
  return true;
}

// Runs body on a fresh output kept in memory and hands the output over.
template <typename Body>
int answer_into(lodex_client* client, lodex_output** output, Body body) {
  // output is checked before client so that *output can be cleared first: a caller whose client is
  // null, or whose run throws, finds null there and not an old pointer.
  if (output == nullptr) return LODEX_ERROR_INVALID;
  *output = nullptr;
  if (client == nullptr) return LODEX_ERROR_INVALID;
  try {
    auto result = std::make_unique<lodex_output>();
    int status;
    {
      // This block ends the run before the items are built. Locals go in reverse order, so the run
      // and its streams are destroyed while the "C" locale is still in force, and the thread's own
      // locale comes back last.
      CLocale locale(client->impl.c_locale);
      Output streams;
      Run run(client->impl, streams);
      status = body(run, result->answer);
      result->out = streams.take(Stream::out);
      result->err = streams.take(Stream::err);
    }
    // The items take c_str() pointers, so they are made only now that answer has stopped growing:
    // a reallocation would move its strings and leave the pointers dangling. Releasing the result
    // later hands over the same heap object, so they stay valid.
    result->items.reserve(result->answer.size());
    for (const AnswerItem& item : result->answer)
      result->items.push_back({item.kind, item.text.c_str(), item.name.c_str(), item.description.c_str()});
    *output = result.release();
    // A nonzero status from the body still comes with an output, so the caller can read the error
    // text and has to free it.
    return status;
  } catch (...) {
    return LODEX_ERROR_NOMEM;
  }
}

int ask(lodex_client* client, Query query, lodex_output** output) {
  return answer_into(client, output, [&](Run& run, std::vector<AnswerItem>& items) {
    return run.query(query, &items);
  });
}

// Null modules become the empty string. Each option is its own bit, so they combine freely, and
// bits not tested here are ignored.
Query make_query(Query::Kind kind, const char* modules, int options) {
  Query query;
  query.kind = kind;
  query.modules = modules ? modules : "";
  query.static_libs = options & LODEX_STATIC;
  query.print_errors = options & LODEX_PRINT_ERRORS;
  query.silence_errors = options & LODEX_SILENCE_ERRORS;
  query.short_errors = options & LODEX_SHORT_ERRORS;
  return query;
}

// Settings change what runs read: what the client kept goes.
template <typename Change>
int change_settings(lodex_client* client, Change change) {
  if (client == nullptr) return LODEX_ERROR_INVALID;
  try {
    const int result = change(client->impl);
    // Cleared whatever the change returned, so even a refused variable costs the client what it
    // had kept.
    client->impl.cache.clear();
    return result;
  } catch (...) {
    return LODEX_ERROR_NOMEM;
  }
}

}  // namespace

extern "C" {

lodex_client* lodex_client_new(void) {
  try {
    return new lodex_client(Environment::from_process());
  } catch (...) {
    return nullptr;
  }
}

lodex_client* lodex_client_new_from(const char* const* environment) {
  try {
    return new lodex_client(Environment::from_entries(environment));
  } catch (...) {
    return nullptr;
  }
}

void lodex_client_free(lodex_client* client) { delete client; }

int lodex_client_set_search_path(lodex_client* client, const char* path) {
  return change_settings(client, [&](Client& impl) {
    if (path)
      impl.search_path = path;
    else
      impl.search_path.reset();
    return 0;
  });
}

int lodex_client_set_sysroot(lodex_client* client, const char* sysroot) {
  return change_settings(client, [&](Client& impl) {
    // Set for null as well, so a caller who asked for no sysroot (set, but without a value) can be
    // told from one who never called this.
    impl.sysroot_set = true;
    if (sysroot)
      impl.sysroot = sysroot;
    else
      impl.sysroot.reset();
    return 0;
  });
}

int lodex_client_define_variable(lodex_client* client, const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return LODEX_ERROR_INVALID;
  return change_settings(client, [&](Client& impl) {
    const std::string_view wanted = name;
    // These two names are refused whatever the value, and a name already defined is refused below:
    // the first definition stands, and there is no call here to remove it.
    if (wanted == "lx_sysrootdir" || wanted == "lx_top_builddir") return LODEX_ERROR_INVALID;
    for (const auto& defined : impl.variables)
      if (defined.first == wanted) return LODEX_ERROR_INVALID;
    impl.variables.emplace_back(name, value);
    return 0;
  });
}

int lodex_client_set_reuse(lodex_client* client, int reuse) {
  return change_settings(client, [&](Client& impl) {
    impl.reuse = reuse != 0;
    return 0;
  });
}

int lodex_run(lodex_client* client, int argc, const char* const* argv, lodex_output** output) {
  if (!valid_arguments(argc, argv)) {
    // answer_into is not reached on this path, so the output is cleared here to keep the same
    // promise: null whenever the call fails early.
    if (output) *output = nullptr;
    return LODEX_ERROR_INVALID;
  }
  return answer_into(client, output, [&](Run& run, std::vector<AnswerItem>&) {
    return run.program(argc, argv);
  });
}

// Like lodex_run, but the text goes to the callback and no output object is made, so there is
// nothing for the caller to free.
int lodex_run_to(lodex_client* client, int argc, const char* const* argv, lodex_write_fn write,
                 void* context) {
  if (client == nullptr || write == nullptr || !valid_arguments(argc, argv)) return LODEX_ERROR_INVALID;
  try {
    CLocale locale(client->impl.c_locale);
    // writer is declared before streams, which keeps a pointer to it, and so outlives it. The
    // callback can run while the thread is in the "C" locale.
    CallbackWriter writer(write, context);
    Output streams(&writer);
    Run run(client->impl, streams);
    return run.program(argc, argv);
  } catch (...) {
    return LODEX_ERROR_NOMEM;
  }
}

int lodex_query_exists(lodex_client* client, const char* modules, int options, lodex_output** output) {
  return ask(client, make_query(Query::Kind::exists, modules, options), output);
}

int lodex_query_version(lodex_client* client, const char* modules, int options, lodex_output** output) {
  return ask(client, make_query(Query::Kind::version, modules, options), output);
}

int lodex_query_flags(lodex_client* client, const char* modules, int kinds, int options,
                      lodex_output** output) {
  // At least one kind must be asked for, and nothing above both together. The check comes before
  // the cast to uint8_t below, which would otherwise cut a large or negative value down to one
  // that looks valid.
  if (kinds <= 0 || kinds > (LODEX_LIBS | LODEX_CFLAGS)) {
    if (output) *output = nullptr;
    return LODEX_ERROR_INVALID;
  }
  Query query = make_query(Query::Kind::flags, modules, options);
  query.flag_kinds = static_cast<uint8_t>(kinds);
  return ask(client, query, output);
}

int lodex_query_variable(lodex_client* client, const char* modules, const char* name, int options,
                         lodex_output** output) {
  // Unlike null modules, which count as empty, a null name is an error; it must be caught before
  // it is assigned to query.variable.
  if (name == nullptr) {
    if (output) *output = nullptr;
    return LODEX_ERROR_INVALID;
  }
  Query query = make_query(Query::Kind::variable, modules, options);
  query.variable = name;
  return ask(client, query, output);
}

int lodex_query_list_all(lodex_client* client, int options, lodex_output** output) {
  return ask(client, make_query(Query::Kind::list_all, "", options), output);
}

// A null output reads as empty text of length 0, so the result is never null. The pointer belongs
// to the output and ends with lodex_output_free.
const char* lodex_output_stdout(const lodex_output* output, size_t* length) {
  if (length) *length = output ? output->out.size() : 0;
  return output ? output->out.c_str() : "";
}

const char* lodex_output_stderr(const lodex_output* output, size_t* length) {
  if (length) *length = output ? output->err.size() : 0;
  return output ? output->err.c_str() : "";
}

// Null when there are no items, so callers should go by count. The array and the strings its items
// point to belong to the output.
const lodex_item* lodex_output_items(const lodex_output* output, size_t* count) {
  if (count) *count = output ? output->items.size() : 0;
  return output && !output->items.empty() ? output->items.data() : nullptr;
}

// Frees the texts, the items and their strings together. Null is allowed, so the output of a
// failed call can be passed as it is.
void lodex_output_free(lodex_output* output) { delete output; }

const char* lodex_version(void) { return LODEX_VERSION; }

}  // extern "C"
