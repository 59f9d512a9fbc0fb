// liblodex for C++: the C API of <lodex/lodex.h> in RAII types.
//
//   lodex::Client client;                       // the process environment
//   lodex::Answer flags = client.flags("libpng >= 1.6", LODEX_FLAGS_CFLAGS);
//   if (flags.status() == 0)
//     for (lodex::Answer::Item flag : flags.items()) use(flag.kind, flag.text);
//
// A Client is used by one thread at a time; different clients may be used
// from different threads at once. Out of memory throws std::bad_alloc, an
// invalid argument std::invalid_argument, a fault inside the library
// std::runtime_error.
#ifndef LODEX_LODEX_HPP
#define LODEX_LODEX_HPP

#include <lodex/lodex.h>

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lodex {

// Whether a text an accessor of <lodex/lodex.h> gave is the "" of a NULL
// output or an index out of range (lodex_out_of_range()), not a text the
// output holds: an empty one is at another address.
inline bool is_out_of_range(const char* text) { return text == lodex_out_of_range(); }

// What one run gave: its exit status, its two streams and, for a typed
// query, its answer's items.
class Answer {
 public:
  int status() const { return status_; }
  // Hands the accessor function itself to the private text() overload that also fetches the
  // length, so zero bytes inside the output are kept. The view points into the output this Answer
  // owns and is valid only as long as that.
  std::string_view out() const { return text(lodex_output_stdout); }
  std::string_view err() const { return text(lodex_output_stderr); }

  // One item of a typed query's answer; its texts live as long as the
  // Answer.
  struct Item {
    int kind;  // a LODEX_FLAG_ value for a flag, else 0
    std::string_view text, name, description;
  };
  // A light view that borrows the output pointer without owning it. It must not outlive its
  // Answer, so keep the Answer in a named variable while looping over its items.
  class Items {
   public:
    // Dereferencing builds a new Item each time and returns it by value, which is why reference is
    // a plain Item and the category is only input iterator.
    class iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = Item;
      using difference_type = std::ptrdiff_t;
      using pointer = const Item*;
      using reference = Item;
      iterator(const lodex_output* output, size_t index) : output_(output), index_(index) {}
      Item operator*() const { return item(output_, index_); }
      iterator& operator++() {
        ++index_;
        return *this;
      }
      // Only the indexes are compared, so the result means something only for iterators of the
      // same output.
      bool operator==(const iterator& other) const { return index_ == other.index_; }
      bool operator!=(const iterator& other) const { return index_ != other.index_; }

     private:
      const lodex_output* output_;
      size_t index_;
    };
    iterator begin() const { return {output_, 0}; }
    iterator end() const { return {output_, size()}; }
    // Asks the library on each call; it is 0 for a failed query, so a loop over the items simply
    // does nothing.
    size_t size() const { return lodex_output_item_count(output_); }
    bool empty() const { return size() == 0; }
    // An index past the end does not throw: the C accessors answer with 0 and "", giving an Item
    // of kind 0 with empty texts.
    Item operator[](size_t i) const { return item(output_, i); }

   private:
    friend class Answer;
    explicit Items(const lodex_output* output) : output_(output) {}
    const lodex_output* output_;
  };
  Items items() const { return Items(output_.get()); }

  // The output itself, for the lodex_output_ calls of <lodex/lodex.h>
  // (which copy nothing); it lives as long as the Answer.
  const lodex_output* get() const { return output_.get(); }

  // The answer as data (Client::answer); texts live as long as the Answer,
  // and an absent text is std::nullopt.
  using Text = std::optional<std::string_view>;
  // The field order matters, because packages() fills this type by position. Plain string_view
  // fields are those taken to be present always; those that can be NULL in the C API are Text,
  // since a string_view cannot be built from a null pointer.
  struct Package {
    std::string_view key;
    Text name, version, description, url, file;
    bool uninstalled, requested;
    std::vector<std::pair<std::string_view, std::string_view>> variables;
    // The licence and origin lines: License, License.file, Copyright,
    // Source, Supplier.
    Text license, license_file, copyright, source, supplier;
  };
  // For a question "foo >= 1.2", from is empty, name is "foo", op is ">=" and version is "1.2".
  // For an item without a constraint both op and version are std::nullopt.
  struct Requirement {
    Text from;  // none: the question
    std::string_view to, name;
    bool is_private;
    Text op, version;
  };
  struct Conflict {
    std::string_view from, name;
    Text op, version;
  };
  // One flag may be several argv words: "-isystem DIR" is a single text but two entries in words.
  // Pass words to a process directly; text is already escaped for a shell.
  struct Flag {
    int kind;
    std::string_view text;
    std::vector<std::string_view> words;
    std::string_view package;
    Text file;
  };
  struct InputFile {
    std::string_view path;
    bool exists;
    int64_t size, mtime_ns;
  };
  // When listed is true any entry of the directory may matter; probes holds the single names
  // looked for, including those not found.
  struct InputDirectory {
    std::string_view path;
    int role;  // LODEX_DIRECTORY_SEARCH or LODEX_DIRECTORY_LIBRARY
    bool exists, listed;
    std::vector<std::string_view> probes;
  };
  struct InputVariable {
    std::string_view name;
    Text value;
  };

  // Gathers the C accessors' values into a vector by index. Only the vectors are allocated: the
  // texts still point into the output. After a query other than Client::answer the count is 0 and
  // the list is empty.
  std::vector<Package> packages() const {
    const lodex_output* o = output_.get();
    std::vector<Package> list;
    list.reserve(lodex_output_package_count(o));
    for (size_t i = 0; i < lodex_output_package_count(o); ++i) {
      // Positional initialisation: the {} in the middle stands for variables, which are filled
      // below, and the licence texts follow it. A field added to Package needs its value at the
      // same position here.
      Package package{lodex_output_package_key(o, i), text(lodex_output_package_name(o, i)),
                      text(lodex_output_package_version(o, i)), text(lodex_output_package_description(o, i)),
                      text(lodex_output_package_url(o, i)), text(lodex_output_package_file(o, i)),
                      lodex_output_package_uninstalled(o, i) != 0, lodex_output_package_requested(o, i) != 0, {},
                      text(lodex_output_package_license(o, i)), text(lodex_output_package_license_file(o, i)),
                      text(lodex_output_package_copyright(o, i)), text(lodex_output_package_source(o, i)),
                      text(lodex_output_package_supplier(o, i))};
      package.variables.reserve(lodex_output_package_variable_count(o, i));
      for (size_t k = 0; k < lodex_output_package_variable_count(o, i); ++k)
        package.variables.emplace_back(lodex_output_package_variable_name(o, i, k),
                                       lodex_output_package_variable_value(o, i, k));
      list.push_back(std::move(package));
    }
    return list;
  }
  // Follows the library's order, so the edges of the question itself, with an empty from, come
  // before those of the packages.
  std::vector<Requirement> requirements() const {
    const lodex_output* o = output_.get();
    std::vector<Requirement> list;
    list.reserve(lodex_output_requirement_count(o));
    for (size_t i = 0; i < lodex_output_requirement_count(o); ++i)
      list.push_back({text(lodex_output_requirement_from(o, i)), lodex_output_requirement_to(o, i),
                      lodex_output_requirement_name(o, i), lodex_output_requirement_private(o, i) != 0,
                      text(lodex_output_requirement_operator(o, i)), text(lodex_output_requirement_version(o, i))});
    return list;
  }
  std::vector<Conflict> conflicts() const {
    const lodex_output* o = output_.get();
    std::vector<Conflict> list;
    list.reserve(lodex_output_conflict_count(o));
    for (size_t i = 0; i < lodex_output_conflict_count(o); ++i)
      list.push_back({lodex_output_conflict_from(o, i), lodex_output_conflict_name(o, i),
                      text(lodex_output_conflict_operator(o, i)), text(lodex_output_conflict_version(o, i))});
    return list;
  }
  // Not the counterpart of Client::flags, whose answer is read through items(): these typed flags
  // exist only after Client::answer.
  std::vector<Flag> flags() const {
    const lodex_output* o = output_.get();
    std::vector<Flag> list;
    list.reserve(lodex_output_flag_count(o));
    for (size_t i = 0; i < lodex_output_flag_count(o); ++i) {
      Flag flag{lodex_output_flag_kind(o, i), lodex_output_flag_text(o, i), {}, lodex_output_flag_package(o, i),
                text(lodex_output_flag_file(o, i))};
      // words starts empty in the initialiser above and is filled here, before the flag is moved
      // into the list.
      flag.words.reserve(lodex_output_flag_word_count(o, i));
      for (size_t k = 0; k < lodex_output_flag_word_count(o, i); ++k) flag.words.push_back(lodex_output_flag_word(o, i, k));
      list.push_back(std::move(flag));
    }
    return list;
  }
  std::vector<InputFile> input_files() const {
    const lodex_output* o = output_.get();
    std::vector<InputFile> list;
    list.reserve(lodex_output_input_file_count(o));
    for (size_t i = 0; i < lodex_output_input_file_count(o); ++i)
      list.push_back({lodex_output_input_file_path(o, i), lodex_output_input_file_exists(o, i) != 0,
                      lodex_output_input_file_size(o, i), lodex_output_input_file_mtime_ns(o, i)});
    return list;
  }
  std::vector<InputDirectory> input_directories() const {
    const lodex_output* o = output_.get();
    std::vector<InputDirectory> list;
    list.reserve(lodex_output_input_directory_count(o));
    for (size_t i = 0; i < lodex_output_input_directory_count(o); ++i) {
      InputDirectory directory{lodex_output_input_directory_path(o, i), lodex_output_input_directory_role(o, i),
                               lodex_output_input_directory_exists(o, i) != 0,
                               lodex_output_input_directory_listed(o, i) != 0, {}};
      directory.probes.reserve(lodex_output_input_directory_probe_count(o, i));
      for (size_t k = 0; k < lodex_output_input_directory_probe_count(o, i); ++k)
        directory.probes.push_back(lodex_output_input_directory_probe(o, i, k));
      list.push_back(std::move(directory));
    }
    return list;
  }
  // A variable that was not set has std::nullopt as its value, while one set to nothing has an
  // empty text.
  std::vector<InputVariable> input_variables() const {
    const lodex_output* o = output_.get();
    std::vector<InputVariable> list;
    list.reserve(lodex_output_input_variable_count(o));
    for (size_t i = 0; i < lodex_output_input_variable_count(o); ++i)
      list.push_back({lodex_output_input_variable_name(o, i), text(lodex_output_input_variable_value(o, i))});
    return list;
  }

 private:
  friend class Client;
  // Takes ownership of output. Client::ask is the one caller and passes only a non-null output.
  Answer(int status, lodex_output* output) : status_(status), output_(output) {}
  // Only a null pointer becomes std::nullopt; "" gives a present, empty text. The pointer is kept
  // as it is, so is_out_of_range() still works on the view's data().
  static Text text(const char* value) { return value ? Text(value) : std::nullopt; }
  static Item item(const lodex_output* output, size_t i) {
    return {lodex_output_item_kind(output, i), lodex_output_item_text(output, i), lodex_output_item_name(output, i),
            lodex_output_item_description(output, i)};
  }
  // Chosen over the overload above when the argument is a function. The length comes from the
  // library rather than from a search for the closing zero byte, which would cut the text at the
  // first zero inside it.
  std::string_view text(const char* (*get)(const lodex_output*, size_t*)) const {
    size_t length = 0;
    const char* data = get(output_.get(), &length);
    return std::string_view(data, length);
  }

  // Lets the unique_ptr release the output through the library's own free function. As a result an
  // Answer can be moved but not copied.
  struct Free {
    void operator()(lodex_output* output) const { lodex_output_free(output); }
  };
  int status_;
  std::unique_ptr<lodex_output, Free> output_;
};

