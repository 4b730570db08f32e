/*
 * Tests TKRVDiskDatabase against real files in a temporary folder: the layout and refusals of
 * creation, the table list's case-insensitive names and rollback, sync counts, single-user and
 * multi-user slot taking, and read-only opening. The fixture names one file per test and sets
 * short lock retries on every open. Faulty file-system wrappers around the real one count calls or
 * make chosen calls fail.
 */
#include "engine/disk/disk_database.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "engine/common/error_code_test_support.h"
#include "engine/common/little_endian.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/disk_test_support.h"
#include "engine/disk/faulty_file_system.h"
#include "engine/disk/page_types.h"
#include "engine/disk/rollback_journal.h"
#include "engine/disk/structure_checker.h"

namespace korvel {
namespace {

using testing::ErrorCode;
using testing::TestFolder;

class DiskDatabaseTest : public ::testing::Test {
 protected:
  std::string Name() const { return dir_.File("Velimora.eda"); }
  void Create(const TKRVCreateDatabaseOptions& options = {}) {
    TKRVDiskDatabase db;
    db.CreateDatabase(Name(), options);
  }
  void Open(TKRVDiskDatabase& db, const TKRVOpenDatabaseOptions& options = {}) {
    db.SetLockRetry(testing::kTestLockTries, testing::kTestLockPauseMs);
    db.OpenDatabase(Name(), options);
  }
  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TestFolder dir_;
};

TEST_F(DiskDatabaseTest, ANewDatabaseHoldsItsSystemStructuresAndNothingElse) {
  Create();
  const std::vector<uint8_t> file = testing::ReadBytes(Name());
  const uint8_t version[] = {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x14, 0x40};
  EXPECT_EQ(std::memcmp(file.data() + 18, version, 8), 0) << "the version is exactly the double 5.1";
  const TKRVMainHeader h = TKRVMainHeader::Decode(file.data());
  // Pages 0 through 4 are in use, one per system structure, while the header counts six pages in
  // the file.
  EXPECT_EQ(h.TotalPageCount, 6);
  EXPECT_EQ(h.LastUsedPageNo, 4);
  EXPECT_EQ(h.State, kStateConsistent);
  const uint16_t types[] = {ptPFS, ptEAM, ptFileSystemDirectory, ptActiveSessionList, ptTableList};
  // Page p starts at kFilePrefixSize + p * 4096, using the default page size.
  for (int32_t p = 0; p < 5; ++p)
    EXPECT_EQ(LoadU16(file.data() + kFilePrefixSize + p * 4096 + kPageTypeOffset), types[p]) << p;
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"Velimora.eda"}) << "no journal or building file is left";
  EXPECT_TRUE(CheckDatabaseFile(Name()).Ok());

  TKRVDiskDatabase db;
  Open(db);
  // The structures were added in creation order, so the sessions file sits at page 3 and the table
  // list at page 4.
  EXPECT_EQ(db.SystemDirectory().Find(TKRVSystemDirectory::kActiveSessionsKind), 3);
  EXPECT_EQ(db.SystemDirectory().Find(TKRVSystemDirectory::kTableListKind), 4);
  // The default MaxConnections of 500 becomes the slot count.
  EXPECT_EQ(db.SlotCount(), 500);
  EXPECT_TRUE(db.TableNames().empty());
  EXPECT_FALSE(db.RepairNeeded());
}

