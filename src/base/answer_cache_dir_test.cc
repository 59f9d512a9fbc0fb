#include "base/answer_cache_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "test_support/temp_dir.h"

namespace lodex::impl {
namespace {

TEST(AnswerCacheDirTest, UsesOnlyADirectoryOfItsOwnUserThatNobodyElseWrites) {
  TempDir temp;
  const std::string good = temp.mkdir("good");
  ASSERT_EQ(chmod(good.c_str(), 0700), 0);
  const std::string shared = temp.mkdir("shared");
  const std::string file = temp.write("file", "");
  ASSERT_EQ(symlink(good.c_str(), (temp.path() + "/link").c_str()), 0);
  struct Case {
    std::string path;
    mode_t mode;  // 0: as it is
    const char* refusal;
  } cases[] = {
      {good, 0, ""},
      {good + "/", 0, ""},
      {temp.path() + "/new", 0, ""},               // made, 0700
      {temp.path() + "/home/.cache/lodex", 0, ""},  // made with its parents, each 0700
      {file + "/lodex", 0, "it is not a directory"},
      {shared, 0770, "it is writable by users other than its owner"},
      {shared, 0702, "it is writable by users other than its owner"},
      {temp.path() + "/link", 0, "it is a symbolic link"},
      {temp.path() + "/link/", 0, "it is a symbolic link"},
      {file, 0, "it is not a directory"},
  };
  for (const Case& c : cases) {
    if (c.mode) {
      ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
    }
    const CacheDir dir = CacheDir::open(c.path.c_str());
    EXPECT_EQ(dir.refusal(), c.refusal) << c.path;
    EXPECT_EQ(dir.usable(), *c.refusal == '\0') << c.path;
  }
  // lodex-inspect makes none.
  EXPECT_EQ(CacheDir::open((temp.path() + "/not/made").c_str(), false).refusal(),
            "it cannot be opened: No such file or directory");
  EXPECT_NE(access((temp.path() + "/not").c_str(), F_OK), 0);
  for (const char* made_dir : {"/new", "/home", "/home/.cache", "/home/.cache/lodex"}) {
    struct stat made;
    ASSERT_EQ(stat((temp.path() + made_dir).c_str(), &made), 0) << made_dir;
    EXPECT_EQ(made.st_mode & 0777, 0700u) << made_dir;
  }
  if (geteuid() == 0) {
    // Not even root uses a directory another user owns.
    const std::string other = temp.mkdir("other");
    ASSERT_EQ(chmod(other.c_str(), 0700), 0);
    ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
    EXPECT_EQ(CacheDir::open(other.c_str()).refusal(), "it belongs to another user");
  }
}

TEST(AnswerCacheDirTest, WritesWholeRecordsOnlyOverRecords) {
  TempDir temp;
  const CacheDir dir = CacheDir::open(temp.mkdir("cache").c_str());
  ASSERT_TRUE(dir.usable());
  const std::string a = record_name("a");
  ASSERT_TRUE(dir.write(a, "first", kDefaultCacheMaxBytes));
  ASSERT_TRUE(dir.write(a, "second", kDefaultCacheMaxBytes));
  EXPECT_EQ(temp.read("cache/" + a), "second");
  struct stat info;
  ASSERT_EQ(stat((dir.path() + "/" + a).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A link, a directory and a FIFO in a record's place stay; nothing is
  // written through the link, and no unfinished file is left.
  const std::string victim = temp.write("victim", "kept");
  ASSERT_EQ(symlink(victim.c_str(), (dir.path() + "/link.lxr").c_str()), 0);
  ASSERT_EQ(mkdir((dir.path() + "/dir.lxr").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir.path() + "/fifo.lxr").c_str(), 0600), 0);
  for (const char* name : {"link.lxr", "dir.lxr", "fifo.lxr"}) {
    EXPECT_FALSE(dir.write(name, "new", kDefaultCacheMaxBytes)) << name;
  }
  ASSERT_EQ(lstat((dir.path() + "/link.lxr").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(lstat((dir.path() + "/fifo.lxr").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(temp.read("victim"), "kept");
  EXPECT_EQ(dir.stats().records, 1u);  // a's; what is no regular file is no record
}

// The records' bytes stay under the limit, the newest kept.
TEST(AnswerCacheDirTest, RemovesTheOldestRecordsPastTheLimit) {
  TempDir temp;
  const CacheDir dir = CacheDir::open(temp.mkdir("cache").c_str());
  const std::string record(1000, 'r');
  for (int i = 0; i < 60; ++i) {
    const std::string name = record_name("r" + std::to_string(i));
    ASSERT_TRUE(dir.write(name, record, 20000));
    // Distinct times, oldest first, whatever the clock's tick.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000 + i, 0}};
    ASSERT_EQ(utimensat(dir.fd(), name.c_str(), times, 0), 0);
    EXPECT_LE(dir.stats().bytes, 20000u) << i;
  }
  EXPECT_EQ(temp.read("cache/" + record_name("r59")), record);
  EXPECT_EQ(faccessat(dir.fd(), record_name("r0").c_str(), F_OK, AT_SYMLINK_NOFOLLOW), -1);
  EXPECT_GE(dir.stats().records, 10u);

  EXPECT_TRUE(dir.clear());
  EXPECT_EQ(dir.stats().records, 0u);
  // The running total starts afresh.
  ASSERT_TRUE(dir.write(record_name("after"), record, 20000));
  EXPECT_EQ(dir.stats().bytes, 1000u);
}

// A directory named by mistake (a home, a shared cache directory) keeps the
// files of other programs, by whatever names: only what lodex writes is
// counted, removed by the limit or clear, or written over.
TEST(AnswerCacheDirTest, LeavesOtherFilesAlone) {
  TempDir temp;
  const CacheDir dir = CacheDir::open(temp.mkdir("cache").c_str());
  ASSERT_TRUE(dir.usable());
  const std::string notes = "a ledger of someone's own, longer than eight bytes\n";
  const std::string other(1000, 'o');
  const char* const others[] = {"notes.lxr", ".tmp-download", ".tmp-0123456789ABCDEF",
                                "0123456789abcdef0123456789abcdeg.lxr", "0123456789abcdef0123456789abcdef.lxr~"};
  temp.write("cache/ledger", notes);
  for (const char* name : others) temp.write(std::string("cache/") + name, other);
  // Old enough to be taken for a run that died, were they unfinished records.
  struct timespec long_ago[2] = {{0, UTIME_OMIT}, {1000000, 0}};
  for (const char* name : others) ASSERT_EQ(utimensat(dir.fd(), name, long_ago, 0), 0) << name;

  const std::string record(1000, 'r');
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(dir.write(record_name("r" + std::to_string(i)), record, 8000));
  EXPECT_LE(dir.stats().bytes, 8000u);
  EXPECT_GE(dir.stats().records, 6u);  // the limit still holds, counted from the directory
  EXPECT_TRUE(dir.clear());
  EXPECT_EQ(dir.stats().records, 0u);

  EXPECT_EQ(temp.read("cache/ledger"), notes);
  for (const char* name : others) EXPECT_EQ(temp.read(std::string("cache/") + name), other) << name;
}

// Whatever holds the ledger's name, a link, a directory or a FIFO of
// someone's own, stays; each writer then counts the directory itself.
TEST(AnswerCacheDirTest, KeepsTheLimitWhenTheLedgerIsNoFileOfItsOwn) {
  TempDir temp;
  const std::string victim = temp.write("victim", "kept");
  const struct {
    const char* what;
    int (*make)(const std::string& path, const std::string& victim);
    mode_t type;
  } cases[] = {
      {"link", [](const std::string& path, const std::string& to) { return symlink(to.c_str(), path.c_str()); },
       S_IFLNK},
      {"directory", [](const std::string& path, const std::string&) { return mkdir(path.c_str(), 0700); }, S_IFDIR},
      {"fifo", [](const std::string& path, const std::string&) { return mkfifo(path.c_str(), 0600); }, S_IFIFO},
  };
  for (const auto& c : cases) {
    const CacheDir dir = CacheDir::open(temp.mkdir(std::string("cache-") + c.what).c_str());
    ASSERT_TRUE(dir.usable()) << c.what;
    ASSERT_EQ(c.make(dir.path() + "/ledger", victim), 0) << c.what;
    const std::string record(1000, 'r');
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(dir.write(record_name("r" + std::to_string(i)), record, 8000)) << c.what;
    EXPECT_LE(dir.stats().bytes, 8000u) << c.what;
    EXPECT_GE(dir.stats().records, 6u) << c.what;
    EXPECT_TRUE(dir.clear()) << c.what;
    struct stat info;
    ASSERT_EQ(lstat((dir.path() + "/ledger").c_str(), &info), 0) << c.what;
    EXPECT_EQ(info.st_mode & S_IFMT, c.type) << c.what;
  }
  EXPECT_EQ(temp.read("victim"), "kept");
}

// A directory its owner may not search cannot be listed: stats and clear
// say so instead of telling of an empty cache.
TEST(AnswerCacheDirTest, TellsOfADirectoryItCannotList) {
  if (geteuid() == 0) GTEST_SKIP() << "root may search any directory";
  TempDir temp;
  const CacheDir dir = CacheDir::open(temp.mkdir("cache").c_str());
  ASSERT_TRUE(dir.write(record_name("a"), "record", kDefaultCacheMaxBytes));
  ASSERT_EQ(chmod(dir.path().c_str(), 0600), 0);
  EXPECT_EQ(dir.stats().error, EACCES);
  EXPECT_FALSE(dir.clear());
  ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
  EXPECT_EQ(dir.stats().error, 0);
  EXPECT_EQ(dir.stats().records, 1u);  // clear could not remove it
}

TEST(AnswerCacheDirTest, ReadsTheLimit) {
  const struct {
    const char* value;
    uint64_t bytes;
  } cases[] = {
      {nullptr, kDefaultCacheMaxBytes}, {"", kDefaultCacheMaxBytes},  {"4096", 4096},
      {"64K", 65536},                   {"2M", 2u << 20},             {"1g", 1u << 30},
      {"12X", kDefaultCacheMaxBytes},   {"-1", kDefaultCacheMaxBytes}, {"99999999999999999999", kDefaultCacheMaxBytes},
      {"18446744073709551615", UINT64_MAX},  {"18446744073709551616", kDefaultCacheMaxBytes},
      {"18446744073709551610", UINT64_MAX - 5},
  };
  for (const auto& c : cases) EXPECT_EQ(cache_max_bytes(c.value), c.bytes) << (c.value ? c.value : "(unset)");
}

TEST(AnswerCacheDirTest, NamesRecordsByTheirKey) {
  EXPECT_EQ(record_name("a"), record_name("a"));
  EXPECT_NE(record_name("a"), record_name("b"));
  EXPECT_EQ(record_name(std::string("a\0b", 3)).size(), 36u);
}

}  // namespace
}  // namespace lodex::impl