// Owns one C client and turns its result codes into exceptions: settings go through settle(), runs
// and queries through ask(). A run that ends with status 1 is not an exception; its Answer carries
// the status and the messages.
class Client {
 public:
  // A snapshot of the process environment.
  Client() : client_(check(lodex_client_new())) {}
  // A snapshot of these "NAME=VALUE" entries instead.
  explicit Client(const std::vector<std::string>& environment) : client_(make(environment)) {}

  // The library copies the text before the call returns, so path may be a temporary. Like the
  // other settings, this makes the client drop what it kept from earlier runs.
  void set_search_path(const std::string& path) { settle(lodex_client_set_search_path(get(), path.c_str())); }
  void use_environment_search_path() { settle(lodex_client_set_search_path(get(), nullptr)); }
  void set_sysroot(const std::string& sysroot) { settle(lodex_client_set_sysroot(get(), sysroot.c_str())); }
  void set_no_sysroot() { settle(lodex_client_set_no_sysroot(get())); }
  void use_environment_sysroot() { settle(lodex_client_set_sysroot(get(), nullptr)); }
  // Defining a name this client has already defined throws std::invalid_argument; to change a
  // value, call undefine_variable() first.
  void define_variable(const std::string& name, const std::string& value) {
    settle(lodex_client_define_variable(get(), name.c_str(), value.c_str()));
  }
  void undefine_variable(const std::string& name) { settle(lodex_client_define_variable(get(), name.c_str(), nullptr)); }
  void set_reuse(bool reuse) { settle(lodex_client_set_reuse(get(), reuse ? 1 : 0)); }
  // The target runs answer for ("" for none); use_environment_target():
  // LODEX_TARGET's.
  void set_target(const std::string& triplet) { settle(lodex_client_set_target(get(), triplet.c_str())); }
  void use_environment_target() { settle(lodex_client_set_target(get(), nullptr)); }