TEST_F(DiskDatabaseTest, CreatingNeverDestroysAFile) {
  TKRVDiskDatabase db;
  TKRVCreateDatabaseOptions options;
  options.MaxConnections = 0;
  EXPECT_EQ(ErrorCode([&] { db.CreateDatabase(Name(), options); }), 40408);
  options.MaxConnections = 65536;
  EXPECT_EQ(ErrorCode([&] { db.CreateDatabase(Name(), options); }), 40408);
  options = {};
  options.PageSize = 256;
  EXPECT_EQ(ErrorCode([&] { db.CreateDatabase(Name(), options); }), 20237);
  // Every refusal above happens before any file, including a temporary one, appears.
  EXPECT_TRUE(FilesInFolder().empty());

  Create();
  {
    TKRVDiskDatabase user;
    Open(user);
    user.Connect(false);
    // A committed table makes the file differ from a fresh one, so any replacement shows up in the
    // byte comparison.
    user.AddTable({"Velimora", user.GetNextTableID(), 10, 11, 12});
    user.Commit(kSystemSessionID, false);
  }
  const std::vector<uint8_t> before = testing::ReadBytes(Name());
  EXPECT_EQ(ErrorCode([&] { db.CreateDatabase(Name(), {}); }), 40400);
  TKRVCreateDatabaseOptions overwrite;
  overwrite.Overwrite = true;
  {
    TKRVDiskDatabase user;
    Open(user);
    // Another open handle makes the kShareNone open fail, so nothing is replaced.
    EXPECT_EQ(ErrorCode([&] { db.CreateDatabase(Name(), overwrite); }), 30361) << "the file is open elsewhere";
  }
  EXPECT_EQ(testing::ReadBytes(Name()), before);

  // A creation that fails half way leaves the old file and nothing else.
  TKRVFaultPlan plan = testing::FaultPlan("op=pwrite,n=4,action=enospc");
  TKRVFaultyFileSystem full(LinuxFileSystem(), plan);
  TKRVDiskDatabase failing(full);
  EXPECT_NE(ErrorCode([&] { failing.CreateDatabase(Name(), overwrite); }), 0);
  EXPECT_TRUE(full.Fired());
  EXPECT_EQ(testing::ReadBytes(Name()), before);
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"Velimora.eda"});

  // Overwriting what nobody uses replaces it whole, and a journal left beside it goes too.
  testing::WriteBytes(JournalPathFor(Name()), {1, 2, 3});
  db.CreateDatabase(Name(), overwrite);
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"Velimora.eda"});
  TKRVDiskDatabase fresh;
  Open(fresh);
  EXPECT_TRUE(fresh.TableNames().empty());
}

TEST_F(DiskDatabaseTest, TheTableListKeepsNamesWithoutRegardToCaseAndForgetsUndoneChanges) {
  Create();
  TKRVDiskDatabase db;
  Open(db);
  db.Connect(false);
  // SORULAR gets the second id, which is read back as 2 after the rollback.
  db.AddTable({"Velimora", db.GetNextTableID(), 10, 11, 12});
  db.AddTable({"SORULAR", db.GetNextTableID(), 20, 21, 22});
  db.Commit(kSystemSessionID, false);
  struct Case {
    const char* name;
    std::function<void()> call;
    int code;
  };
  const Case cases[] = {
      // Names are code page 1254: dotted capital I (0xDD) is a letter of its own, dotless
      // small i (0xFD) folds to I like i does.
      {"a name with a dotted capital I", [&] { db.AddTable({"VEL\xDDMORA", 3, 1, 1, 1}); }, 0},
      {"the same name in small letters", [&] { db.AddTable({"velimora", 3, 1, 1, 1}); }, 30395},
      {"the same name with a dotless i", [&] { db.AddTable({"vel\xFDmora", 3, 1, 1, 1}); }, 30395},
      {"an empty name", [&] { db.AddTable({"", 3, 1, 1, 1}); }, 40405},
      {"a name of 256 bytes", [&] { db.AddTable({std::string(256, 'a'), 3, 1, 1, 1}); }, 40405},
      {"looking up a missing name", [&] { db.GetTableInfo("Yok"); }, 30396},
      {"deleting a missing name", [&] { db.DeleteTable("Yok"); }, 30405},
      {"renaming a missing name", [&] { db.RenameTable("Yok", "Var"); }, 30397},
      {"renaming onto another table", [&] { db.RenameTable("Sorular", "VELIMORA"); }, 30395},
  };
  // Only the first case succeeds, leaving an uncommitted entry that the rollback below removes.
  for (const Case& c : cases) EXPECT_EQ(ErrorCode(c.call), c.code) << c.name;
  db.Rollback(kSystemSessionID);  // the added name is undone
  EXPECT_EQ(db.GetTableInfo("sorular").TableID, 2);
  // Rename and delete both work on the system session, so the rollback after them restores both
  // names in their original order.
  db.RenameTable("sorular", "Cevaplar");
  db.DeleteTable("VELIMORA");
  EXPECT_EQ(db.TableNames(), std::vector<std::string>{"Cevaplar"});
  db.Rollback(kSystemSessionID);
  EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"Velimora", "SORULAR"}))
      << "a rolled-back change leaves no entry behind in memory";
  db.AddTable({"Cevaplar", db.GetNextTableID(), 30, 31, 32});
  db.Commit(kSystemSessionID, false);
  db.CloseDatabase();
  Open(db);
  // Only committed entries survive close and reopen, and the uppercase lookup still finds the
  // third table.
  EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"Velimora", "SORULAR", "Cevaplar"}));
  EXPECT_EQ(db.GetTableInfo("CEVAPLAR").MetadataPageNo, 30);
}

