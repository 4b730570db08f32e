/*
 * Checks that the stream moves to a file just past kMemoryLimit and that the file is unlinked, has
 * mode 0600, sits in $TMPDIR and closes with the stream. Also checks that disallowed temporary
 * files keep everything in memory, that SetSize also moves, and that a failed move raises 10104
 * and keeps the data. The fixture gives each test a fresh $TMPDIR so that leftovers show.
 */
#include "engine/stream/temporary_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/common/exception.h"

namespace korvel {
namespace {

// Points $TMPDIR at a fresh folder, so that the test can see what is left in it.
class TemporaryStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) oldTmpDir_ = old;
    hadTmpDir_ = old != nullptr;
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
    // null-terminated buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "korvel-temporary-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name.data();
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }
  // Restores or removes $TMPDIR as SetUp found it, and deletes the folder with anything left in
  // it.
  void TearDown() override {
    if (hadTmpDir_) ::setenv("TMPDIR", oldTmpDir_.c_str(), 1);
    else ::unsetenv("TMPDIR");
    std::filesystem::remove_all(dir_);
  }
  bool FolderEmpty() const { return std::filesystem::is_empty(dir_); }

  std::string dir_;
  std::string oldTmpDir_;
  bool hadTmpDir_ = false;
};

// Bytes vary with the index so that a misplaced byte shows up: index 9 gives 9 * 31 + 7 = 286,
// stored as 30.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
  return b;
}

// Reads the /proc link of a descriptor to get its path; readlink adds no terminator, so the string
// takes exactly n bytes, and a failure gives an empty string.
std::string LinkTarget(int fd) {
  char target[4096];
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

TEST_F(TemporaryStreamTest, MovesToAnUnlinkedFilePastOneMegabyte) {
  const int64_t limit = TKRVTemporaryStream::kMemoryLimit;
  std::vector<uint8_t> data = Pattern(static_cast<size_t>(limit) + 10);
  int fd;
  {
    TKRVTemporaryStream s;
    ASSERT_EQ(s.Write(data.data(), limit), limit);
    EXPECT_TRUE(s.InMemory());  // exactly the limit stays in memory
    s.Seek(100, TKRVSeekOrigin::Beginning);
    uint8_t b;
    ASSERT_EQ(s.Read(&b, 1), 1);
    s.Seek(limit, TKRVSeekOrigin::Beginning);
    // This write ends at limit + 10, past both the limit and the current size, so the content is
    // copied to a file and the position kept.
    ASSERT_EQ(s.Write(data.data() + limit, 10), 10);  // one byte past the limit is enough
    ASSERT_FALSE(s.InMemory());
    EXPECT_EQ(s.Position(), limit + 10);
    EXPECT_EQ(s.Size(), limit + 10);

    fd = s.FileDescriptor();
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u);  // removed at once: nothing stays after a crash
    std::string target = LinkTarget(fd);
    EXPECT_EQ(target.rfind(dir_ + "/KRV", 0), 0u) << target;
    // The /proc link of an open file whose name is already removed is marked (deleted), and the
    // folder holds no entry.
    EXPECT_NE(target.find("(deleted)"), std::string::npos) << target;
    EXPECT_TRUE(FolderEmpty());

    std::vector<uint8_t> back(data.size());
    s.SetPosition(0);
    ASSERT_EQ(s.Read(back.data(), static_cast<int64_t>(back.size())), static_cast<int64_t>(back.size()));
    EXPECT_EQ(back, data);
  }
  // Closed with the stream.
  errno = 0;
  // Once the stream is destroyed its descriptor is closed, so fcntl fails with EBADF.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(FolderEmpty());
}

TEST_F(TemporaryStreamTest, StaysInMemoryWithoutTemporaryFiles) {
  TKRVTemporaryStream s(false);
  std::vector<uint8_t> data = Pattern(static_cast<size_t>(TKRVTemporaryStream::kMemoryLimit) * 2);
  ASSERT_EQ(s.Write(data.data(), static_cast<int64_t>(data.size())), static_cast<int64_t>(data.size()));
  EXPECT_TRUE(s.InMemory());
  EXPECT_EQ(s.FileDescriptor(), -1);
  s.SetSize(TKRVTemporaryStream::kMemoryLimit * 3);
  EXPECT_TRUE(s.InMemory());
  EXPECT_TRUE(FolderEmpty());
}

TEST_F(TemporaryStreamTest, GrowingPastTheLimitAlsoMovesToAFile) {
  TKRVTemporaryStream s;
  s.Write("abc", 3);
  s.SetSize(TKRVTemporaryStream::kMemoryLimit + 1);
  ASSERT_FALSE(s.InMemory());
  EXPECT_EQ(s.Size(), TKRVTemporaryStream::kMemoryLimit + 1);
  char buf[4] = {1, 1, 1, 1};
  s.SetPosition(0);
  ASSERT_EQ(s.Read(buf, 4), 4);
  // The bytes added by SetSize read back as zero after the three written ones.
  EXPECT_EQ(std::memcmp(buf, "abc\0", 4), 0);
}

TEST_F(TemporaryStreamTest, AFolderThatCannotTakeTheFileRaises10104) {
  ::setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
  TKRVTemporaryStream s;
  std::vector<uint8_t> data = Pattern(static_cast<size_t>(TKRVTemporaryStream::kMemoryLimit) + 1);
  ASSERT_EQ(s.Write(data.data(), 10), 10);
  try {
    // This write would end at limit + 1 bytes, so the stream tries to move, and the missing folder
    // makes creating the file fail.
    s.Write(data.data() + 10, static_cast<int64_t>(data.size()) - 10);
    FAIL();
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.NativeError(), 10104);
    EXPECT_NE(e.Message().find(dir_ + "/missing/KRV"), std::string::npos) << e.Message();
  }
  // Nothing was lost: the stream is still in memory with what it held.
  EXPECT_TRUE(s.InMemory());
  EXPECT_EQ(s.Size(), 10);
}

}  // namespace
}  // namespace korvel