  // One run of the program with these arguments (the first is the
  // program's name).
  Answer run(const std::vector<std::string>& argv) {
    // These pointers borrow from argv, which outlives the call. The count is passed along, so no
    // closing null is added.
    std::vector<const char*> args;
    args.reserve(argv.size());
    for (const std::string& arg : argv) args.push_back(arg.c_str());
    return ask([&](lodex_output** output) {
      return lodex_run(get(), static_cast<int>(args.size()), args.data(), output);
    });
  }

  Answer exists(const std::string& modules, int options = 0) {
    return ask([&](lodex_output** output) { return lodex_query_exists(get(), modules.c_str(), options, output); });
  }
  Answer version(const std::string& modules, int options = 0) {
    return ask([&](lodex_output** output) { return lodex_query_version(get(), modules.c_str(), options, output); });
  }
  // kinds is an or of LODEX_FLAG_ values, for example LODEX_FLAGS_CFLAGS | LODEX_FLAGS_LIBS = 24 |
  // 7 = 31, and options an or of LODEX_OPTION_ values. The two sets share no bits, so swapping the
  // arguments throws std::invalid_argument instead of asking another question.
  Answer flags(const std::string& modules, int kinds, int options = 0) {
    return ask(
        [&](lodex_output** output) { return lodex_query_flags(get(), modules.c_str(), kinds, options, output); });
  }
  Answer variable(const std::string& modules, const std::string& name, int options = 0) {
    return ask([&](lodex_output** output) {
      return lodex_query_variable(get(), modules.c_str(), name.c_str(), options, output);
    });
  }
  // The answer as data of --cflags --libs MODULES (see Answer::packages()).
  Answer answer(const std::string& modules, int options = 0) {
    return ask([&](lodex_output** output) { return lodex_query_answer(get(), modules.c_str(), options, output); });
  }
  Answer list_all(int options = 0) {
    return ask([&](lodex_output** output) { return lodex_query_list_all(get(), options, output); });
  }

