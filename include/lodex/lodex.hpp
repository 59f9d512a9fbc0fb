// liblodex for C++: the C API of <lodex/lodex.h> in RAII types.
//
//   lodex::Client client;                       // the process environment
//   lodex::Answer flags = client.flags("libpng >= 1.6", LODEX_CFLAGS);
//   if (flags.status() == 0)
//     for (const lodex_item& flag : flags.items()) use(flag.kind, flag.text);
//
// A Client is used by one thread at a time; different clients may be used
// from different threads at once. Out of memory throws std::bad_alloc.
#ifndef LODEX_LODEX_HPP
#define LODEX_LODEX_HPP

#include <lodex/lodex.h>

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

  class Items {
   public:
    const lodex_item* begin() const { return items_; }
    const lodex_item* end() const { return items_ + count_; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const lodex_item& operator[](size_t i) const { return items_[i]; }

   private:
    friend class Answer;
    const lodex_item* items_ = nullptr;
    size_t count_ = 0;
  };
  Items items() const {
    Items items;
    items.items_ = lodex_output_items(output_.get(), &items.count_);
    return items;
  }

 private:
  friend class Client;
  Answer(int status, lodex_output* output) : status_(status), output_(output) {}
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
  void define_variable(const std::string& name, const std::string& value) {
    settle(lodex_client_define_variable(get(), name.c_str(), value.c_str()));
  }
  void set_reuse(bool reuse) { settle(lodex_client_set_reuse(get(), reuse ? 1 : 0)); }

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
    if (result < 0) throw std::invalid_argument("lodex: invalid client setting");
  }
  template <typename Run>
  Answer answer(Run run) {
    lodex_output* output = nullptr;
    const int status = run(&output);
    if (output == nullptr) {
      if (status == LODEX_ERROR_INVALID) throw std::invalid_argument("lodex: invalid arguments");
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
