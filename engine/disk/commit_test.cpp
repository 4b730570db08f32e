// Commits: the order of writes and barriers, what a failed commit leaves, and how the
// journal brings a database back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "engine/common/error_code_test_support.h"
#include "engine/common/little_endian.h"
#include "engine/disk/disk_database.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/disk_test_support.h"
#include "engine/disk/faulty_file_system.h"
#include "engine/disk/page_types.h"
#include "engine/disk/rollback_journal.h"

namespace korvel {
namespace {

using testing::ErrorCode;
using testing::TestFolder;

// A file system that notes every write, size change, barrier and name change.
class RecordingFileSystem final : public IKRVFileSystem {
 public:
  struct TEvent {
    std::string What;  // "write", "size", "sync", "dirsync", "remove"
    std::string File;
    int64_t Position = 0;
    std::vector<uint8_t> Bytes;
  };

  int Open(const std::string& path, platform::FileAccess access, platform::FileCreation creation,
           std::unique_ptr<IKRVFile>& file) override {
    std::unique_ptr<IKRVFile> inner;
    if (const int e = LinuxFileSystem().Open(path, access, creation, inner)) return e;
    file = std::make_unique<File>(*this, std::move(inner), std::filesystem::path(path).filename().string());
    return 0;
  }
  int Remove(const std::string& path) override {
    Events.push_back({"remove", std::filesystem::path(path).filename().string(), 0, {}});
    return LinuxFileSystem().Remove(path);
  }
  int Rename(const std::string& from, const std::string& to, bool replace) override {
    return LinuxFileSystem().Rename(from, to, replace);
  }
  int SyncDirectory(const std::string& path) override {
    Events.push_back({"dirsync", "", 0, {}});
    return LinuxFileSystem().SyncDirectory(path);
  }
  int Exists(const std::string& path, bool& exists) override { return LinuxFileSystem().Exists(path, exists); }

  std::vector<TEvent> Events;

 private:
  class File final : public IKRVFile {
   public:
    File(RecordingFileSystem& fs, std::unique_ptr<IKRVFile> inner, std::string name)
        : fs_(fs), inner_(std::move(inner)), name_(std::move(name)) {}
    int64_t ReadAt(void* b, int64_t c, int64_t p) override { return inner_->ReadAt(b, c, p); }
    int64_t WriteAt(const void* b, int64_t c, int64_t p) override {
      const auto* bytes = static_cast<const uint8_t*>(b);
      fs_.Events.push_back({"write", name_, p, std::vector<uint8_t>(bytes, bytes + std::min<int64_t>(c, 80))});
      return inner_->WriteAt(b, c, p);
    }
    int DataSync() override {
      fs_.Events.push_back({"sync", name_, 0, {}});
      return inner_->DataSync();
    }
    int SetSize(int64_t size) override {
      fs_.Events.push_back({"size", name_, size, {}});
      return inner_->SetSize(size);
    }
    int GetSize(int64_t& size) override { return inner_->GetSize(size); }
    const platform::PosixFile& Handle() const override { return inner_->Handle(); }