TEST_F(DiskDatabaseTest, CommitsSyncUnlessTheOpenAskedForNoSyncs) {
  Create();
  for (const bool synchronous : {true, false}) {
    TKRVFaultyFileSystem counting(LinuxFileSystem(), testing::FaultPlan("op=fdatasync,n=999999,action=eio"));
    TKRVDiskDatabase db(counting);
    TKRVOpenDatabaseOptions options;
    options.Synchronous = synchronous;
    Open(db, options);
    db.Connect(false);
    const int64_t before = counting.Counts().Syncs;
    db.AddTable({synchronous ? "Senkron" : "Serbest", db.GetNextTableID(), 10, 11, 12});
    db.Commit(kSystemSessionID, false);
    const int64_t commitSyncs = counting.Counts().Syncs - before;
    // With syncs on, one commit makes at least three.
    if (synchronous)
      EXPECT_GE(commitSyncs, 3) << "the journal, the pages and the header are each made durable";
    else
      EXPECT_EQ(commitSyncs, 0);
    db.Flush();
    // Flush syncs even when commits did not.
    EXPECT_GT(counting.Counts().Syncs - before, commitSyncs) << "an explicit flush always syncs";
    db.Disconnect(0);
    // The only Disconnect closes the database and leaves no journal file.
    EXPECT_FALSE(std::filesystem::exists(Name() + "-journal"));
  }
  TKRVDiskDatabase db;
  Open(db);
  EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"Senkron", "Serbest"})) << "both commits happened";
}

TEST_F(DiskDatabaseTest, SingleUserTheFirstProcessWritesAndTheNextOnlyReads) {
  Create();
  TKRVDiskDatabase first;
  Open(first);
  EXPECT_EQ(first.Connect(false), 0);
  // Both connections share id 0, and the first of them took every slot.
  EXPECT_EQ(first.Connect(false), 0) << "every session of the process has id 0";
  EXPECT_TRUE(first.HoldsAllSlots());
  EXPECT_FALSE(first.ReadOnly());
  // Deciding that the second opener only reads writes nothing into the file.
  TKRVFaultyFileSystem counting(LinuxFileSystem(), testing::FaultPlan("op=pwrite,n=999999,action=eio"));
  TKRVDiskDatabase second(counting);
  // The second opener finds the slots held, so it becomes read-only, and the counting wrapper
  // shows it wrote nothing.
  Open(second);
  EXPECT_TRUE(second.ReadOnly()) << "another process has the file open";
  second.Connect(false);
  EXPECT_FALSE(second.HoldsAllSlots());
  // Adding a page is refused as read-only (40406).
  EXPECT_EQ(ErrorCode([&] { second.PageManager().AddPage(0, ptTableRecord); }), 40406);
  EXPECT_EQ(counting.Counts().Writes, 0);
  second.Disconnect(0);
  first.Disconnect(0);
  EXPECT_TRUE(first.IsOpen()) << "one session is still connected";
  // The first process connected twice, so it closes only on its second Disconnect.
  first.Disconnect(0);
  EXPECT_FALSE(first.IsOpen());

  // Exclusive: nobody else opens the file, and multi-user is off.
  TKRVOpenDatabaseOptions exclusive;
  exclusive.Exclusive = true;
  exclusive.MultiUser = true;
  Open(first, exclusive);
  // Exclusive turns off the multi-user mode that was asked for, and a later open is refused with
  // 30364.
  EXPECT_FALSE(first.MultiUser());
  TKRVDiskDatabase third;
  EXPECT_EQ(ErrorCode([&] { Open(third); }), 30364);
}

TEST_F(DiskDatabaseTest, AHeldSessionsFileStopsTheConnectionInsteadOfBeingIgnored) {
  Create();
  TKRVDiskDatabase db;
  Open(db);
  // Another owner holds the sessions file's lock (byte 0 of its first page).
  auto other = db.PageManager().File().NewLockOwner();
  ASSERT_TRUE(other->LockByte(1, db.PageManager().PagePosition(db.SessionsFile().FirstPage())));
  // With the sessions file held, Connect fails with 20230 after its retries and takes no slots.
  EXPECT_EQ(ErrorCode([&] { db.Connect(false); }), 20230);
  EXPECT_FALSE(db.HoldsAllSlots());
  other.reset();
  // Once the other owner is gone, the same connection takes every slot.
  db.Connect(false);
  EXPECT_TRUE(db.HoldsAllSlots());
}

