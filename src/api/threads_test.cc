// Threads, each with a client of its own, asking a mix of questions of the
// examples and of generated trees at once: every answer must be the one a
// single thread gets. Built with ThreadSanitizer in CI.
#include <gtest/gtest.h>
#include <lodex/lodex.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "api/client_access.h"
#include "test_support/api_answer.h"
#include "test_support/temp_dir.h"

namespace {

const std::string kExamples = LODEX_EXAMPLES_DIR;

Answer take(int status, lodex_output* output) { return take_answer(status, output); }

// One question: an argument vector, or (when modules is set) a flags query.
struct Question {
  Question(std::vector<std::string> argv_) : argv(std::move(argv_)) {}
  Question(std::string modules_, int kinds_, int options_)
      : modules(std::move(modules_)), kinds(kinds_), options(options_) {}

  std::vector<std::string> argv;
  std::string modules;
  int kinds = 0;
  int options = 0;

  Answer ask(lodex_client* client) const {
    lodex_output* output = nullptr;
    int status;
    if (!modules.empty()) {
      status = lodex_query_flags(client, modules.c_str(), kinds, options, &output);
    } else {
      std::vector<const char*> args = {"lodex"};
      for (const std::string& arg : argv) args.push_back(arg.c_str());
      status = lodex_run(client, static_cast<int>(args.size()), args.data(), &output);
    }
    return take(status, output);
  }
};

// Trees written once: a chain, a lattice with private requirements, and
// packages with many versioned requirements and conflicts.
void write_trees(const TempDir& dir) {
  auto package = [&](const std::string& path, const std::string& name, const std::string& version,
                     const std::string& extra) {
    dir.write(path, "prefix=/opt/" + name + "\nName: " + name + "\nVersion: " + version +
                        "\nDescription: " + name + " for threads\nLibs: -L${prefix}/lib -l" + name +
                        "\nCflags: -I${prefix}/include\n" + extra);
  };
  for (int i = 0; i < 300; ++i)
    package("chain/c" + std::to_string(i) + ".lx", "c" + std::to_string(i), "1." + std::to_string(i),
            i + 1 < 300 ? "Requires: c" + std::to_string(i + 1) + " >= 1.0\n" : "");
  for (int layer = 0; layer < 30; ++layer)
    for (const char* side : {"a", "b"}) {
      const std::string next = "l" + std::to_string(layer + 1);
      package("lattice/l" + std::to_string(layer) + side + ".lx", "l" + std::to_string(layer) + side, "2.0",
              layer + 1 < 30 ? "Requires.private: " + next + "a, " + next + "b\nLibs.private: -lm\n" : "");
    }
  std::mt19937 random(11);
  for (int i = 0; i < 60; ++i) {
    std::string requires;
    for (int k = 0; i > 0 && k < 8; ++k) {
      const int j = std::uniform_int_distribution<int>(0, i - 1)(random);
      requires += (requires.empty() ? "" : ", ") + std::string("d") + std::to_string(j) + " >= 1";
    }
    package("dense/d" + std::to_string(i) + ".lx", "d" + std::to_string(i), "1." + std::to_string(i % 7),
            (requires.empty() ? "" : "Requires: " + requires + "\n") + (i % 9 == 5 ? "Conflicts: d0 < 1\n" : ""));
  }
}

class ThreadsTest : public ::testing::Test {
 protected:
  ThreadsTest() {
    write_trees(dir);
    const std::string path = kExamples + "/lib/lodex:" + kExamples + "/share/lodex:" + dir.path() + "/chain:" +
                             dir.path() + "/lattice:" + dir.path() + "/dense";
    environment = {"LODEX_PATH=" + path, "LODEX_LIBDIR="};
    lodex_client* client = make_client();
    for (const Question& question : questions) expected.push_back(question.ask(client));
    lodex_client_free(client);
  }

  lodex_client* make_client() const {
    std::vector<const char*> entries;
    for (const std::string& entry : environment) entries.push_back(entry.c_str());
    entries.push_back(nullptr);
    lodex_client* client = lodex_client_new_from(entries.data());
    // The trees were written just now and stay as they are.
    lodex::impl::client_of(client).cache.recent_ns = 0;
    return client;
  }

  // Asks every question once, in an order of its own; returns what was
  // answered wrong.
  std::string ask_all(lodex_client* client, std::mt19937& random) const {
    for (size_t k = 0; k < questions.size(); ++k) {
      const size_t i = (k + std::uniform_int_distribution<size_t>(0, questions.size())(random)) % questions.size();
      if (!(questions[i].ask(client) == expected[i])) return "question " + std::to_string(i);
    }
    return "";
  }