   private:
    RecordingFileSystem& fs_;
    std::unique_ptr<IKRVFile> inner_;
    std::string name_;
  };
};

// A database with one item page committed: its number, and a helper that rewrites it.
class CommitTest : public ::testing::Test {
 protected:
  std::string Name() const { return dir_.File("db.eda"); }
  void CreateAndOpen(TKRVDiskDatabase& db) {
    TKRVDiskDatabase creator;
    creator.CreateDatabase(Name(), {});
    db.SetLockRetry(testing::kTestLockTries, testing::kTestLockPauseMs);
    db.OpenDatabase(Name(), {});
    db.Connect(false);
  }
  // A new database holding one committed item page; answers its number.
  int32_t CreateWithItem(uint8_t value) {
    TKRVDiskDatabase db;
    CreateAndOpen(db);
    const int32_t item = AddItem(db, value);
    db.Commit(0, false);
    return item;
  }
  int32_t AddItem(TKRVDiskDatabase& db, uint8_t value) {
    TKRVPinnedPage page = db.PageManager().AddPage(0, ptTableRecord);
    std::memset(page->PageData(), value, 100);
    return page->PageNo;
  }
  void SetItem(TKRVDiskDatabase& db, int32_t pageNo, uint8_t value) {
    TKRVPinnedPage page = db.PageManager().GetPage(0, pageNo);
    std::memset(page->PageData(), value, 100);
    page->Dirty = true;
  }
  uint8_t StoredItem(int32_t pageNo) const {
    return testing::ReadBytes(Name())[kFilePrefixSize + size_t(pageNo) * 4096 + kDiskPageHeaderSize];
  }
  TKRVMainHeader StoredHeader() const { return TKRVMainHeader::Decode(testing::ReadBytes(Name()).data()); }
  bool JournalThere() const { return std::filesystem::exists(JournalPathFor(Name())); }

