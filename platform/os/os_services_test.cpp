#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/os/clock.h"
#include "platform/os/free_memory.h"
#include "platform/os/random.h"
#include "platform/os/recursive_lock.h"
#include "platform/os/temporary_file.h"

namespace platform {
namespace {

TEST(TemporaryFile, PrivateUnlinkedAndInTmpdir) {
  auto dir = std::filesystem::temp_directory_path() / ("krvtest" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_EQ(setenv("TMPDIR", dir.c_str(), 1), 0);
  {
    TemporaryFile file;
    EXPECT_EQ(TemporaryFolder(), dir.string());
    EXPECT_EQ(file.FormerName().rfind(dir.string() + "/KRV", 0), 0u) << file.FormerName();
    struct stat st {};
    ASSERT_EQ(fstat(file.Descriptor(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u);  // already gone from the folder
    EXPECT_EQ(write(file.Descriptor(), "abc", 3), 3);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
  }
  // One '/' between the folder and the name, also when TMPDIR ends in one.
  for (const std::string& tmpdir : {dir.string(), dir.string() + "/"}) {
    ASSERT_EQ(setenv("TMPDIR", tmpdir.c_str(), 1), 0);
    EXPECT_EQ(TemporaryFilePattern(), dir.string() + "/KRVXXXXXX") << tmpdir;
  }
  unsetenv("TMPDIR");
  EXPECT_EQ(TemporaryFolder(), "/tmp");
  std::filesystem::remove_all(dir);
}

TEST(Clock, SourcesCanBeReplaced) {
  int64_t t = 1000;
  SetTickCountSourceForTests([&] { return t; });
  EXPECT_EQ(TickCountMs(), 1000);
  t = 1250;
  EXPECT_EQ(TickCountMs(), 1250);
  SetTickCountSourceForTests(nullptr);  // the monotonic clock again
  const auto milliseconds = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  const int64_t before = milliseconds();
  const int64_t tick = TickCountMs();
  EXPECT_LE(before, tick);
  EXPECT_LE(tick, milliseconds());

  SetNowSourceForTests([] { return LocalDateTime{2026, 12, 13, 18, 0, 0, 0}; });
  EXPECT_EQ(Now().year, 2026);
  SetNowSourceForTests(nullptr);
  EXPECT_GE(Now().year, 2024);
}

TEST(Random, SeededSequenceRepeatsAndStaysInRange) {
  SeedRandomForTests(42);
  std::vector<int64_t> first;
  for (int i = 0; i < 20; ++i) first.push_back(RandomBelow(1000000));
  SeedRandomForTests(42);
  std::set<int64_t> seen;
  for (int i = 0; i < 20; ++i) {
    int64_t v = RandomBelow(1000000);
    EXPECT_EQ(v, first[static_cast<size_t>(i)]);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 1000000);
    seen.insert(v);
  }
  EXPECT_GT(seen.size(), 15u);
  EXPECT_EQ(RandomBelow(1), 0);
  uint8_t bytes[32] = {};
  RandomBytes(bytes, sizeof bytes);
  EXPECT_NE(std::set<uint8_t>(bytes, bytes + 32).size(), 1u);
}

TEST(FreeMemory, MeasuredOrOverridden) {
  EXPECT_GT(FreePhysicalMemory(), 0);
  SetFreePhysicalMemoryForTests(123456);
  EXPECT_EQ(FreePhysicalMemory(), 123456);
  SetFreePhysicalMemoryForTests(-1);
  EXPECT_NE(FreePhysicalMemory(), 123456);
}

TEST(RecursiveLock, ReleaseAllLetsAnotherThreadIn) {
  RecursiveLock lock;
  lock.Lock();
  lock.Lock();
  EXPECT_TRUE(lock.HeldByCurrentThread());
  bool otherGotIn = false;
  {
    RecursiveLockRelease released(lock);
    EXPECT_FALSE(lock.HeldByCurrentThread());
    std::thread other([&] {
      RecursiveLockGuard g(lock);
      otherGotIn = true;
    });
    other.join();
  }
  EXPECT_TRUE(otherGotIn);
  EXPECT_TRUE(lock.HeldByCurrentThread());
  lock.Unlock();
  EXPECT_TRUE(lock.HeldByCurrentThread());
  lock.Unlock();
  EXPECT_FALSE(lock.HeldByCurrentThread());
  std::thread probe([&] { EXPECT_TRUE(lock.TryLock()); lock.Unlock(); });
  probe.join();
}

}  // namespace
}  // namespace platform