TEST_F(DiskDatabaseTest, MultiUserSessionsTakeSlotsOfTheirOwn) {
  TKRVCreateDatabaseOptions options;
  options.MaxConnections = 3;
  Create(options);
  TKRVOpenDatabaseOptions multi;
  multi.MultiUser = true;
  TKRVDiskDatabase db;
  Open(db, multi);
  EXPECT_EQ(db.Connect(true), 0);
  EXPECT_EQ(db.Connect(true), 1);
  EXPECT_EQ(db.Connect(true), 2);
  // All three slots are taken, so a fourth gets 20094, and a single-user request gets 20235.
  EXPECT_EQ(ErrorCode([&] { db.Connect(true); }), 20094);
  EXPECT_EQ(ErrorCode([&] { db.Connect(false); }), 20235);
  // The leaving session's changes go with it, while the others stay.
  { TKRVPinnedPage page = db.PageManager().AddPage(1, ptTableRecord); }
  db.Disconnect(1);
  EXPECT_FALSE(db.PageManager().HasChanges(1));
  // The freed slot 1 is the first free one again.
  EXPECT_EQ(db.Connect(true), 1);
  // Another process's view of the slots: all three held.
  TKRVDatabaseFile other;
  other.OpenFile(Name(), TKRVDatabaseFile::kAccessReadWrite, TKRVDatabaseFile::kShareReadWrite);
  for (int32_t slot = 0; slot < 3; ++slot)
    EXPECT_TRUE(other.IsByteLocked(db.SessionsFile().Pieces(slot, 1)[0].first)) << slot;
  db.Disconnect(2);
  // Disconnecting session 2 releases its byte.
  EXPECT_FALSE(other.IsByteLocked(db.SessionsFile().Pieces(2, 1)[0].first));
}

TEST_F(DiskDatabaseTest, AFileThatCannotBeWrittenOpensReadOnlyAndSingleUser) {
  // Permission bits do not stop the superuser, so the read-only case cannot arise.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write every file";
  Create();
  ASSERT_EQ(chmod(Name().c_str(), 0444), 0);
  TKRVOpenDatabaseOptions multi;
  multi.MultiUser = true;
  TKRVDiskDatabase db;
  Open(db, multi);
  EXPECT_TRUE(db.ReadOnly());
  EXPECT_FALSE(db.MultiUser());
  db.Connect(false);
  // A read-only process connects without taking any slot.
  EXPECT_FALSE(db.HoldsAllSlots()) << "no slots for a file nobody can write";
}

#ifdef KRV_CRASH_DRIVER
// Two processes that open and connect at the same moment: exactly one becomes the writer.
TEST_F(DiskDatabaseTest, TwoProcessesNeverBothBecomeWriters) {
  Create();
  // Five rounds give the two children repeated chances to race each other.
  for (int round = 0; round < 5; ++round) {
    struct Child {
      pid_t pid;
      int in, out;
    };
    std::vector<Child> children;
    for (int i = 0; i < 2; ++i) {
      int toChild[2], fromChild[2];
      // Close-on-exec, so that one child never holds the other's pipes open.
      ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
      ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
      const pid_t pid = fork();
      if (pid == 0) {
        // The child's standard input and output become the pipes, so it reports "writer" or
        // "reader" on one line.
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        execl(KRV_CRASH_DRIVER, KRV_CRASH_DRIVER, "hold", Name().c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails.
        _exit(127);
      }
      close(toChild[0]);
      close(fromChild[1]);
      children.push_back({pid, toChild[1], fromChild[0]});
    }
    int writers = 0, readers = 0;
    for (const Child& c : children) {
      char text[32] = {};
      ASSERT_GT(read(c.out, text, sizeof text - 1), 0);
      if (std::strncmp(text, "writer", 6) == 0) ++writers;
      if (std::strncmp(text, "reader", 6) == 0) ++readers;
    }
    EXPECT_EQ(writers, 1) << "round " << round;
    EXPECT_EQ(readers, 1) << "round " << round;
    for (const Child& c : children) {
      // Closing the write end gives the child end of input before waitpid reaps it.
      close(c.in);
      close(c.out);
      waitpid(c.pid, nullptr, 0);
    }
  }
}
#endif

}  // namespace
}  // namespace korvel