  TestFolder dir_;
};

TEST_F(CommitTest, ACommitIsJournaledAndSyncedBeforeAndAfterItsPagesAndHappensWhenTheJournalGoes) {
  RecordingFileSystem fs;
  TKRVDiskDatabase db(fs);
  CreateAndOpen(db);
  const int32_t item = AddItem(db, 1);
  db.Commit(0, false);
  SetItem(db, item, 2);
  fs.Events.clear();
  db.Commit(0, false);

  const auto& ev = fs.Events;
  const std::string journal = std::filesystem::path(JournalPathFor(Name())).filename().string();
  auto index = [&](const std::function<bool(const RecordingFileSystem::TEvent&)>& match, size_t from = 0) {
    for (size_t i = from; i < ev.size(); ++i)
      if (match(ev[i])) return static_cast<int64_t>(i);
    return int64_t{-1};
  };
  auto isDb = [](const auto& e) { return e.File == "db.eda"; };
  const int64_t journalSync = index([&](const auto& e) { return e.What == "sync" && e.File == journal; });
  const int64_t firstDbWrite = index([&](const auto& e) { return e.What == "write" && isDb(e); });
  const int64_t pageWrite = index([&](const auto& e) {
    return e.What == "write" && isDb(e) && e.Position == kFilePrefixSize + int64_t{item} * 4096;
  });
  const int64_t finalHeader = index([&](const auto& e) {
    return e.What == "write" && isDb(e) && e.Position == 0 && e.Bytes.size() >= 43 && e.Bytes[42] == kStateConsistent;
  });
  const int64_t removal = index([&](const auto& e) { return e.What == "remove" && e.File == journal; });
  ASSERT_GE(journalSync, 0) << "the journal is synced";
  ASSERT_GE(firstDbWrite, 0);
  ASSERT_GE(pageWrite, 0);
  ASSERT_GE(finalHeader, 0);
  ASSERT_GE(removal, 0) << "the journal is removed";
  EXPECT_LT(journalSync, firstDbWrite) << "the journal is durable before the database is touched";
  EXPECT_GE(index([](const auto& e) { return e.What == "dirsync"; }, journalSync), 0);
  EXPECT_LT(index([](const auto& e) { return e.What == "dirsync"; }, journalSync), firstDbWrite)
      << "and so is its name";
  EXPECT_EQ(ev[static_cast<size_t>(firstDbWrite)].Position, 0);
  EXPECT_EQ(ev[static_cast<size_t>(firstDbWrite)].Bytes[42], kStateCommitting) << "first the header says State 1";
  const int64_t pagesSynced = index([&](const auto& e) { return e.What == "sync" && isDb(e); }, pageWrite);
  EXPECT_GT(pagesSynced, pageWrite);
  EXPECT_LT(pagesSynced, finalHeader) << "the pages are durable before the header says State 2";
  const int64_t headerSynced = index([&](const auto& e) { return e.What == "sync" && isDb(e); }, finalHeader);
  EXPECT_GT(headerSynced, finalHeader);
  EXPECT_LT(headerSynced, removal) << "the header is durable before the journal goes";
  EXPECT_GT(index([](const auto& e) { return e.What == "dirsync"; }, removal), removal) << "the removal is made durable";
  EXPECT_FALSE(JournalThere());
  EXPECT_EQ(StoredItem(item), 2);

  // Without barriers (a bulk load that accepts the risk of a power loss) the journal stays.
  db.PageManager().SetSynchronous(false);
  SetItem(db, item, 3);
  fs.Events.clear();
  db.Commit(0, false);
  EXPECT_EQ(index([](const auto& e) { return e.What == "sync" || e.What == "dirsync"; }), -1);
  EXPECT_GE(index([&](const auto& e) { return e.What == "remove" && e.File == journal; }), 0);
}

// A commit whose page write fails leaves State 1 and the journal on disk; nothing commits
// over that mark, and opening the database again rolls the journal back.
TEST_F(CommitTest, AFailedCommitKeepsItsMarkUntilTheJournalIsRolledBack) {
  // A full disk (an input/output error would end the connection, see database_file_test).
  TKRVFaultPlan plan = testing::FaultPlan("op=pwrite,n=1000000,action=enospc");
  const int32_t item = CreateWithItem(1);
  // The third write of the next commit is its page (journal, header with State 1, page).
  plan.N = 3;
  TKRVFaultyFileSystem fs(LinuxFileSystem(), plan);
  {
    TKRVDiskDatabase db(fs);
    db.SetLockRetry(testing::kTestLockTries, testing::kTestLockPauseMs);
    db.OpenDatabase(Name(), {});
    db.Connect(false);
    SetItem(db, item, 2);
    EXPECT_EQ(ErrorCode([&] { db.Commit(0, false); }), 10469);
    ASSERT_TRUE(fs.Fired());
    EXPECT_EQ(StoredHeader().State, kStateCommitting);
    EXPECT_TRUE(JournalThere());
    // The process goes on, and later commits must not write State 2 over the mark.
    db.Rollback(0);
    EXPECT_EQ(ErrorCode([&] { AddItem(db, 5); }), 40402);
    SetItem(db, item, 3);
    EXPECT_EQ(ErrorCode([&] { db.Commit(0, false); }), 40402);
    db.Rollback(0);
    EXPECT_EQ(StoredHeader().State, kStateCommitting);
    EXPECT_TRUE(JournalThere());
  }
  // Only a process that may write, with nobody else holding the file, rolls back.
  TKRVDiskDatabase reader;
  TKRVOpenDatabaseOptions readOnly;
  readOnly.ReadOnly = true;
  EXPECT_EQ(ErrorCode([&] { reader.OpenDatabase(Name(), readOnly); }), 20230);
  TKRVDatabaseFile other;
  other.OpenFile(Name(), TKRVDatabaseFile::kAccessRead, TKRVDatabaseFile::kShareReadWrite);
  TKRVDiskDatabase writer;
  writer.SetLockRetry(testing::kTestLockTries, testing::kTestLockPauseMs);
  EXPECT_EQ(ErrorCode([&] { writer.OpenDatabase(Name(), {}); }), 20230);
  EXPECT_TRUE(JournalThere());
  other.CloseFile();
  writer.OpenDatabase(Name(), {});
  EXPECT_FALSE(writer.RepairNeeded());
  EXPECT_FALSE(JournalThere());
  EXPECT_EQ(StoredHeader().State, kStateConsistent);
  EXPECT_EQ(StoredItem(item), 1) << "the interrupted commit is undone";
}

// Another process that stopped in a commit without a journal (an older engine, a journal
// deleted by hand) leaves State 1: nothing commits over it, and the file asks for repair.
TEST_F(CommitTest, StateOneFoundOnDiskIsNeverOverwritten) {
  TKRVDiskDatabase db;
  CreateAndOpen(db);
  const int32_t item = AddItem(db, 1);
  db.Commit(0, false);
  std::vector<uint8_t> bytes = testing::ReadBytes(Name());
  bytes[42] = kStateCommitting;
  testing::WriteBytes(Name(), bytes);
  SetItem(db, item, 2);
  EXPECT_EQ(ErrorCode([&] { db.Commit(0, false); }), 40402);
  EXPECT_EQ(StoredHeader().State, kStateCommitting);
  EXPECT_EQ(StoredItem(item), 1);
  db.Rollback(0);
  db.CloseDatabase();
  db.OpenDatabase(Name(), {});
  EXPECT_TRUE(db.RepairNeeded());
}

TEST_F(CommitTest, AFailureBeforeTheDatabaseIsTouchedLeavesItUsable) {
  TKRVFaultPlan plan = testing::FaultPlan("op=pwrite,n=1,action=enospc");
  const int32_t item = CreateWithItem(1);
  TKRVFaultyFileSystem fs(LinuxFileSystem(), plan);
  TKRVDiskDatabase db(fs);
  db.OpenDatabase(Name(), {});
  db.Connect(false);
  SetItem(db, item, 2);
  // The journal's write is the first: the disk is full before the database is touched.
  EXPECT_EQ(ErrorCode([&] { db.Commit(0, false); }), 30361);
  EXPECT_FALSE(JournalThere());
  EXPECT_FALSE(db.PageManager().Broken());
  db.Commit(0, false);
  EXPECT_EQ(StoredItem(item), 2);
}

TEST_F(CommitTest, OnlyAWholeJournalOfThisDatabaseIsRolledBack) {
  const int32_t item = CreateWithItem(1);
  const std::vector<uint8_t> before = testing::ReadBytes(Name());
  // A whole journal of this database, as a crash after its commit's pages would leave it.
  TKRVJournalImage image;
  image.PageSize = 4096;
  image.CommitCounter = TKRVMainHeader::Decode(before.data()).CommitCounter;
  image.TotalPageCount = TKRVMainHeader::Decode(before.data()).TotalPageCount;
  image.FileSize = static_cast<int64_t>(before.size());
  image.Prefix.assign(before.begin(), before.begin() + kFilePrefixSize);
  image.PageNos = {item};
  image.Pages.assign(before.begin() + kFilePrefixSize + item * 4096, before.begin() + kFilePrefixSize + (item + 1) * 4096);
  std::vector<uint8_t> changed = before;
  changed[kFilePrefixSize + size_t(item) * 4096 + kDiskPageHeaderSize] = 9;
  changed[42] = kStateCommitting;

  struct Case {
    const char* name;
    std::function<void()> makeJournal;
    int code;
    uint8_t item;
  };
  const std::string journal = JournalPathFor(Name());
  const Case cases[] = {
      {"a whole journal", [&] { ASSERT_EQ(WriteJournal(LinuxFileSystem(), journal, image, false), 0); }, 0, 1},
      {"a journal cut short",
       [&] {
         ASSERT_EQ(WriteJournal(LinuxFileSystem(), journal, image, false), 0);
         std::filesystem::resize_file(journal, std::filesystem::file_size(journal) - 1);
       },
       0, 9},
      {"a journal with a damaged page",
       [&] {
         ASSERT_EQ(WriteJournal(LinuxFileSystem(), journal, image, false), 0);
         std::vector<uint8_t> j = testing::ReadBytes(journal);
         j[1000] ^= 1;
         testing::WriteBytes(journal, j);
       },
       0, 9},
      {"a journal of another database",
       [&] {
         TKRVJournalImage other = image;
         other.CommitCounter += 7;
         ASSERT_EQ(WriteJournal(LinuxFileSystem(), journal, other, false), 0);
       },
       40403, 9},
  };
  for (const Case& c : cases) {
    testing::WriteBytes(Name(), changed);
    c.makeJournal();
    TKRVDiskDatabase db;
    EXPECT_EQ(ErrorCode([&] { db.OpenDatabase(Name(), {}); }), c.code) << c.name;
    EXPECT_EQ(StoredItem(item), c.item) << c.name;
    EXPECT_EQ(JournalThere(), c.code != 0) << c.name << ": a journal that is not this database's stays";
    std::filesystem::remove(journal);
  }
}

// A process that reads while another writes (the quiz runner beside the editor) sees each
// commit whole, and sees it at its next access.
TEST_F(CommitTest, AnObserverSeesEveryCommitWholeAndNothingInBetween) {
  TKRVDiskDatabase writer;
  {
    TKRVDiskDatabase creator;
    creator.CreateDatabase(Name(), {});
  }
  writer.SetLockRetry(testing::kTestLockTries, testing::kTestLockPauseMs);
  writer.OpenDatabase(Name(), {});
  writer.Connect(false);
  ASSERT_TRUE(writer.HoldsAllSlots());

  TKRVDiskDatabase reader;
  reader.SetLockRetry(testing::kTestLockTries, testing::kTestLockPauseMs);
  reader.OpenDatabase(Name(), {});
  reader.Connect(false);
  ASSERT_TRUE(reader.ReadOnly());
  EXPECT_FALSE(reader.BeginAccess());
  EXPECT_TRUE(reader.TableNames().empty());
  reader.EndAccess();

  writer.AddTable({"Velimora", writer.GetNextTableID(), 10, 11, 12});
  writer.Commit(kSystemSessionID, false);
  EXPECT_TRUE(reader.BeginAccess()) << "a commit happened since the last access";
  EXPECT_EQ(reader.TableNames(), std::vector<std::string>{"Velimora"});
  // While the reader reads, no commit runs.
  writer.AddTable({"Sorular", writer.GetNextTableID(), 20, 21, 22});
  EXPECT_EQ(ErrorCode([&] { writer.Commit(kSystemSessionID, false); }), 20213);
  EXPECT_EQ(reader.TableNames().size(), 1u);
  reader.EndAccess();
  writer.Commit(kSystemSessionID, false);
  EXPECT_TRUE(reader.BeginAccess());
  EXPECT_EQ(reader.TableNames().size(), 2u);
  EXPECT_FALSE(reader.PageManager().Broken());
  reader.EndAccess();
  EXPECT_FALSE(reader.BeginAccess()) << "nothing changed";
  reader.EndAccess();

  // A commit that stopped half way (its journal is there while the header lock is free) is
  // never read through.
  writer.RenameTable("Sorular", "Cevaplar");
  std::filesystem::path journal = JournalPathFor(Name());
  testing::WriteBytes(journal.string(), {1, 2, 3});
  EXPECT_EQ(ErrorCode([&] { reader.BeginAccess(); }), 20230);
  std::filesystem::remove(journal);
  writer.Rollback(kSystemSessionID);
  EXPECT_EQ(writer.TableNames().size(), 2u);
  EXPECT_TRUE(writer.TableList().Exists("Sorular")) << "the rolled-back rename is gone from memory too";
}

TEST_F(CommitTest, InMultiUserUseACachedPageIsCheckedAgainstItsStampOnDisk) {
  {
    TKRVDiskDatabase creator;
    creator.CreateDatabase(Name(), {});
  }
  TKRVOpenDatabaseOptions multi;
  multi.MultiUser = true;
  TKRVDiskDatabase a, b;
  a.OpenDatabase(Name(), multi);
  b.OpenDatabase(Name(), multi);
  const int32_t sa = a.Connect(true), sb = b.Connect(true);
  EXPECT_NE(sa, sb) << "each process has a slot of its own";
  int32_t item;
  {
    TKRVPinnedPage page = a.PageManager().AddPage(sa, ptTableRecord);
    item = page->PageNo;
    page->PageData()[0] = 1;
  }
  a.Commit(sa, false);
  { TKRVPinnedPage page = b.PageManager().GetPage(sb, item); }  // b caches it, and learns the page area
  {
    TKRVPinnedPage page = a.PageManager().GetPage(sa, item);
    page->PageData()[0] = 2;
    page->Dirty = true;
  }
  // Pages a grows the file by are found by b, whose header said the file was smaller.
  int32_t grown = -1;
  while (grown < b.PageManager().Header().TotalPageCount) {
    TKRVPinnedPage added = a.PageManager().AddPage(sa, ptTableRecord);
    grown = added->PageNo;
  }
  a.Commit(sa, false);
  EXPECT_EQ(b.PageManager().GetPage(sb, grown)->PageNo, grown);
  EXPECT_EQ(b.PageManager().GetPage(sb, item)->PageData()[0], 1) << "without a recheck the cached copy serves";
  EXPECT_EQ(b.PageManager().GetPage(sb, item, true)->PageData()[0], 2) << "the stamp on disk moved: read again";
  // A stamp that cannot be read is no reason to serve the cached copy.
  std::filesystem::resize_file(Name(), kFilePrefixSize + int64_t{item} * 4096 + 2);
  EXPECT_NE(ErrorCode([&] { b.PageManager().GetPage(sb, item, true); }), 0);
}

// The page area grows and shrinks outside commits: the file holds its pages before the header
// says they exist, and the header says they are gone before the file loses them.
TEST_F(CommitTest, TheHeaderNeverDescribesPagesTheFileDoesNotHold) {
  RecordingFileSystem fs;
  {
    TKRVDiskDatabase creator;
    creator.CreateDatabase(Name(), {});
  }
  TKRVDiskDatabase db(fs);
  db.OpenDatabase(Name(), {});
  db.Connect(false);
  auto isHeader = [](const RecordingFileSystem::TEvent& e) { return e.What == "write" && e.Position == 0; };
  auto find = [&](const char* what, size_t from) {
    for (size_t i = from; i < fs.Events.size(); ++i)
      if (fs.Events[i].What == what) return static_cast<int64_t>(i);
    return int64_t{-1};
  };
  auto headersBetween = [&](int64_t from, int64_t to) {
    int n = 0;
    for (int64_t i = from + 1; i < to; ++i) n += isHeader(fs.Events[static_cast<size_t>(i)]);
    return n;
  };

  fs.Events.clear();
  { TKRVPinnedPage page = db.PageManager().AddPage(0, ptTableRecord); }  // the new file's spare page
  { TKRVPinnedPage page = db.PageManager().AddPage(0, ptTableRecord); }  // this one grows the file
  const int64_t grown = find("size", 0);
  ASSERT_GE(grown, 0) << "the file grew";
  const int64_t synced = find("sync", static_cast<size_t>(grown));
  ASSERT_GT(synced, grown);
  EXPECT_EQ(headersBetween(grown, synced), 0) << "the header spoke of the new pages before they were durable";
  EXPECT_GT(headersBetween(synced, static_cast<int64_t>(fs.Events.size())), 0);

  fs.Events.clear();
  db.Rollback(0);  // frees the added pages outside a commit: the file shrinks
  const int64_t cut = find("size", 0);
  ASSERT_GE(cut, 0) << "the file shrank";
  int64_t lastHeader = -1;
  for (int64_t i = 0; i < cut; ++i)
    if (isHeader(fs.Events[static_cast<size_t>(i)])) lastHeader = i;
  ASSERT_GE(lastHeader, 0);
  const int64_t syncBeforeCut = find("sync", static_cast<size_t>(lastHeader));
  EXPECT_TRUE(syncBeforeCut > lastHeader && syncBeforeCut < cut) << "the header, a sync, then the cut";
  const TKRVMainHeader h = StoredHeader();
  EXPECT_EQ(std::filesystem::file_size(Name()), size_t{kFilePrefixSize} + size_t(h.TotalPageCount) * 4096);
}

}  // namespace
}  // namespace korvel
