/*
 * Checks the library's C calls, its C++ wrapper and what a long-lived client keeps between runs. A
 * test builds a client from a list of environment entries, asks it through a command line or a
 * typed query, and compares the resulting answer with literal text or with a second client's
 * answer. Failing calls are expected to leave the output pointer null, while a question that was
 * answered, even with exit status 1, yields an output. An output handed to the take helper is not
 * freed by the test, whereas one read directly through the accessors is released with
 * lodex_output_free. The last group keeps one client while package files change on disk and counts
 * how often they are opened.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lodex/lodex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <lodex/lodex.hpp>
#include <map>
#include <string>
#include <vector>

#include "api/client_access.h"
#include "build_config.h"
#include "test_support/api_answer.h"
#include "test_support/temp_dir.h"

namespace {

#ifndef LODEX_EXAMPLES_DIR
#error "the tests need the examples directory"
#endif
const std::string kExamples = LODEX_EXAMPLES_DIR;
// Two search directories joined by a colon. Expected flags that contain a path into the examples
// are built from kExamples too, so they hold wherever the tree lies.
const std::string kExamplesPath = kExamples + "/lib/lodex:" + kExamples + "/share/lodex";

// The null check is a non-fatal expectation: it records the failure, and take_answer is still
// called with the same pointer.
Answer take(int status, lodex_output* output) {
  EXPECT_NE(output, nullptr);
  return take_answer(status, output);
}

// The program name is put in front here, so args holds just what follows it: {"--modversion",
// "zlib"} becomes an argv of three. The argv pointers borrow from args and must not outlive it.
// There is no closing null, as the count is passed along.
Answer run(lodex_client* client, const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"lodex"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  lodex_output* output = nullptr;
  const int status = lodex_run(client, static_cast<int>(argv.size()), argv.data(), &output);
  return take(status, output);
}

// A client of its own environment entries.
struct ClientOf {
  // The pointer array lives only as long as this constructor, and callers often pass a temporary
  // vector, so these pointers must not be used after construction.
  explicit ClientOf(const std::vector<std::string>& environment) {
    std::vector<const char*> entries;
    for (const std::string& entry : environment) entries.push_back(entry.c_str());
    // No count is passed to lodex_client_new_from, so the null entry is what ends the list.
    entries.push_back(nullptr);
    client = lodex_client_new_from(entries.data());
  }
  ~ClientOf() { lodex_client_free(client); }
  // The destructor frees the client, so a copy would free the same one twice.
  ClientOf(const ClientOf&) = delete;
  ClientOf& operator=(const ClientOf&) = delete;
  // Lets a ClientOf, even a temporary one, be passed straight to the C calls and to run. A
  // temporary stays alive until the end of the full expression, which covers the call.
  operator lodex_client*() const { return client; }
  lodex_client* client;
};

// Literals such as version 1.2.13 for zlib depend on this search path, so a change to the example
// packages shows up in many tests.
std::vector<std::string> examples_environment() {
  return {"LODEX_PATH=" + kExamplesPath, "LODEX_LIBDIR="};
}

TEST(LibraryTest, InvalidArgumentsGiveNoOutput) {
  ClientOf client(examples_environment());
  // Starts from a non-null address that is never dereferenced, so the null seen after the call
  // proves that the failing call wrote to it.
  lodex_output* output = reinterpret_cast<lodex_output*>(1);
  EXPECT_EQ(lodex_run(nullptr, 0, nullptr, &output), LODEX_ERROR_INVALID);
  EXPECT_EQ(output, nullptr);
  const char* with_null[] = {"lodex", nullptr};
  // The count of 2 makes the null entry part of the arguments. The next call keeps the same array
  // and makes the count itself wrong.
  EXPECT_EQ(lodex_run(client, 2, with_null, &output), LODEX_ERROR_INVALID);
  EXPECT_EQ(lodex_run(client, -1, with_null, &output), LODEX_ERROR_INVALID);
  // A count of 0 with a null argv is accepted further down, so here the missing place for the
  // output is what gets refused.
  EXPECT_EQ(lodex_run(client, 0, nullptr, nullptr), LODEX_ERROR_INVALID);
  // No kind of flag is asked for, which is an invalid question rather than one with an empty
  // answer.
  EXPECT_EQ(lodex_query_flags(client, "zlib", 0, 0, &output), LODEX_ERROR_INVALID);
  EXPECT_EQ(lodex_query_variable(client, "zlib", nullptr, 0, &output), LODEX_ERROR_INVALID);
  EXPECT_EQ(lodex_client_define_variable(nullptr, "a", "b"), LODEX_ERROR_INVALID);
  EXPECT_EQ(lodex_client_define_variable(client, nullptr, "b"), LODEX_ERROR_INVALID);
  EXPECT_EQ(lodex_client_set_no_sysroot(nullptr), LODEX_ERROR_INVALID);
  // A NULL module list is as invalid as a NULL name.
  EXPECT_EQ(lodex_query_exists(client, nullptr, 0, &output), LODEX_ERROR_INVALID);
  EXPECT_EQ(lodex_query_version(client, nullptr, 0, &output), LODEX_ERROR_INVALID);
  EXPECT_EQ(lodex_query_flags(client, nullptr, LODEX_FLAGS_LIBS, 0, &output), LODEX_ERROR_INVALID);
  EXPECT_EQ(lodex_query_variable(client, nullptr, "prefix", 0, &output), LODEX_ERROR_INVALID);
  // None of the failed calls left an output behind, so there is nothing to free at this point.
  EXPECT_EQ(output, nullptr);
  // No arguments at all: the program's own answer.
  EXPECT_EQ(lodex_run(client, 0, nullptr, &output), 1);
  EXPECT_EQ(take(1, output).err, "Must specify package names on the command line\n");
  // Starts at 7 so that the 0 expected below must have been written by the call.
  size_t length = 7;
  EXPECT_STREQ(lodex_output_stdout(nullptr, &length), "");
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(lodex_output_item_count(nullptr), 0u);
  EXPECT_EQ(lodex_output_item_kind(nullptr, 0), 0);
  EXPECT_STREQ(lodex_output_item_text(nullptr, 0), "");
  EXPECT_STREQ(lodex_output_item_name(nullptr, 3), "");
  EXPECT_STREQ(lodex_output_item_description(nullptr, 0), "");
  // Freeing null has no result to compare; these two calls pass by returning.
  lodex_output_free(nullptr);
  lodex_client_free(nullptr);
  EXPECT_STREQ(lodex_version(), LODEX_VERSION);
  EXPECT_EQ(lodex_version_number(), LODEX_VERSION_NUMBER);
  // The number packs the three parts in decimal, so 1.2.3 would give 10203. Minor and patch must
  // each stay below 100, or two versions could share a number.
  EXPECT_EQ(LODEX_VERSION_NUMBER, LODEX_VERSION_MAJOR * 10000 + LODEX_VERSION_MINOR * 100 + LODEX_VERSION_PATCH);
}

// Options and kinds have distinct values, and bits a function does not know
// are refused: the two swapped, or a stray bit, never pass unnoticed.
TEST(LibraryTest, EachResultHasItsOwnText) {
  // Covers success, exit status 1 and the named errors, then two numbers that have no text of
  // their own and share the fallback.
  const struct {
    int result;
    const char* text;
  } cases[] = {
      {0, "success"},
      {1, "exit status 1"},
      {LODEX_ERROR_NOMEM, "out of memory"},
      {LODEX_ERROR_INVALID, "invalid argument"},
      {LODEX_ERROR_INTERNAL, "internal error"},
      {-4, "unknown error"},
      {2, "unknown error"},
  };
  // The streamed number tells which row failed, since all rows share this one line.
  for (const auto& c : cases) EXPECT_STREQ(lodex_strerror(c.result), c.text) << c.result;
}

// A text that is not there to give (a NULL output, an index out of range) is
// the one "" of lodex_out_of_range(); an empty text the output holds is
// another "", and an absent one NULL: a caller tells the three apart.
TEST(LibraryTest, OutOfRangeIsTellableFromEmptyAndAbsent) {
  TempDir dir;
  // Written to give exactly one package, one variable, one conflict and one flag. Index 0 is then
  // present in each of those lists and index 1 is the first one past the end.
  dir.write("lx/p.lx", "empty=\nName: p\nVersion: 1\nDescription: d\nCflags: -I/x\nConflicts: q\n");
  ClientOf client({"LODEX_PATH=" + dir.path() + "/lx", "LODEX_LIBDIR="});
  const char* const out_of_range = lodex_out_of_range();
  ASSERT_NE(out_of_range, nullptr);
  EXPECT_STREQ(out_of_range, "");
  // On C strings EXPECT_EQ compares addresses and EXPECT_STREQ compares characters. The whole test
  // rests on that difference: callers recognise the marker by its address, so it must be the same
  // at every call.
  EXPECT_EQ(lodex_out_of_range(), out_of_range);

  lodex_output* output = nullptr;
  ASSERT_EQ(lodex_query_answer(client, "p", 0, &output), 0);
  ASSERT_NE(output, nullptr);
  // These counts are fatal assertions because the checks below use index 0 as present and index 1
  // as absent.
  ASSERT_EQ(lodex_output_package_count(output), 1u);
  ASSERT_EQ(lodex_output_package_variable_count(output, 0), 1u);
  ASSERT_EQ(lodex_output_conflict_count(output), 1u);
  ASSERT_EQ(lodex_output_flag_count(output), 1u);
  // Every text accessor of one index, past the end of every list.
  using Accessor = const char* (*)(const lodex_output*, size_t);
  // The shared signature lets one loop check all these accessors. Those taking two indexes do not
  // fit it and are checked one by one after the loop.
  const struct {
    const char* name;
    Accessor get;
  } accessors[] = {
      {"item_text", lodex_output_item_text},
      {"item_name", lodex_output_item_name},
      {"item_description", lodex_output_item_description},
      {"package_key", lodex_output_package_key},
      {"package_name", lodex_output_package_name},
      {"package_version", lodex_output_package_version},
      {"package_description", lodex_output_package_description},
      {"package_url", lodex_output_package_url},
      {"package_file", lodex_output_package_file},
      {"package_license", lodex_output_package_license},
      {"package_license_file", lodex_output_package_license_file},
      {"package_copyright", lodex_output_package_copyright},
      {"package_source", lodex_output_package_source},
      {"package_supplier", lodex_output_package_supplier},
      {"requirement_from", lodex_output_requirement_from},
      {"requirement_to", lodex_output_requirement_to},
      {"requirement_name", lodex_output_requirement_name},
      {"requirement_operator", lodex_output_requirement_operator},
      {"requirement_version", lodex_output_requirement_version},
      {"conflict_from", lodex_output_conflict_from},
      {"conflict_name", lodex_output_conflict_name},
      {"conflict_operator", lodex_output_conflict_operator},
      {"conflict_version", lodex_output_conflict_version},
      {"flag_text", lodex_output_flag_text},
      {"flag_package", lodex_output_flag_package},
      {"flag_file", lodex_output_flag_file},
      {"input_file_path", lodex_output_input_file_path},
      {"input_directory_path", lodex_output_input_directory_path},
      {"input_variable_name", lodex_output_input_variable_name},
      {"input_variable_value", lodex_output_input_variable_value},
  };
  for (const auto& a : accessors) {
    // Index 1000 lies far beyond any list this one small package can fill, so the same number
    // serves every accessor.
    EXPECT_EQ(a.get(output, 1000), out_of_range) << a.name;
    EXPECT_EQ(a.get(nullptr, 0), out_of_range) << a.name;
  }
  // With two indexes either one can be out of range: here package 0 exists but has no second
  // variable, and in the next line package 1 does not exist at all.
  EXPECT_EQ(lodex_output_package_variable_name(output, 0, 1), out_of_range);
  EXPECT_EQ(lodex_output_package_variable_value(output, 1, 0), out_of_range);
  EXPECT_EQ(lodex_output_flag_word(output, 0, 1), out_of_range);
  EXPECT_EQ(lodex_output_flag_word(output, 1, 0), out_of_range);
  EXPECT_EQ(lodex_output_input_directory_probe(output, 0, 1000), out_of_range);
  EXPECT_EQ(lodex_output_input_directory_probe(nullptr, 0, 0), out_of_range);
  EXPECT_EQ(lodex_output_stdout(nullptr, nullptr), out_of_range);
  EXPECT_EQ(lodex_output_stderr(nullptr, nullptr), out_of_range);

  // Present empty texts: the variable's value, and the standard error of
  // a question answered without a message.
  EXPECT_STREQ(lodex_output_package_variable_name(output, 0, 0), "empty");
  const char* const empty = lodex_output_package_variable_value(output, 0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  // The same characters as the marker but another address, which is how a caller knows that the
  // variable exists and is empty.
  EXPECT_NE(empty, out_of_range);
  EXPECT_FALSE(lodex::is_out_of_range(empty));
  EXPECT_STREQ(lodex_output_stderr(output, nullptr), "");
  EXPECT_NE(lodex_output_stderr(output, nullptr), out_of_range);
  // Absent texts: no URL line, the question's edge from nowhere, a
  // requirement and a conflict without a constraint.
  EXPECT_EQ(lodex_output_package_url(output, 0), nullptr);
  EXPECT_EQ(lodex_output_requirement_from(output, 0), nullptr);
  EXPECT_EQ(lodex_output_requirement_operator(output, 0), nullptr);
  EXPECT_EQ(lodex_output_conflict_operator(output, 0), nullptr);
  EXPECT_FALSE(lodex::is_out_of_range(nullptr));
  // Package 0 exists without a URL and gives null above, while package 1 does not exist and gives
  // the marker.
  EXPECT_TRUE(lodex::is_out_of_range(lodex_output_package_url(output, 1)));
  EXPECT_STREQ(lodex_output_flag_word(output, 0, 0), "-I/x");
  EXPECT_FALSE(lodex::is_out_of_range(lodex_output_flag_word(output, 0, 0)));
  // The pointer is reused for the next query, so this answer has to be released first. Texts read
  // from it are not used afterwards.
  lodex_output_free(output);

  // An item of a typed query without a name ("" for a flag) is there too.
  ASSERT_EQ(lodex_query_flags(client, "p", LODEX_FLAGS_CFLAGS, 0, &output), 0);
  ASSERT_EQ(lodex_output_item_count(output), 1u);
  EXPECT_STREQ(lodex_output_item_name(output, 0), "");
  EXPECT_NE(lodex_output_item_name(output, 0), out_of_range);
  EXPECT_NE(lodex_output_item_description(output, 0), out_of_range);
  // With one item, index 1 is the first past the end, so the marker must appear here although the
  // empty name of item 0 was a different pointer.
  EXPECT_EQ(lodex_output_item_name(output, 1), out_of_range);
  lodex_output_free(output);
}

TEST(LibraryTest, UnknownOrSwappedBitsAreInvalid) {
  ClientOf client(examples_environment());
  lodex_output* output = reinterpret_cast<lodex_output*>(1);
  // The option sits in the place of the kinds and the kinds in the place of the options. Both are
  // plain integers, so the compiler accepts the swap and only the library can notice it.
  EXPECT_EQ(lodex_query_flags(client, "zlib", LODEX_OPTION_STATIC, LODEX_FLAGS_LIBS, &output), LODEX_ERROR_INVALID);
  EXPECT_EQ(output, nullptr);
  // One unknown bit spoils the whole value, even next to kinds that are valid by themselves.
  EXPECT_EQ(lodex_query_flags(client, "zlib", LODEX_FLAGS_LIBS | 32, 0, &output), LODEX_ERROR_INVALID);
  // Values 1 and 16 are kinds of flags, as the items in the typed query test show, so they stand
  // for a kind passed as an option. The value -1 sets every bit, known and unknown together.
  for (int stray : {1, 16, 0x80, 0x1000, -1}) {
    EXPECT_EQ(lodex_query_exists(client, "zlib", stray, &output), LODEX_ERROR_INVALID) << stray;
    EXPECT_EQ(lodex_query_version(client, "zlib", stray, &output), LODEX_ERROR_INVALID) << stray;
    EXPECT_EQ(lodex_query_variable(client, "zlib", "prefix", stray, &output), LODEX_ERROR_INVALID) << stray;
    EXPECT_EQ(lodex_query_list_all(client, stray, &output), LODEX_ERROR_INVALID) << stray;
    EXPECT_EQ(lodex_query_flags(client, "zlib", LODEX_FLAGS_LIBS, stray, &output), LODEX_ERROR_INVALID) << stray;
  }
  // All four options at once are valid, even asking to print and to silence errors together. zlib
  // is found, so the status is 0 whichever of the two prevails.
  const int all = LODEX_OPTION_STATIC | LODEX_OPTION_PRINT_ERRORS | LODEX_OPTION_SILENCE_ERRORS |
                  LODEX_OPTION_SHORT_ERRORS;
  const int status = lodex_query_exists(client, "zlib", all, &output);
  EXPECT_EQ(take(status, output).status, 0);
}

// Only a failed allocation is LODEX_ERROR_NOMEM; any other exception inside
// the library is LODEX_ERROR_INTERNAL, and the client goes on answering.
class ThrowingIo : public lodex::impl::Io {
 public:
  // A logic_error is not an allocation failure, so it must be reported as an internal error rather
  // than as lack of memory. Once armed is false, calls go on to the real open.
  int open(const char* path, int flags, mode_t mode) const override {
    if (armed) throw std::logic_error("a fault");
    return Io::open(path, flags, mode);
  }
  mutable bool armed = true;
};

TEST(LibraryTest, FaultsInsideAreInternalErrors) {
  ClientOf client(examples_environment());
  ThrowingIo io;
  // The client is given a bare pointer to the test's own object, so io has to exist for as long as
  // the client opens files.
  lodex::impl::client_of(client).io = &io;
  const char* argv[] = {"lodex", "--modversion", "zlib"};
  lodex_output* output = reinterpret_cast<lodex_output*>(1);
  EXPECT_EQ(lodex_run(client, 3, argv, &output), LODEX_ERROR_INTERNAL);
  EXPECT_EQ(output, nullptr);
  EXPECT_EQ(lodex_query_version(client, "zlib", 0, &output), LODEX_ERROR_INTERNAL);
  // The callback accepts everything by returning 0, so the error can come only from the throwing
  // open and not from the receiver of the text.
  EXPECT_EQ(lodex_run_to(client, 3, argv, [](void*, int, const char*, size_t) { return 0; }, nullptr),
            LODEX_ERROR_INTERNAL);
  // The same client is used again on purpose: a failed run must leave nothing behind that spoils
  // the next one.
  io.armed = false;
  EXPECT_EQ(run(client, {"--modversion", "zlib"}).out, "1.2.13\n");
}

// Each typed query answers as its program run does, and hands out the same
// answer as items.
TEST(LibraryTest, TypedQueriesAnswerAsTheirProgramRuns) {
  struct Case {
    std::string label;
    std::vector<std::string> program;  // the matching program run
    std::function<int(lodex_client*, lodex_output**)> query;
    // Each entry reads kind, text, name and description with a space between them. An empty part
    // still leaves its space: "0 2.3.0 libimage " has no description, and "16 -DIMAGE_SHARED  "
    // has neither name nor description.
    std::vector<std::string> items;
  };
  const std::string image_inc = "/opt/image/include/image-2";
  const std::vector<Case> cases = {
      {"exists", {"--exists", "libpng >= 1.6, zlib"},
       [](lodex_client* c, lodex_output** o) { return lodex_query_exists(c, "libpng >= 1.6, zlib", 0, o); },
       {}},
      {"exists fails silently", {"--exists", "libpng >= 9"},
       [](lodex_client* c, lodex_output** o) { return lodex_query_exists(c, "libpng >= 9", 0, o); },
       {}},
      {"exists with messages", {"--print-errors", "--exists", "libpng >= 9, nosuch"},
       [](lodex_client* c, lodex_output** o) {
         return lodex_query_exists(c, "libpng >= 9, nosuch", LODEX_OPTION_PRINT_ERRORS, o);
       },
       {}},
      {"versions", {"--modversion", "libimage zlib"},
       [](lodex_client* c, lodex_output** o) { return lodex_query_version(c, "libimage zlib", 0, o); },
       {"0 2.3.0 libimage ", "0 1.2.13 zlib "}},
      {"compiler flags", {"--cflags", "libimage"},
       [](lodex_client* c, lodex_output** o) { return lodex_query_flags(c, "libimage", LODEX_FLAGS_CFLAGS, 0, o); },
       {"16 -DIMAGE_SHARED  ", "16 -DXPROTO_VERSION=7  ", "8 -I" + image_inc + "  ",
        "8 -I/opt/png/include/libpng16  ", "8 -I/opt/jpeg/include  ",
        "8 -I" + kExamples + "/share/lodex/../../include/proto  "}},
      {"static linker flags", {"--static", "--libs-only-l", "--libs-only-other", "libimage"},
       [](lodex_client* c, lodex_output** o) {
         return lodex_query_flags(c, "libimage", LODEX_FLAG_LIB | LODEX_FLAG_LIBS_OTHER, LODEX_OPTION_STATIC, o);
       },
       {"1 -limage-2  ", "4 -pthread  ", "1 -ljpeg  ", "1 -lpng16  ", "1 -lm  ", "1 -lz  "}},
      {"short errors", {"--short-errors", "--libs", "nosuch"},
       [](lodex_client* c, lodex_output** o) { return lodex_query_flags(c, "nosuch", LODEX_FLAGS_LIBS, LODEX_OPTION_SHORT_ERRORS, o); },
       {}},
      {"silenced", {"--silence-errors", "--cflags", "nosuch"},
       [](lodex_client* c, lodex_output** o) {
         return lodex_query_flags(c, "nosuch", LODEX_FLAGS_CFLAGS, LODEX_OPTION_SILENCE_ERRORS, o);
       },
       {}},
      {"variable", {"--variable=prefix", "libpng zlib"},
       [](lodex_client* c, lodex_output** o) { return lodex_query_variable(c, "libpng zlib", "prefix", 0, o); },
       {"0 /opt/png /usr  "}},
  };
  for (const Case& c : cases) {
    // The program run and the query each get a new client, so neither can profit from what the
    // other has already read.
    ClientOf program_client(examples_environment());
    Answer expected = run(program_client, c.program);
    // Status and texts are taken from the program run, while the expected items are written by
    // hand in the table. For the variable query that is a single item holding both packages'
    // values, "/opt/png /usr".
    expected.items = c.items;
    ClientOf client(examples_environment());
    lodex_output* output = nullptr;
    const int status = c.query(client, &output);
    EXPECT_EQ(take(status, output), expected) << c.label;
  }

  // The listing: the program's lines, and one item per line.
  ClientOf client(examples_environment());
  lodex_output* output = nullptr;
  const int status = lodex_query_list_all(client, 0, &output);
  const Answer listed = take(status, output);
  const Answer expected = run(client, {"--list-all"});
  EXPECT_EQ(listed.out, expected.out);
  EXPECT_EQ(listed.status, 0);
  ASSERT_EQ(listed.items.size(), 8u);
  // Looks for one known entry anywhere in the list, so the check does not depend on the order of
  // the items.
  EXPECT_NE(std::find(listed.items.begin(), listed.items.end(), "0 zlib zlib zlib compression library"),
            listed.items.end());
}

TEST(LibraryTest, FlagItemsJoinToThePrintedText) {
  ClientOf client(examples_environment());
  // Counting up to the union of both masks passes through every non-empty mix of kind bits. It
  // starts at 1 because 0 is refused as invalid.
  for (int kinds = 1; kinds <= (LODEX_FLAGS_LIBS | LODEX_FLAGS_CFLAGS); ++kinds) {
    lodex_output* output = nullptr;
    ASSERT_EQ(lodex_query_flags(client, "libimage libwidget", kinds, LODEX_OPTION_STATIC, &output), 0);
    std::string joined;
    for (size_t i = 0; i < lodex_output_item_count(output); ++i) {
      // The printed line has a space after every flag, the last one included, and then a newline:
      // two flags print as "-DA -DB \n". A mix that matches nothing leaves joined empty and must
      // print just the newline.
      joined.append(lodex_output_item_text(output, i)).append(" ");
      // Every item must belong to a kind that was asked for, so a flag filed under the wrong kind
      // fails here even when the joined text is right.
      EXPECT_NE(lodex_output_item_kind(output, i) & kinds, 0) << lodex_output_item_text(output, i);
    }
    EXPECT_STREQ(lodex_output_item_text(output, lodex_output_item_count(output)), "");
    EXPECT_EQ(joined + "\n", lodex_output_stdout(output, nullptr)) << kinds;
    lodex_output_free(output);
  }
}

TEST(LibraryTest, SettingsReplaceTheEnvironment) {
  TempDir dir;
  // The file sets prefix but not extra, so the one can show a client's variable overriding the
  // file and the other a variable that exists only in the client.
  dir.write("a/p.lx", "prefix=/file\nName: p\nVersion: 1\nDescription: d\nCflags: -I${prefix}/include -I${extra}\n");
  // The environment names another search path, a sysroot and a variable.
  ClientOf client({"LODEX_PATH=" + kExamplesPath, "LODEX_LIBDIR=", "LODEX_SYSROOT_DIR=/env-root"});
  // The environment's search path does not hold p, which proves that the answers below come from
  // the path set on the client.
  EXPECT_EQ(run(client, {"--modversion", "p"}).status, 1);

  ASSERT_EQ(lodex_client_set_search_path(client, (dir.path() + "/a").c_str()), 0);
  ASSERT_EQ(lodex_client_define_variable(client, "extra", "/extra"), 0);
  ASSERT_EQ(lodex_client_define_variable(client, "prefix", "/global"), 0);
  // A second value for the same name is refused and the first stays in force: the run below still
  // prints /global.
  EXPECT_EQ(lodex_client_define_variable(client, "prefix", "/again"), LODEX_ERROR_INVALID);
  EXPECT_EQ(lodex_client_define_variable(client, "lx_sysrootdir", "/x"), LODEX_ERROR_INVALID);
  // The sysroot goes in front of the expanded paths: ${prefix}/include becomes /global/include and
  // then /env-root/global/include.
  EXPECT_EQ(run(client, {"--cflags", "p"}).out, "-I/env-root/global/include -I/env-root/extra \n");
  ASSERT_EQ(lodex_client_set_no_sysroot(client), 0);
  EXPECT_EQ(run(client, {"--cflags", "p"}).out, "-I/global/include -I/extra \n");
  // Without a sysroot the built-in variable reads "/" rather than being empty.
  EXPECT_EQ(run(client, {"--variable=lx_sysrootdir", "p"}).out, "/\n");
  // Setting a sysroot also ends the earlier choice of having none; the later call wins.
  ASSERT_EQ(lodex_client_set_sysroot(client, "/sr"), 0);
  EXPECT_EQ(run(client, {"--variable=lx_sysrootdir", "p"}).out, "/sr\n");
  // NULL: the environment's again.
  ASSERT_EQ(lodex_client_set_sysroot(client, nullptr), 0);
  EXPECT_EQ(run(client, {"--variable=lx_sysrootdir", "p"}).out, "/env-root\n");
  // Null withdraws the client's variable, so the file's own prefix is seen again. After that the
  // name may be defined anew, as the line after the check does.
  ASSERT_EQ(lodex_client_define_variable(client, "prefix", nullptr), 0);
  EXPECT_EQ(run(client, {"--variable=prefix", "p"}).out, "/file\n");
  ASSERT_EQ(lodex_client_define_variable(client, "prefix", "/global"), 0);
  // Defining a client's variable again on the command line is the
  // program's error of a name defined twice.
  const Answer twice = run(client, {"--print-errors", "--define-variable=extra=1", "--cflags", "p"});
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, "Variable 'extra' defined twice globally\n");
  // Back to the environment's search path.
  ASSERT_EQ(lodex_client_set_search_path(client, nullptr), 0);
  EXPECT_EQ(run(client, {"--modversion", "zlib"}).out, "1.2.13\n");
}

// A target's profile, and the package file of a library built for it.
struct TargetTree {
  TargetTree() {
    // The profile gives the search path, the sysroot, one system library directory and one
    // variable. The tests below check each of these four through the flags or variables that are
    // printed.
    dir.write("targets/board.lxtarget",
              "Path: " + dir.path() + "/board-lx\nSysroot: /board\nSystem.library.path: /usr/lib/board\n"
              "Define: vendor=acme\n");
    // Of the two -L directories, one is the profile's system library directory and the other is
    // not, so the output shows which list of system directories was in use.
    dir.write("board-lx/p.lx",
              "Name: p\nVersion: 1\nDescription: d\nLibs: -L/usr/lib/board -L/usr/lib -lp\nCflags: -I/usr/include/p\n");
  }
  // No search path or sysroot is given here. Both would win over the profile and hide what it
  // supplies.
  std::vector<std::string> environment(const std::string& target) const {
    return {"LODEX_TARGET_PATH=" + dir.path() + "/targets", "LODEX_TARGET=" + target};
  }
  TempDir dir;
};

TEST(LibraryTest, TargetReplacesTheEnvironmentsTarget) {
  const TargetTree tree;
  ClientOf client(tree.environment("aarch64-linux-gnu"));
  const std::vector<std::string> lx_path = {"--variable=lx_path", "lodex"};
  // The target's triple appears as a directory under both lib trees, followed by the shared
  // directory that has no triple.
  const std::string derived =
      "/usr/local/lib/aarch64-linux-gnu/lodex:/usr/lib/aarch64-linux-gnu/lodex:/usr/share/lodex\n";
  EXPECT_EQ(run(client, lx_path).out, derived);

  // As the program run for the target answers.
  ASSERT_EQ(lodex_client_set_target(client, "board"), 0);
  const std::vector<std::string> flags = {"--cflags", "--libs", "p"};
  // -L/usr/lib/board is dropped because the profile calls it a system directory. The other two
  // paths stay and get the sysroot, so /usr/lib becomes /board/usr/lib.
  EXPECT_EQ(run(client, flags).out, "-I/board/usr/include/p -L/board/usr/lib -lp \n");
  EXPECT_EQ(run(client, flags), run(ClientOf(tree.environment("board")), flags));
  EXPECT_EQ(run(client, {"--variable=vendor", "p"}).out, "acme\n");
  // The caller's settings win over the profile, as the environment does.
  ASSERT_EQ(lodex_client_set_sysroot(client, "/mine"), 0);
  EXPECT_EQ(run(client, {"--cflags", "p"}).out, "-I/mine/usr/include/p \n");
  ASSERT_EQ(lodex_client_set_no_sysroot(client), 0);
  EXPECT_EQ(run(client, {"--cflags", "p"}).out, "-I/usr/include/p \n");
  // The caller's path replaces the profile's instead of being added to it, so p can no longer be
  // found.
  ASSERT_EQ(lodex_client_set_search_path(client, "/nowhere"), 0);
  EXPECT_EQ(run(client, {"--exists", "p"}).status, 1);
  ASSERT_EQ(lodex_client_set_search_path(client, nullptr), 0);

  // "": no target, whatever LODEX_TARGET says; NULL: LODEX_TARGET's again.
  ASSERT_EQ(lodex_client_set_target(client, ""), 0);
  EXPECT_EQ(run(client, lx_path).out, std::string(LODEX_DEFAULT_LX_PATH) + "\n");
  ASSERT_EQ(lodex_client_set_target(client, nullptr), 0);
  EXPECT_EQ(run(client, lx_path).out, derived);

  // A target without a profile: each run that needs packages says so.
  ASSERT_EQ(lodex_client_set_target(client, "myboard"), 0);
  const Answer unknown = run(client, flags);
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  // rfind with position 0 can match only at the very start, so this compares the beginning of the
  // message and leaves its remainder open.
  EXPECT_EQ(unknown.err.rfind("Unknown target 'myboard': there is no myboard.lxtarget in " + tree.dir.path() +
                                  "/targets or " LODEX_DEFAULT_TARGET_DIR ", ",
                              0),
            0u)
      << unknown.err;
  lodex_output* output = nullptr;
  // An unknown target is an answer with status 1 and a message, not one of the library's error
  // codes, so there is an output to take.
  EXPECT_EQ(lodex_query_flags(client, "p", LODEX_FLAGS_LIBS, 0, &output), 1);
  EXPECT_EQ(take(1, output).err, unknown.err);
  // Printing the version needs no packages, so it works while the target is still unknown.
  EXPECT_EQ(run(client, {"--version"}).out, LODEX_VERSION "\n");
  EXPECT_EQ(lodex_client_set_target(nullptr, "board"), LODEX_ERROR_INVALID);

  lodex::Client wrapped(tree.environment("aarch64-linux-gnu"));
  wrapped.set_target("board");
  EXPECT_EQ(wrapped.flags("p", LODEX_FLAGS_LIBS).out(), "-L/board/usr/lib -lp \n");
  // The wrapper's counterpart of passing null to lodex_client_set_target: the triple from the
  // environment applies again.
  wrapped.use_environment_target();
  EXPECT_EQ(wrapped.run({"lodex", "--variable=lx_path", "lodex"}).out(), derived);
}

// A client that keeps its package sets: an edited profile gives other
// system directories, and so other flags, from the same package files.
TEST(LibraryTest, EditedProfileIsSeenByAClientThatKeepsWhatItRead) {
  const TargetTree tree;
  ClientOf client(tree.environment("board"));
  // At 0 even files written a moment ago count as unchanged while their stamps stay the same.
  // Otherwise they would be read again anyway, and the test would not show that the edit itself
  // was noticed.
  lodex::impl::client_of(client).cache.recent_ns = 0;
  EXPECT_EQ(run(client, {"--libs", "p"}).out, "-L/board/usr/lib -lp \n");
  // Asked twice so that the client has an answer it could reuse before the profile changes.
  EXPECT_EQ(run(client, {"--libs", "p"}).out, "-L/board/usr/lib -lp \n");
  tree.dir.write("targets/board.lxtarget",
                 "Path: " + tree.dir.path() + "/board-lx\nSysroot: /board\nDefine: vendor=acme\n");
  // Without its System.library.path line the profile no longer hides /usr/lib/board, and /usr/lib
  // is dropped in its place. The package file is untouched, so an answer built from the old
  // directories would differ here.
  EXPECT_EQ(run(client, {"--libs", "p"}).out, "-L/board/usr/lib/board -lp \n");
}

TEST(LibraryTest, ClientsSideBySideAnswerAsTheirOwnPrograms) {
  TempDir dir;
  // Both directories hold a package of the same name with different versions, so anything shared
  // between the two clients would show as a wrong version.
  const std::string host = dir.path() + "/host", target = dir.path() + "/target";
  dir.write("host/tool.lx", "prefix=/usr\nName: tool\nVersion: 1.0\nDescription: d\nLibs: -L${prefix}/lib -ltool\n");
  dir.write("target/tool.lx", "prefix=/usr\nName: tool\nVersion: 2.0\nDescription: d\nLibs: -L${prefix}/lib -ltool\n");
  ClientOf first({"LODEX_PATH=" + host, "LODEX_LIBDIR="});
  ClientOf second({"LODEX_PATH=" + target, "LODEX_LIBDIR="});
  // The question that overrides prefix comes right before the plain --libs one: if the override
  // outlived its run, the next answer would say /opt/x instead of /usr.
  const std::vector<std::vector<std::string>> questions = {
      {"--modversion", "tool"},
      {"--define-variable=prefix=/opt/x", "--libs", "tool"},
      {"--libs", "tool"},
      {"--print-variables", "tool"},
  };
  // From the second round on, the long-lived clients have met every question before, so answers
  // from what they kept are compared with new ones too.
  for (int round = 0; round < 3; ++round) {
    for (const std::vector<std::string>& question : questions) {
      ClientOf fresh_first({"LODEX_PATH=" + host, "LODEX_LIBDIR="});
      ClientOf fresh_second({"LODEX_PATH=" + target, "LODEX_LIBDIR="});
      EXPECT_EQ(run(first, question), run(fresh_first, question));
      EXPECT_EQ(run(second, question), run(fresh_second, question));
    }
  }
  // Literal values guard against the long-lived and the new clients being wrong in the same way.
  EXPECT_EQ(run(first, {"--modversion", "tool"}).out, "1.0\n");
  EXPECT_EQ(run(second, {"--modversion", "tool"}).out, "2.0\n");
  EXPECT_EQ(run(first, {"--define-variable=prefix=/opt/x", "--libs", "tool"}).out, "-L/opt/x/lib -ltool \n");
}

TEST(LibraryTest, CppWrapper) {
  lodex::Client client(examples_environment());
  const lodex::Answer version = client.version("zlib");
  EXPECT_EQ(version.status(), 0);
  EXPECT_EQ(version.out(), "1.2.13\n");
  ASSERT_EQ(version.items().size(), 1u);
  EXPECT_EQ(version.items()[0].text, "1.2.13");
  EXPECT_EQ(version.items()[0].name, "zlib");
  const lodex::Answer flags = client.flags("libpng", LODEX_FLAGS_LIBS);
  std::string joined;
  for (lodex::Answer::Item flag : flags.items()) joined.append(flag.text).append(" ");
  EXPECT_EQ(joined + "\n", flags.out());
  // A package that is not found is reported through the status and does not throw. The wrapper
  // throws for a refused argument, as the next block shows.
  EXPECT_EQ(client.run({"lodex", "--exists", "nosuch"}).status(), 1);
  try {
    client.define_variable("lx_top_builddir", "x");
    // Reached only if define_variable returned normally.
    ADD_FAILURE() << "a built-in name was defined";
  } catch (const std::invalid_argument& error) {
    // The message is the lodex_strerror text for an invalid argument with the library's name in
    // front.
    EXPECT_STREQ(error.what(), "lodex: invalid argument");
  }
  client.set_search_path("/nonexistent");
  EXPECT_EQ(client.exists("zlib").status(), 1);
}

// ---------------------------------------------------------------------------
// One client, files changing between its runs.
// ---------------------------------------------------------------------------

// Counts the package files runs open.
class CountingIo : public lodex::impl::Io {
 public:
  int open(const char* path, int flags, mode_t mode) const override {
    const size_t length = strlen(path);
    // The length is checked first so that the suffix pointer cannot start before the path. A
    // profile such as board.lxtarget does not end in .lx and is not counted. The path is noted
    // before the open, so a failed attempt counts as well.
    if (length > 3 && strcmp(path + length - 3, ".lx") == 0) opened.push_back(path);
    return Io::open(path, flags, mode);
  }
  // Mutable because open is const in the base class and still has to record the path.
  mutable std::vector<std::string> opened;
};

class ChangesTest : public ::testing::Test {
 protected:
  // Package a requires b from the same directory, while c lies in the second one, so tests can
  // hide it by adding a file to the first.
  ChangesTest() {
    write("lib/a.lx", "Requires: b\nCflags: -DA", "1.0");
    write("lib/b.lx", "Cflags: -DB", "1.0");
    write("share/c.lx", "Cflags: -DC", "1.0");
  }
  // A package file, with its times an hour back so that its stamp can be
  // trusted at once.
  void write(const std::string& relative, const std::string& extra, const std::string& version) {
    const std::string path = dir.write(relative, "Name: n\nVersion: " + version + "\nDescription: d\n" + extra + "\n");
    age(path);
  }
  void age(const std::string& path) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    // The first change is dated 3599 seconds back, the second 3598 and so on, so an edit gets a
    // later time even when the size stays the same. This keeps times in the past for fewer than
    // 3600 changes.
    times[0].tv_sec -= 3600 - ++ticks;  // a different time at every change
    times[1] = times[0];
    // Sets the times of the name itself, not of a link's target. A failed assertion leaves only
    // this function, and the test goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  // Built at the first call, so keep_recent_rule has to be set before any question is asked; later
  // changes to it have no effect.
  lodex_client* client() {
    if (!client_) {
      client_ = std::make_unique<ClientOf>(std::vector<std::string>{
          "LODEX_PATH=" + dir.path() + "/lib:" + dir.path() + "/share", "LODEX_LIBDIR="});
      lodex::impl::Client& impl = lodex::impl::client_of(*client_);
      impl.io = &io;
      // The files' times are set apart by hand, so stamps tell every
      // change; a stamp is trusted however recent.
      if (!keep_recent_rule) impl.cache.recent_ns = 0;
    }
    return *client_;
  }
  // The answer of this client, which must be a fresh program run's.
  std::string answer(const std::vector<std::string>& question) {
    const Answer mine = run(client(), question);
    // The new client uses the ordinary Io, so its opens do not enter the count in io. It has kept
    // nothing from earlier questions, which makes it the measure for what the long-lived client
    // says.
    ClientOf fresh({"LODEX_PATH=" + dir.path() + "/lib:" + dir.path() + "/share", "LODEX_LIBDIR="});
    EXPECT_EQ(mine, run(fresh, question));
    return mine.out + mine.err;
  }

  TempDir dir;
  // Declared ahead of client_, so it is destroyed after the client that points to it.
  CountingIo io;
  int ticks = 0;
  bool keep_recent_rule = false;
  std::unique_ptr<ClientOf> client_;
};

TEST_F(ChangesTest, UnchangedFilesAreNotReadAgain) {
  EXPECT_EQ(answer({"--cflags", "a"}), "-DA -DB \n");
  // One open for a and one for b, which a requires.
  EXPECT_EQ(io.opened.size(), 2u);
  io.opened.clear();
  EXPECT_EQ(answer({"--cflags", "a"}), "-DA -DB \n");
  EXPECT_EQ(answer({"--cflags", "b", "a"}), "-DA -DB \n");
  // The streamed element is evaluated only when the check fails, and then the list has at least
  // one entry.
  EXPECT_TRUE(io.opened.empty()) << io.opened[0];
  // Other switches: the records of another store.
  EXPECT_EQ(answer({"--modversion", "a"}), "1.0\n");
  // The version of a can be told without b, so a single file is opened.
  EXPECT_EQ(io.opened.size(), 1u);
}

TEST_F(ChangesTest, EditsAdditionsRemovalsAndLinksAreSeen) {
  EXPECT_EQ(answer({"--cflags", "a"}), "-DA -DB \n");
  EXPECT_EQ(answer({"--modversion", "c"}), "1.0\n");

  write("lib/b.lx", "Cflags: -DB2", "1.0");  // edited in place
  EXPECT_EQ(answer({"--cflags", "a"}), "-DA -DB2 \n");
  // Cleared after the edit has been read, so that the next question proves the new contents are
  // kept in their turn.
  io.opened.clear();
  EXPECT_EQ(answer({"--cflags", "a"}), "-DA -DB2 \n");
  EXPECT_TRUE(io.opened.empty());

  write("lib/c.lx", "Cflags: -DNEWC", "2.0");  // added, hiding share/c.lx
  EXPECT_EQ(answer({"--modversion", "c"}), "2.0\n");
  // The uninstalled variant is preferred although b.lx has not changed, so checking the stamp of
  // the file already read would not be enough.
  write("lib/b-uninstalled.lx", "Cflags: -DBU", "1.0");  // an uninstalled variant appears
  EXPECT_EQ(answer({"--cflags", "a"}), "-DA -DBU \n");

  // With the hiding file gone, the older one in share must be found again.
  ASSERT_EQ(unlink((dir.path() + "/lib/c.lx").c_str()), 0);  // removed
  EXPECT_EQ(answer({"--modversion", "c"}), "1.0\n");
  ASSERT_EQ(unlink((dir.path() + "/share/c.lx").c_str()), 0);
  EXPECT_NE(run(client(), {"--modversion", "c"}).status, 0);

  // A search-path entry that is a link: its target replaced by a rename,
  // then the link pointed elsewhere.
  write("elsewhere/one.lx", "Cflags: -DONE", "1.0");
  write("elsewhere/two.lx", "Cflags: -DTWO", "1.0");
  ASSERT_EQ(symlink((dir.path() + "/elsewhere/one.lx").c_str(), (dir.path() + "/lib/c.lx").c_str()), 0);
  EXPECT_EQ(answer({"--cflags", "c"}), "-DONE \n");
  write("elsewhere/next.lx", "Cflags: -DONE-NEXT", "1.0");
  // Neither the link nor its directory changes with this rename; only the file behind the link is
  // another one.
  ASSERT_EQ(rename((dir.path() + "/elsewhere/next.lx").c_str(), (dir.path() + "/elsewhere/one.lx").c_str()), 0);
  EXPECT_EQ(answer({"--cflags", "c"}), "-DONE-NEXT \n");
  // symlink fails on a name that exists, so the old link has to go first.
  ASSERT_EQ(unlink((dir.path() + "/lib/c.lx").c_str()), 0);
  ASSERT_EQ(symlink((dir.path() + "/elsewhere/two.lx").c_str(), (dir.path() + "/lib/c.lx").c_str()), 0);
  EXPECT_EQ(answer({"--cflags", "c"}), "-DTWO \n");

  // A dangling link that comes to life, in a directory that stays as it is.
  ASSERT_EQ(symlink((dir.path() + "/elsewhere/later.lx").c_str(), (dir.path() + "/lib/late.lx").c_str()), 0);
  write("share/late.lx", "Cflags: -DSHARE", "1.0");
  EXPECT_EQ(answer({"--cflags", "late"}), "-DSHARE \n");
  write("elsewhere/later.lx", "Cflags: -DLINKED", "1.0");
  EXPECT_EQ(answer({"--cflags", "late"}), "-DLINKED \n");
}

TEST_F(ChangesTest, FilesChangedJustNowAreReadAgain) {
  // A file changed within the clock's coarseness of being read could change
  // again unseen, so it is read every time.
  keep_recent_rule = true;
  // Uses dir.write directly because the fixture's write would set the time an hour back and take
  // the file out of the recent range.
  dir.write("lib/fresh.lx", "Name: n\nVersion: 1\nDescription: d\nCflags: -DX\n");
  EXPECT_EQ(answer({"--cflags", "fresh"}), "-DX \n");
  dir.write("lib/fresh.lx", "Name: n\nVersion: 1\nDescription: d\nCflags: -DY\n");  // same size
  EXPECT_EQ(answer({"--cflags", "fresh"}), "-DY \n");
  io.opened.clear();
  answer({"--cflags", "fresh"});
  // Nothing changed since the last question, yet the file is opened again because its time is
  // still too close to the moment it was read.
  EXPECT_EQ(io.opened.size(), 1u);
}

TEST_F(ChangesTest, ListingSeesNewFiles) {
  const std::string before = answer({"--list-all"});
  write("share/d.lx", "", "1.0");
  const std::string after = answer({"--list-all"});
  EXPECT_NE(before, after);
  // The newline in front ties the match to the start of a line, so a "d " inside another package's
  // name or description does not count.
  EXPECT_NE(after.find("\nd "), std::string::npos);
}

}  // namespace
