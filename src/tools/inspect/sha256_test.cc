#include "tools/inspect/sha256.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "test_support/temp_dir.h"
#include "tools/inspect/sha1.h"

namespace lodex::inspect {
namespace {

// The test vectors of FIPS 180-4's examples and NIST's, and lengths around
// the block and padding boundaries (55, 56, 64 bytes) against the digest of
// the same bytes given one at a time.
TEST(Sha256Test, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256_hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Padding needs 9 bytes, a 0x80 and the 8-byte length: 55 + 9 = 64 just fits one block, while 56
  // spills into a second.
  for (size_t length : {55, 56, 63, 64, 65, 127, 128}) {
    const std::string text(length, 'x');
    Sha256 bytewise;
    for (char c : text) bytewise.update(&c, 1);
    EXPECT_EQ(bytewise.finish_hex(), sha256_hex(text)) << length;
  }
}

TEST(Sha1Test, KnownDigests) {
  EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha1_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(sha1_hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  // For these lengths sha1_hex() hands over the text in one call, whereas the loop puts each byte
  // through buffer_.
  for (size_t length : {55, 56, 63, 64, 65}) {
    const std::string text(length, 'x');
    Sha1 bytewise;
    for (char c : text) bytewise.update(&c, 1);
    EXPECT_EQ(bytewise.finish_hex(), sha1_hex(text)) << length;
  }
}

TEST(Sha256Test, FilesAndWhatIsNoFile) {
  TempDir dir;
  std::string hex, sha1;
  // The file holds "abc", so the digests of the tests above apply.
  ASSERT_TRUE(sha256_of_file(dir.write("f", "abc"), hex, &sha1));
  EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha1, "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_FALSE(sha256_of_file(dir.path(), hex));
  // errno is read straight after the call, before anything else can change it.
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(sha256_of_file(dir.path() + "/none", hex));
  EXPECT_EQ(errno, ENOENT);
}

// The system's calls, but the read of that number fails with the error
// given; counts what is opened and closed.
class FailingRead : public lodex::impl::Io {
 public:
  FailingRead(int n, int error) : n_(n), error_(error) {}
  int open(const char* path, int flags, mode_t mode) const override {
    const int fd = Io::open(path, flags, mode);
    if (fd >= 0) opened++;
    return fd;
  }
  ssize_t read(int fd, void* buffer, size_t size) const override {
    if (++reads_ == n_) {
      errno = error_;
      return -1;
    }
    return Io::read(fd, buffer, size);
  }
  int close(int fd) const override {
    closed++;
    return Io::close(fd);
  }
  mutable int opened = 0;
  mutable int closed = 0;

 private:
  int n_;
  int error_;
  mutable int reads_ = 0;
};

// A library file read through the Io: an interrupted read is tried again,
// a failed one (at its start or after a first part) gives no digest and
// says why; the file is closed in every case.
TEST(Sha256Test, FileReadsThatFail) {
  TempDir dir;
  const std::string path = dir.write("lib.a", std::string(200000, 'x'));
  const std::string expected = sha256_hex(std::string(200000, 'x'));
  struct Case {
    int n;
    int error;
    bool hashed;
  };
  for (const Case& c : {Case{1, EINTR, true}, Case{2, EINTR, true}, Case{1, EIO, false}, Case{2, EIO, false}}) {
    SCOPED_TRACE(std::to_string(c.n) + " " + strerror(c.error));
    const FailingRead io(c.n, c.error);
    std::string hex;
    errno = 0;
    EXPECT_EQ(sha256_of_file(path, hex, nullptr, io), c.hashed);
    if (c.hashed)
      EXPECT_EQ(hex, expected);
    else
      EXPECT_EQ(errno, c.error);
    EXPECT_EQ(io.opened, 1);
    EXPECT_EQ(io.closed, 1);
  }
}

}  // namespace
}  // namespace lodex::inspect
