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
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lodex {

// What one run gave: its exit status, its two streams and, for a typed
// query, its answer's items.
class Answer {
 public:
  int status() const { return status_; }
  std::string_view out() const { return text(lodex_output_stdout); }
  std::string_view err() const { return text(lodex_output_stderr); }

  // One item of a typed query's answer; its texts live as long as the
  // Answer.
  struct Item {
    int kind;  // a LODEX_FLAG_ value for a flag, else 0
    std::string_view text, name, description;
  };
  class Items {
   public:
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
      bool operator==(const iterator& other) const { return index_ == other.index_; }
      bool operator!=(const iterator& other) const { return index_ != other.index_; }

     private:
      const lodex_output* output_;
      size_t index_;
    };
    iterator begin() const { return {output_, 0}; }
    iterator end() const { return {output_, size()}; }
    size_t size() const { return lodex_output_item_count(output_); }
    bool empty() const { return size() == 0; }
    Item operator[](size_t i) const { return item(output_, i); }

   private:
    friend class Answer;
    explicit Items(const lodex_output* output) : output_(output) {}
    const lodex_output* output_;
  };
  Items items() const { return Items(output_.get()); }

 private:
  friend class Client;
  Answer(int status, lodex_output* output) : status_(status), output_(output) {}
  static Item item(const lodex_output* output, size_t i) {
    return {lodex_output_item_kind(output, i), lodex_output_item_text(output, i), lodex_output_item_name(output, i),
            lodex_output_item_description(output, i)};
  }
  std::string_view text(const char* (*get)(const lodex_output*, size_t*)) const {
    size_t length = 0;
    const char* data = get(output_.get(), &length);
    return std::string_view(data, length);
  }

  struct Free {
    void operator()(lodex_output* output) const { lodex_output_free(output); }
  };
  int status_;
  std::unique_ptr<lodex_output, Free> output_;
};

class Client {
 public:
  // A snapshot of the process environment.
  Client() : client_(check(lodex_client_new())) {}
  // A snapshot of these "NAME=VALUE" entries instead.
  explicit Client(const std::vector<std::string>& environment) : client_(make(environment)) {}

  void set_search_path(const std::string& path) { settle(lodex_client_set_search_path(get(), path.c_str())); }
  void use_environment_search_path() { settle(lodex_client_set_search_path(get(), nullptr)); }
  void set_sysroot(const std::string& sysroot) { settle(lodex_client_set_sysroot(get(), sysroot.c_str())); }
  void set_no_sysroot() { settle(lodex_client_set_no_sysroot(get())); }
  void use_environment_sysroot() { settle(lodex_client_set_sysroot(get(), nullptr)); }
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
    std::vector<const char*> args;
    args.reserve(argv.size());
    for (const std::string& arg : argv) args.push_back(arg.c_str());
    return answer([&](lodex_output** output) {
      return lodex_run(get(), static_cast<int>(args.size()), args.data(), output);
    });
  }

  Answer exists(const std::string& modules, int options = 0) {
    return answer([&](lodex_output** output) { return lodex_query_exists(get(), modules.c_str(), options, output); });
  }
  Answer version(const std::string& modules, int options = 0) {
    return answer([&](lodex_output** output) { return lodex_query_version(get(), modules.c_str(), options, output); });
  }
  Answer flags(const std::string& modules, int kinds, int options = 0) {
    return answer(
        [&](lodex_output** output) { return lodex_query_flags(get(), modules.c_str(), kinds, options, output); });
  }
  Answer variable(const std::string& modules, const std::string& name, int options = 0) {
    return answer([&](lodex_output** output) {
      return lodex_query_variable(get(), modules.c_str(), name.c_str(), options, output);
    });
  }
  Answer list_all(int options = 0) {
    return answer([&](lodex_output** output) { return lodex_query_list_all(get(), options, output); });
  }

  lodex_client* get() const { return client_.get(); }

 private:
  static lodex_client* check(lodex_client* client) {
    if (client == nullptr) throw std::bad_alloc();
    return client;
  }
  static lodex_client* make(const std::vector<std::string>& environment) {
    std::vector<const char*> entries;
    entries.reserve(environment.size() + 1);
    for (const std::string& entry : environment) entries.push_back(entry.c_str());
    entries.push_back(nullptr);
    return check(lodex_client_new_from(entries.data()));
  }
  static void settle(int result) {
    if (result == LODEX_ERROR_NOMEM) throw std::bad_alloc();
    if (result == LODEX_ERROR_INTERNAL) throw std::runtime_error("lodex: internal error");
    if (result < 0) throw std::invalid_argument("lodex: invalid client setting");
  }
  template <typename Run>
  Answer answer(Run run) {
    lodex_output* output = nullptr;
    const int status = run(&output);
    if (output == nullptr) {
      if (status == LODEX_ERROR_INVALID) throw std::invalid_argument("lodex: invalid arguments");
      if (status == LODEX_ERROR_INTERNAL) throw std::runtime_error("lodex: internal error");
      throw std::bad_alloc();
    }
    return Answer(status, output);
  }

  struct Free {
    void operator()(lodex_client* client) const { lodex_client_free(client); }
  };
  std::unique_ptr<lodex_client, Free> client_;
};

}  // namespace lodex

#endif  // LODEX_LODEX_HPP
