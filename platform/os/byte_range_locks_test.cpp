#include "platform/os/byte_range_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace platform {
namespace {

class LockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (std::filesystem::temp_directory_path() / ("krvlocks" + std::to_string(getpid()))).string();
    ASSERT_EQ(file_.Open(path_, FileAccess::ReadWrite, FileCreation::CreateAlways), 0);
  }
  void TearDown() override {
    file_.Close();
    RemoveFile(path_);
  }

  std::string path_;
  PosixFile file_;
};

// Another process holding a lock until it is told to go (by closing its pipe). It locks
// with the bare system call: a forked child carries a copy of this process's registry.
class LockingChild {
 public:
  LockingChild(const std::string& path, int64_t start, int64_t count, LockMode mode) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      char result = 'n';
      const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      struct flock fl = {};
      fl.l_type = mode == LockMode::Exclusive ? F_WRLCK : F_RDLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = start;
      fl.l_len = count;
      if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0) result = 'y';
      if (write(ready[1], &result, 1) != 1) _exit(2);
      char c;
      while (read(release[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    releaseFd_ = release[1];
    char c = 'n';
    locked_ = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
  }
  ~LockingChild() { Finish(); }
  bool Locked() const { return locked_; }
  // Ends the child; its locks go with it.
  void Finish() {
    if (releaseFd_ >= 0) close(releaseFd_);
    releaseFd_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int releaseFd_ = -1;
  bool locked_ = false;
};

TEST_F(LockFileTest, OwnersOfOneProcessFollowTheFileFormatsRules) {
  ByteRangeLockOwner a, b;
  ASSERT_EQ(a.Attach(file_), 0);
  ASSERT_EQ(b.Open(file_, true), 0);
  ASSERT_EQ(a.Lock(360, 1, LockMode::Exclusive), 0);

  struct Case {
    const char* name;
    ByteRangeLockOwner* owner;
    int64_t start, count;
    LockMode mode;
    int expected;
  };
  const Case cases[] = {
      {"the same owner again (the kernel alone would allow it)", &a, 360, 1, LockMode::Exclusive, EAGAIN},
      {"the same owner, a range that overlaps", &a, 355, 10, LockMode::Exclusive, EAGAIN},
      {"another owner of this process", &b, 360, 1, LockMode::Exclusive, EAGAIN},
      {"another owner, shared over an exclusive lock", &b, 360, 1, LockMode::Shared, EAGAIN},
      {"another owner, the next byte", &b, 361, 1, LockMode::Exclusive, 0},
      {"a negative start", &b, -1, 1, LockMode::Exclusive, EINVAL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.owner->Lock(c.start, c.count, c.mode), c.expected) << c.name;

  // An unlock names exactly a range the owner holds.
  EXPECT_EQ(b.Unlock(360, 1), ENOLCK);
  EXPECT_EQ(a.Unlock(360, 2), ENOLCK);
  EXPECT_EQ(a.Unlock(360, 1), 0);
  EXPECT_EQ(a.Unlock(360, 1), ENOLCK);
  EXPECT_EQ(b.Lock(360, 1, LockMode::Exclusive), 0);

  // Shared locks of two owners go together; an exclusive conversion waits for the other.
  ASSERT_EQ(a.Lock(1000, 1, LockMode::Shared), 0);
  ASSERT_EQ(b.Lock(1000, 1, LockMode::Shared), 0);
  EXPECT_EQ(a.Convert(1000, 1, LockMode::Exclusive), EAGAIN);
  EXPECT_EQ(b.Unlock(1000, 1), 0);
  EXPECT_EQ(a.Convert(1000, 1, LockMode::Exclusive), 0);
  EXPECT_EQ(b.Lock(1000, 1, LockMode::Shared), EAGAIN);
}

TEST_F(LockFileTest, ProbesSeeEveryHolderAndNeverDropALock) {
  ByteRangeLockOwner mine;
  ByteRangeLockProbe probe;
  ASSERT_EQ(mine.Attach(file_), 0);
  ASSERT_EQ(probe.Open(file_), 0);
  bool locked = true;
  ASSERT_EQ(probe.Probe(360, 1, LockMode::Exclusive, locked), 0);
  EXPECT_FALSE(locked);

  ASSERT_EQ(mine.Lock(360, 1, LockMode::Exclusive), 0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(probe.Probe(360, 1, LockMode::Exclusive, locked), 0);
    EXPECT_TRUE(locked) << "probe " << i << " of a lock held in this process";
  }
  EXPECT_TRUE(mine.Holds(360, 1));
  // The lock is still there for another process after the probes.
  {
    LockingChild child(path_, 360, 1, LockMode::Exclusive);
    EXPECT_FALSE(child.Locked());
  }

  LockingChild child(path_, 500, 4, LockMode::Shared);
  ASSERT_TRUE(child.Locked());
  ASSERT_EQ(probe.Probe(501, 1, LockMode::Exclusive, locked), 0);
  EXPECT_TRUE(locked) << "a shared lock of another process blocks an exclusive one";
  ASSERT_EQ(probe.Probe(501, 1, LockMode::Shared, locked), 0);
  EXPECT_FALSE(locked) << "but not a shared one";
  child.Finish();
  ASSERT_EQ(probe.Probe(500, 4, LockMode::Exclusive, locked), 0);
  EXPECT_FALSE(locked) << "the lock ends with the process";
}

TEST_F(LockFileTest, LocksSurviveTheClosingOfOtherDescriptorsAndEndWithTheOwner) {
  auto owner = std::make_unique<ByteRangeLockOwner>();
  ASSERT_EQ(owner->Open(file_, true), 0);
  ASSERT_EQ(owner->Lock(360, 1, LockMode::Exclusive), 0);
  {
    // Classic record locks would be lost here: any descriptor of the file closing drops them.
    PosixFile other;
    ASSERT_EQ(other.Open(path_, FileAccess::Read, FileCreation::OpenExisting), 0);
  }
  {
    LockingChild child(path_, 360, 1, LockMode::Exclusive);
    EXPECT_FALSE(child.Locked());
  }
  owner.reset();
  LockingChild child(path_, 360, 1, LockMode::Exclusive);
  EXPECT_TRUE(child.Locked());
}

TEST_F(LockFileTest, AReadOnlyOwnerTakesSharedLocksFromTheKernel) {
  ByteRangeLockOwner reader, writer;
  ASSERT_EQ(reader.Open(file_, false), 0);
  ASSERT_EQ(writer.Open(file_, true), 0);
  // Asked for exclusive, which a read-only description cannot have: the kernel gets a
  // shared lock, and this process still treats the range as held exclusively.
  ASSERT_EQ(reader.Lock(10, 1, LockMode::Exclusive), 0);
  EXPECT_EQ(writer.Lock(10, 1, LockMode::Shared), EAGAIN);
  LockingChild sharing(path_, 10, 1, LockMode::Shared);
  EXPECT_TRUE(sharing.Locked());
}

}  // namespace
}  // namespace platform
