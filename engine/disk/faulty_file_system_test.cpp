/*
 * Checks the fault layer over the system's files: plan texts parse to the right op, action, count
 * and bytes or are refused with a reason; a short or interrupted write answers its partial result
 * once and later writes still land; an injected sync error reaches its caller once while every
 * call is counted; and power-loss images keep all synced bytes and names, while pending writes
 * appear only sector by sector and pending names only sometimes.
 */
#include "engine/disk/faulty_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "engine/disk/disk_test_support.h"

namespace korvel {
namespace {

using testing::TestFolder;

// The refused texts are a zero or missing n, torn on a sync, short with no byte count, eio with
// one, powerloss with no image options, an unknown op and an unknown key. For these only the
// refusal and a non-empty reason are checked, not the fields.
TEST(FaultPlan, ReadsThePlansOfTheCrashTestsAndRefusesOthers) {
  struct Case {
    const char* text;
    bool valid;
    TKRVFaultPlan::TOp op;
    TKRVFaultPlan::TAction action;
    int64_t n, bytes;
  };
  using O = TKRVFaultPlan::TOp;
  using A = TKRVFaultPlan::TAction;
  const Case cases[] = {
      {"", true, O::None, A::None, 0, 0},
      {"op=pwrite,n=12,action=kill_before", true, O::Write, A::KillBefore, 12, 0},
      {"op=fdatasync,n=3,action=kill_after,sync=0", true, O::Sync, A::KillAfter, 3, 0},
      {"op=pwrite,n=7,action=torn:3716", true, O::Write, A::Torn, 7, 3716},
      {"op=pwrite,n=1,action=short:100", true, O::Write, A::Short, 1, 100},
      {"op=ftruncate,n=2,action=enospc", true, O::Truncate, A::Enospc, 2, 0},
      {"op=pwrite,n=9,action=powerloss,images=4,seed=5,out=/tmp/x", true, O::Write, A::PowerLoss, 9, 0},
      {"op=pwrite,n=0,action=eio", false, O::None, A::None, 0, 0},
      {"op=pwrite,action=eio", false, O::None, A::None, 0, 0},
      {"op=fdatasync,n=1,action=torn:10", false, O::None, A::None, 0, 0},
      {"op=pwrite,n=1,action=short", false, O::None, A::None, 0, 0},
      {"op=pwrite,n=1,action=eio:4", false, O::None, A::None, 0, 0},
      {"op=pwrite,n=1,action=powerloss", false, O::None, A::None, 0, 0},
      {"op=read,n=1,action=eio", false, O::None, A::None, 0, 0},
      {"colour=blue", false, O::None, A::None, 0, 0},
  };
  for (const Case& c : cases) {
    TKRVFaultPlan plan;
    std::string error;
    ASSERT_EQ(TKRVFaultPlan::Parse(c.text, plan, error), c.valid) << c.text << " " << error;
    if (!c.valid) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(plan.Op, c.op) << c.text;
    EXPECT_EQ(plan.Action, c.action) << c.text;
    EXPECT_EQ(plan.N, c.n) << c.text;
    EXPECT_EQ(plan.Bytes, c.bytes) << c.text;
  }
}

// A failed open is recorded by EXPECT_EQ without stopping the test, so the caller may get a null
// file.
std::unique_ptr<IKRVFile> OpenNew(IKRVFileSystem& fs, const std::string& path) {
  std::unique_ptr<IKRVFile> file;
  EXPECT_EQ(fs.Open(path, platform::FileAccess::ReadWrite, platform::FileCreation::CreateAlways, file), 0);
  return file;
}

TEST(FaultyFileSystem, ShortAndInterruptedWritesAreCompletedByTheWriteLoop) {
  TestFolder dir;
  for (const char* action : {"short:100", "eintr"}) {
    // Each action gets its own fs, so its pwrite count starts at 1 and the direct WriteAt below is
    // call 1, the one that meets the fault.
    TKRVFaultPlan plan = testing::FaultPlan(std::string("op=pwrite,n=1,action=") + action);
    TKRVFaultyFileSystem fs(LinuxFileSystem(), plan);
    auto file = OpenNew(fs, dir.File("f"));
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(file->WriteAt(bytes.data(), 4096, 0), action[0] == 's' ? 100 : -EINTR) << "one call alone stops short";
    // This write comes after the faulted call, so it meets no fault; reading it back checks that
    // all 4096 bytes landed intact at 8192.
    EXPECT_EQ(WriteFully(*file, bytes.data(), 4096, 8192), 0) << action;
    EXPECT_TRUE(fs.Fired());
    std::vector<uint8_t> back(4096);
    int64_t done = 0;
    ASSERT_EQ(ReadFully(*file, back.data(), 4096, 8192, done), 0);
    EXPECT_EQ(done, 4096);
    EXPECT_EQ(back, bytes) << action;
  }
}

TEST(FaultyFileSystem, ErrorsReachTheCallerOnceAndAreCounted) {
  TestFolder dir;
  TKRVFaultPlan plan = testing::FaultPlan("op=fdatasync,n=2,action=eio");
  TKRVFaultyFileSystem fs(LinuxFileSystem(), plan);
  auto file = OpenNew(fs, dir.File("f"));
  EXPECT_EQ(DataSyncFully(*file), 0);
  // Sync 2 is this directory sync and meets eio. SyncDirectory answers a positive errno, as
  // DataSync does.
  EXPECT_EQ(fs.SyncDirectory(dir.File("f")), EIO) << "directory syncs count as syncs";
  EXPECT_EQ(DataSyncFully(*file), 0) << "the fault hits one call only";
  // Three syncs, the failed one included: a call that meets an error is still counted.
  EXPECT_EQ(fs.Counts().Syncs, 3);
  EXPECT_EQ(fs.Counts().Writes, 0);
}

// What the power-loss simulator leaves: everything synced is there; of what was not, any
// subset of 512-byte sectors, and names only as far as a directory sync or a prefix of
// the name changes since.
TEST(FaultyFileSystem, PowerLossImagesHoldTheSyncedStateAndOnlySectorsOfTheRest) {
  TestFolder dir;
  // With n=1000000 the fault never fires here; the images come from the direct WriteCrashImages
  // call below, which needs only the action to be powerloss.
  TKRVFaultPlan plan = testing::FaultPlan("op=pwrite,n=1000000,action=powerloss,out=" + dir.File("images"));
  TKRVFaultyFileSystem fs(LinuxFileSystem(), plan);
  auto db = OpenNew(fs, dir.File("db"));
  const std::vector<uint8_t> synced(8192, 0xAA), pending(4096, 0xBB);
  ASSERT_EQ(WriteFully(*db, synced.data(), 8192, 0), 0);
  ASSERT_EQ(DataSyncFully(*db), 0);
  ASSERT_EQ(fs.SyncDirectory(dir.File("db")), 0);
  // Pending bytes 380..4475 start mid-sector 0 and end mid-sector 8 (4096..4607). They lie inside
  // the synced 8192 bytes, so the size stays 8192 in every image.
  ASSERT_EQ(WriteFully(*db, pending.data(), 4096, 380), 0);
  // The journal's content is synced, but its name never gets a directory sync, so an image holds
  // it only when its random prefix of name changes includes the creation.
  auto journal = OpenNew(fs, dir.File("db-journal"));
  ASSERT_EQ(WriteFully(*journal, synced.data(), 100, 0), 0);
  ASSERT_EQ(DataSyncFully(*journal), 0);

  const int kImages = 40;
  ASSERT_EQ(fs.WriteCrashImages(dir.File("images"), kImages, 3), kImages);
  std::set<std::vector<uint8_t>> distinct;
  int withJournal = 0;
  for (int i = 0; i < kImages; ++i) {
    const std::string image = dir.File("images/img" + std::to_string(i));
    const std::vector<uint8_t> bytes = testing::ReadBytes(image + "/db");
    ASSERT_EQ(bytes.size(), 8192u) << i;
    for (size_t at = 0; at < bytes.size(); ++at) {
      const bool inWrite = at >= 380 && at < 380 + 4096;
      if (!inWrite) {
        ASSERT_EQ(bytes[at], 0xAA) << "image " << i << " byte " << at;
        continue;
      }
      // Within the pending write, each sector is either all old or all new.
      const size_t sectorStart = std::max<size_t>(at / 512 * 512, 380);
      ASSERT_EQ(bytes[at] == 0xBB, bytes[sectorStart] == 0xBB) << "image " << i << " byte " << at;
    }
    distinct.insert(bytes);
    if (std::filesystem::exists(image + "/db-journal")) {
      ++withJournal;
      EXPECT_EQ(testing::ReadBytes(image + "/db-journal").size(), 100u) << "synced journal content";
    }
  }
  EXPECT_GT(distinct.size(), 2u) << "old, new and torn versions of the pending write";
  EXPECT_GT(withJournal, 0);
  EXPECT_LT(withJournal, kImages) << "the journal's name was never made durable";
}

}  // namespace
}  // namespace korvel