  // Lends the handle for direct calls to the C API. The Client keeps ownership, so the caller must
  // not free it.
  lodex_client* get() const { return client_.get(); }

 private:
  // Runs inside the constructors' initialisers, so a failed creation throws before a Client
  // exists. Null means out of memory here, the only reason the C API gives for it.
  static lodex_client* check(lodex_client* client) {
    if (client == nullptr) throw std::bad_alloc();
    return client;
  }
  static lodex_client* make(const std::vector<std::string>& environment) {
    std::vector<const char*> entries;
    // One place more than the entries, for the null pointer that ends the list. An empty vector
    // therefore passes just that null: an empty environment, not the process's.
    entries.reserve(environment.size() + 1);
    for (const std::string& entry : environment) entries.push_back(entry.c_str());
    entries.push_back(nullptr);
    return check(lodex_client_new_from(entries.data()));
  }
  // The two specific codes are tested first, because the last test takes every remaining negative
  // value, LODEX_ERROR_INVALID among them. Zero returns quietly.
  static void settle(int result) {
    if (result == LODEX_ERROR_NOMEM) throw std::bad_alloc();
    if (result == LODEX_ERROR_INTERNAL) throw std::runtime_error(message(result));
    if (result < 0) throw std::invalid_argument(message(result));
  }
  // Shared path of run() and the queries: run receives the address for the output and returns the
  // C status. Being a template, it takes each caller's lambda directly.
  template <typename Run>
  Answer ask(Run run) {
    lodex_output* output = nullptr;
    const int status = run(&output);
    // A missing output, not the status, marks a failed call, since status 1 still comes with an
    // output to read. What is left after the two tests, LODEX_ERROR_NOMEM included, is reported as
    // std::bad_alloc.
    if (output == nullptr) {
      if (status == LODEX_ERROR_INVALID) throw std::invalid_argument(message(status));
      if (status == LODEX_ERROR_INTERNAL) throw std::runtime_error(message(status));
      throw std::bad_alloc();
    }
    return Answer(status, output);
  }
  // "lodex: " and the library's text for a result.
  static std::string message(int result) { return std::string("lodex: ") + lodex_strerror(result); }

  struct Free {
    void operator()(lodex_client* client) const { lodex_client_free(client); }
  };
  // Makes a Client movable but not copyable, so two objects never free the same handle. After a
  // move the source holds null, and calls that need a client then throw std::invalid_argument.
  std::unique_ptr<lodex_client, Free> client_;
};

}  // namespace lodex

#endif  // LODEX_LODEX_HPP
