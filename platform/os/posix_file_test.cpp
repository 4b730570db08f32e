#include "platform/os/posix_file.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace platform {
namespace {

class PosixFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("krvfile" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(PosixFileTest, CreationModesAndRenamesNeverReplaceByAccident) {
  PosixFile f;
  EXPECT_EQ(f.Open(Path("a"), FileAccess::ReadWrite, FileCreation::OpenExisting), ENOENT);
  ASSERT_EQ(f.Open(Path("a"), FileAccess::ReadWrite, FileCreation::CreateNew), 0);
  ASSERT_EQ(f.WriteAt("abc", 3, 0), 3);
  PosixFile g;
  EXPECT_EQ(g.Open(Path("a"), FileAccess::ReadWrite, FileCreation::CreateNew), EEXIST);
  EXPECT_EQ(g.Open(dir_.string(), FileAccess::Read, FileCreation::OpenExisting), EISDIR);

  ASSERT_EQ(g.Open(Path("b"), FileAccess::ReadWrite, FileCreation::CreateNew), 0);
  EXPECT_EQ(RenameFile(Path("b"), Path("a"), false), EEXIST);
  int64_t size = -1;
  ASSERT_EQ(f.Size(size), 0);
  EXPECT_EQ(size, 3) << "the refused rename left the file as it was";
  EXPECT_EQ(RenameFile(Path("b"), Path("a"), true), 0);
  EXPECT_EQ(SyncDirectoryOf(Path("a")), 0);
  bool exists = true;
  ASSERT_EQ(PathExists(Path("b"), exists), 0);
  EXPECT_FALSE(exists);
}

TEST_F(PosixFileTest, AReopenedDescriptionIsTheSameFileEvenAfterItsNameWasReplaced) {
  PosixFile f;
  ASSERT_EQ(f.Open(Path("db"), FileAccess::ReadWrite, FileCreation::CreateNew), 0);
  ASSERT_EQ(f.WriteAt("old", 3, 0), 3);
  PosixFile replacement;
  ASSERT_EQ(replacement.Open(Path("new"), FileAccess::ReadWrite, FileCreation::CreateNew), 0);
  ASSERT_EQ(RenameFile(Path("new"), Path("db"), true), 0);

  PosixFile again;
  ASSERT_EQ(again.Reopen(f, FileAccess::Read), 0);
  FileIdentity a, b, byName;
  ASSERT_EQ(f.Identity(a), 0);
  ASSERT_EQ(again.Identity(b), 0);
  ASSERT_EQ(IdentityOfPath(Path("db"), byName), 0);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == byName);
  char text[4] = {};
  EXPECT_EQ(again.ReadAt(text, 3, 0), 3);
  EXPECT_STREQ(text, "old");
  EXPECT_EQ(again.ReadAt(text, 3, 3), 0) << "the end of the file reads nothing";
}

// Writability is judged for the effective user, the one open(2) checks: a process running
// with another effective user than its real one must not be told it may write.
TEST_F(PosixFileTest, WritabilityIsJudgedForTheEffectiveUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to take another effective user";
  PosixFile f;
  ASSERT_EQ(f.Open(Path("owned"), FileAccess::ReadWrite, FileCreation::CreateNew), 0);
  ASSERT_EQ(::chmod(Path("owned").c_str(), 0644), 0);
  bool writable = false;
  ASSERT_EQ(PathWritable(Path("owned"), writable), 0);
  EXPECT_TRUE(writable);

  const passwd* nobody = ::getpwnam("nobody");
  const uid_t user = nobody != nullptr ? nobody->pw_uid : 65534;
  ASSERT_EQ(::setresuid(static_cast<uid_t>(-1), user, 0), 0);
  const int result = PathWritable(Path("owned"), writable);
  if (::setresuid(static_cast<uid_t>(-1), 0, static_cast<uid_t>(-1)) != 0) std::abort();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(writable) << "the real user may write, the effective one may not";
}

}  // namespace
}  // namespace platform