  TempDir dir;
  std::vector<std::string> environment;
  using Args = std::vector<std::string>;
  const std::vector<Question> questions = {
      Args{"--cflags", "libimage"},
      Args{"--libs", "--static", "libimage", "libwidget"},
      Args{"--exists", "libpng >= 1.6"},
      Args{"--modversion", "c0", "d59"},
      Args{"--static", "--libs", "l0a"},
      Args{"--cflags", "c0"},
      Args{"--print-requires", "--print-requires-private", "d40"},
      Args{"--list-all"},
      Args{"--print-errors", "--exists", "d58 >= 5"},
      Args{"--variable=prefix", "d10", "c3"},
      Args{"--define-variable=prefix=/elsewhere", "--libs", "d30"},
      Args{"--print-variables", "xproto"},
      {"d59 c10", LODEX_FLAGS_CFLAGS | LODEX_FLAGS_LIBS, LODEX_OPTION_STATIC},
      {"l5b", LODEX_FLAGS_LIBS, 0},
      Args{"--uninstalled", "libwidget"},
      Args{"--libs", "nosuch"},
  };
  std::vector<Answer> expected;
};

TEST_F(ThreadsTest, ClientsOnSixteenThreadsAnswerAsOne) {
  constexpr int kThreads = 16;
  constexpr int kRounds = 12;
  std::vector<std::string> reports(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      lodex_client* client = make_client();
      std::mt19937 random(static_cast<unsigned>(t));
      for (int round = 0; round < kRounds && reports[t].empty(); ++round) reports[t] = ask_all(client, random);
      lodex_client_free(client);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(reports[t].empty()) << "thread " << t << ": " << reports[t];
}

// Threads that ask a little and end, one after another, while others go on
// asking all the while: what a thread leaves behind when it ends (GLib's
// per-thread memory among it) must not disturb the ones still running.
TEST_F(ThreadsTest, ThreadsEndingWhileOthersAsk) {
  constexpr int kSteady = 4;
  constexpr int kShortLived = 48;
  std::atomic<bool> done{false};
  std::vector<std::string> reports(kSteady + kShortLived);
  std::vector<std::thread> steady;
  for (int t = 0; t < kSteady; ++t) {
    steady.emplace_back([&, t] {
      lodex_client* client = make_client();
      std::mt19937 random(static_cast<unsigned>(t));
      while (!done && reports[t].empty()) reports[t] = ask_all(client, random);
      lodex_client_free(client);
    });
  }
  for (int t = kSteady; t < kSteady + kShortLived; t += 4) {
    std::vector<std::thread> batch;
    for (int k = t; k < t + 4; ++k) {
      batch.emplace_back([&, k] {
        lodex_client* client = make_client();
        std::mt19937 random(static_cast<unsigned>(k));
        reports[k] = ask_all(client, random);
        lodex_client_free(client);
      });
    }
    for (std::thread& thread : batch) thread.join();
  }
  done = true;
  for (std::thread& thread : steady) thread.join();
  for (size_t t = 0; t < reports.size(); ++t) EXPECT_TRUE(reports[t].empty()) << "thread " << t << ": " << reports[t];
}

// Many short runs, each on a client of a thread that ends after a few of
// them while other threads go on: a thread that ends hands the GLib slices
// of its runs (the option parser's among them) to the threads after it. With GLib's
// slice allocator (older than 2.76) ThreadSanitizer reports that hand-over
// as a race, which scripts/test.sh checks happens without a setting, so
// that the runs with the suppressions file and with G_SLICE=always-malloc
// prove that each hides it.
TEST_F(ThreadsTest, ManyShortRunsOnThreadsThatEnd) {
  constexpr int kWorkers = 8;
  constexpr int kTurns = 25;
  constexpr size_t kAsked = 5;
  std::vector<std::string> reports(kWorkers);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int turn = 0; turn < kTurns && reports[w].empty(); ++turn) {
        std::thread short_lived([&, w, turn] {
          lodex_client* client = make_client();
          for (size_t k = 0; k < kAsked && reports[w].empty(); ++k) {
            const size_t i = (static_cast<size_t>(w * kTurns + turn) * kAsked + k) % questions.size();
            if (!(questions[i].ask(client) == expected[i])) reports[w] = "question " + std::to_string(i);
          }
          lodex_client_free(client);
        });
        short_lived.join();
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int w = 0; w < kWorkers; ++w) EXPECT_TRUE(reports[w].empty()) << "worker " << w << ": " << reports[w];
}

}  // namespace
