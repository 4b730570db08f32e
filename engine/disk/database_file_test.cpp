/*
 * Tests TKRVDatabaseFile: creating a file without destroying an existing or open one, which share
 * modes let two opens of one file coexist, reads that fall short, the lost connection after an
 * input/output error, byte locks between owners in one process, and the search for a database
 * signature in a file. Each test works in a fresh TestFolder. ErrorCode runs a call and gives the
 * code it raised, or 0 when it raised nothing, as the share-mode cases rely on.
 */
#include "engine/disk/database_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/common/error_code_test_support.h"
#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/disk/database_header.h"
#include "engine/disk/disk_test_support.h"
#include "engine/disk/faulty_file_system.h"

namespace korvel {
namespace {

using testing::ErrorCode;
using testing::TestFolder;

TEST(DatabaseFile, CreatingNeverDestroysAFileThatExistsOrIsInUse) {
  TestFolder dir;
  const std::string name = dir.File("db");
  testing::WriteBytes(name, {1, 2, 3});
  TKRVDatabaseFile f;
  // An empty name is refused before any file is touched.
  EXPECT_EQ(ErrorCode([&] { f.CreateFile(""); }), 30374);
  // Without the overwrite flag an existing file is refused, and its three bytes stay as they were.
  EXPECT_EQ(ErrorCode([&] { f.CreateFile(name); }), 40400);
  EXPECT_EQ(testing::ReadBytes(name).size(), 3u);

  TKRVDatabaseFile user;
  user.OpenFile(name, TKRVDatabaseFile::kAccessRead, TKRVDatabaseFile::kShareReadWrite);
  // Even with the overwrite flag, a file that another object still has open is refused and keeps
  // its bytes.
  EXPECT_EQ(ErrorCode([&] { f.CreateFile(name, true); }), 30361) << "another open of the file";
  EXPECT_EQ(testing::ReadBytes(name).size(), 3u);
  user.CloseFile();

  // Once the other open is closed, overwriting succeeds and leaves an empty file.
  f.CreateFile(name, true);
  EXPECT_EQ(f.GetSize(), 0);
  // An object that already has a file open refuses both CreateFile and OpenFile with the same
  // code.
  EXPECT_EQ(ErrorCode([&] { f.CreateFile(name); }), 30377);
  EXPECT_EQ(ErrorCode([&] { f.OpenFile(name, 0, 1); }), 30377);
  f.CloseFile();
  // After CloseFile, a second close and any size query fail with one "not open" code.
  EXPECT_EQ(ErrorCode([&] { f.CloseFile(); }), 30376);
  EXPECT_EQ(ErrorCode([&] { f.GetSize(); }), 30376);
  // An access value of 2 and a share value of 3 are each rejected with their own code.
  EXPECT_EQ(ErrorCode([&] { f.OpenFile(name, 2, 1); }), 30366);
  EXPECT_EQ(ErrorCode([&] { f.OpenFile(name, 1, 3); }), 30367);
  // A missing file fails with the same code as an open that a share mode refuses.
  EXPECT_EQ(ErrorCode([&] { f.OpenFile(dir.File("missing"), 1, 1); }), 30364);
}

TEST(DatabaseFile, ShareModesDecideWhichOpensGoTogether) {
  TestFolder dir;
  const std::string name = dir.File("db");
  testing::WriteBytes(name, {0});
  constexpr int R = TKRVDatabaseFile::kAccessRead, RW = TKRVDatabaseFile::kAccessReadWrite;
  constexpr int None = TKRVDatabaseFile::kShareNone, All = TKRVDatabaseFile::kShareReadWrite,
                Read = TKRVDatabaseFile::kShareRead;
  struct Case {
    const char* name;
    int access1, share1, access2, share2;
    bool together;
  };
  // Each case opens the file with `first` and then tries `second`. Only `together` cases may
  // succeed; the others must fail with the share-conflict code.
  const Case cases[] = {
      {"two shared writers", RW, All, RW, All, true},
      {"a reader beside a shared writer", RW, All, R, All, true},
      {"anything beside share none", RW, None, R, All, false},
      {"share none beside a reader", R, All, RW, None, false},
      {"a writer beside 'others may only read'", R, Read, RW, All, false},
      {"a reader beside 'others may only read'", RW, Read, R, All, true},
      {"'others may only read' beside a writer", RW, All, R, Read, false},
  };
  for (const Case& c : cases) {
    // New objects for every case, so no open carries over from the case before.
    TKRVDatabaseFile first, second;
    first.OpenFile(name, c.access1, c.share1);
    const int code = ErrorCode([&] { second.OpenFile(name, c.access2, c.share2); });
    EXPECT_EQ(code, c.together ? 0 : 30364) << c.name;
  }
}

TEST(DatabaseFile, AReadThatCannotDeliverEveryByteFailsWithTheCallersCode) {
  TestFolder dir;
  const std::string name = dir.File("db");
  testing::WriteBytes(name, std::vector<uint8_t>(100, 7));
  TKRVDatabaseFile f;
  f.OpenFile(name, TKRVDatabaseFile::kAccessReadWrite, TKRVDatabaseFile::kShareReadWrite);
  uint8_t buffer[64];
  try {
    // The 100-byte file holds only 20 bytes from position 80, so a 64-byte ReadBuffer must raise
    // the code the caller passed in.
    f.ReadBuffer(buffer, 80, 64, 10474);
    FAIL() << "a read past the end of the file delivered only 20 bytes";
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.NativeError(), 10474);
    EXPECT_NE(e.Message().find("Cannot Read from file: '" + name + "' Position = 80, Count = 64"), std::string::npos)
        << e.Message();
  }
  // ReadAvailable gives back what it delivered instead of raising: 100 - 80 = 20 bytes.
  EXPECT_EQ(f.ReadAvailable(buffer, 80, 64, 10474), 20);
  EXPECT_FALSE(f.ConnectionLost()) << "the end of the file is no lost connection";

  TKRVDatabaseFile readOnly;
  readOnly.OpenFile(name, TKRVDatabaseFile::kAccessRead, TKRVDatabaseFile::kShareReadWrite);
  // A read-only open refuses writes and resizing with one code, and the file keeps its 100 bytes.
  EXPECT_EQ(ErrorCode([&] { readOnly.WriteBuffer(buffer, 0, 1, 10475); }), 40406);
  EXPECT_EQ(ErrorCode([&] { readOnly.SetSize(0); }), 40406);
  EXPECT_EQ(testing::ReadBytes(name).size(), 100u);
}

TEST(DatabaseFile, AnInputOutputErrorLosesTheConnectionForGood) {
  TestFolder dir;
  const std::string name = dir.File("db");
  testing::WriteBytes(name, std::vector<uint8_t>(100, 7));
  // The second pwrite fails with EIO, so the first WriteBuffer succeeds and the second one fails.
  TKRVFaultPlan plan = testing::FaultPlan("op=pwrite,n=2,action=eio");
  TKRVFaultyFileSystem fs(LinuxFileSystem(), plan);
  TKRVDatabaseFile f(fs);
  f.OpenFile(name, TKRVDatabaseFile::kAccessReadWrite, TKRVDatabaseFile::kShareReadWrite);
  uint8_t byte = 1;
  f.WriteBuffer(&byte, 0, 1, 10469);
  // The failing write raises the caller's code and marks the connection as lost.
  EXPECT_EQ(ErrorCode([&] { f.WriteBuffer(&byte, 0, 1, 10469); }), 10469);
  EXPECT_TRUE(f.ConnectionLost());
  // The file is not reopened behind the caller's back: every later call fails.
  EXPECT_EQ(ErrorCode([&] { f.WriteBuffer(&byte, 0, 1, 10469); }), 40401);
  EXPECT_EQ(ErrorCode([&] { f.ReadBuffer(&byte, 0, 1, 10474); }), 40401);
  EXPECT_EQ(ErrorCode([&] { f.LockByte(1, 360); }), 40401);
  // Only closing and reopening gives a working file object again.
  f.CloseFile();
  f.OpenFile(name, TKRVDatabaseFile::kAccessReadWrite, TKRVDatabaseFile::kShareReadWrite);
  EXPECT_FALSE(f.ConnectionLost());
}

TEST(DatabaseFile, ByteLocksFollowTheRulesOfTheFileFormatWithinOneProcess) {
  TestFolder dir;
  const std::string name = dir.File("db");
  testing::WriteBytes(name, {0});
  TKRVDatabaseFile a, b;
  a.OpenFile(name, TKRVDatabaseFile::kAccessReadWrite, TKRVDatabaseFile::kShareReadWrite);
  b.OpenFile(name, TKRVDatabaseFile::kAccessReadWrite, TKRVDatabaseFile::kShareReadWrite);
  EXPECT_FALSE(a.IsByteLocked(360));
  // Locks 1 byte at 360, the header lock position. An owner cannot lock a byte it already holds.
  ASSERT_TRUE(a.LockByte(1, 360));
  EXPECT_FALSE(a.LockByte(1, 360)) << "a second lock by the same owner";
  EXPECT_FALSE(b.LockByte(1, 360)) << "another file object of this process";
  EXPECT_TRUE(a.IsByteLocked(360));
  // IsByteLocked reports the lock without taking it, so probing leaves the lock with its holder.
  EXPECT_TRUE(b.IsByteLocked(360)) << "the probe did not release the lock";
  // A slot owner created by NewLockOwner conflicts with its own file object as any other owner
  // would.
  auto slot = a.NewLockOwner();
  EXPECT_FALSE(slot->LockByte(1, 360)) << "a slot owner of the same file object";
  EXPECT_TRUE(slot->LockByte(1, 361));
  // An owner cannot unlock a byte that another owner holds.
  EXPECT_FALSE(a.UnlockByte(1, 361)) << "a range another owner holds";
  EXPECT_TRUE(a.UnlockByte(1, 360));
  EXPECT_TRUE(b.LockByte(1, 360));
  // Destroying the slot owner releases 361 without an unlock call.
  slot.reset();
  EXPECT_FALSE(a.IsByteLocked(361)) << "an owner's locks end with it";
}

// Puts a plausible header for a database of `pages` pages at `offset` of `bytes`.
void PutHeader(std::vector<uint8_t>& bytes, size_t offset, int32_t pages) {
  // Grows the buffer to cover the prefix and the page area, so that Sane's size check passes. For
  // example, offset 0 and 1 page need 380 + 4096 = 4476 bytes.
  bytes.resize(std::max(bytes.size(), offset + kFilePrefixSize + size_t{4096} * pages));
  // Uses a page size of 4096 and 8 pages an extent, which ValidPageGeometry accepts.
  TKRVMainHeader h = TKRVMainHeader::ForNewFile(4096, 8, false);
  h.TotalPageCount = pages;
  h.LastUsedPageNo = pages - 1;
  h.Encode(bytes.data() + offset);
}

TEST(DatabaseFile, FindsTheDatabaseAndOnlyWhereAPlausibleHeaderStands) {
  TestFolder dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t offset;
    bool readOnly;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b;
    PutHeader(b, 0, 1);
    cases.push_back({"at the start", b, 0, false});
  }
  {
    std::vector<uint8_t> b(12345, 'x');
    PutHeader(b, 12345, 1);
    cases.push_back({"after 12345 bytes of another file", b, 12345, false});
  }
  {
    // A match that straddles the end of the first 10000-byte window.
    std::vector<uint8_t> b(9990, 'x');
    PutHeader(b, 9990, 1);
    cases.push_back({"across the window edge", b, 9990, false});
  }
  {
    // The pattern inside data, with a header no database can have, is not taken.
    std::vector<uint8_t> b(5000, 'x');
    // Puts a correct signature and header size at 100 but leaves page size 0, so the geometry
    // check fails and the search reports offset 0.
    std::memcpy(b.data() + 100, kDatabaseSignature.data(), kSignatureSize);
    StoreU16(b.data() + 116, kMainHeaderSize);
    cases.push_back({"a pattern inside data", b, 0, false});
  }
  {
    // The start is damaged (the size word is wrong): a match further on opens read-only.
    std::vector<uint8_t> b;
    PutHeader(b, 0, 3);
    PutHeader(b, 2000, 1);
    // Sets the size word at the start to 77 instead of 76. The 3-page file is 380 + 3 x 4096 =
    // 12668 bytes, and the header at 2000 needs only 2000 + 4476, so that header is found and
    // opened read-only.
    StoreU16(b.data() + 16, 77);
    cases.push_back({"a damaged start", b, 2000, true});
  }
  // A two-byte file cannot hold a signature, and it gives offset 0 and not read-only.
  cases.push_back({"a file shorter than a signature", {'K', 'O'}, 0, false});
  for (const Case& c : cases) {
    testing::WriteBytes(dir.File("db"), c.bytes);
    TKRVDatabaseFile f;
    f.OpenFile(dir.File("db"), TKRVDatabaseFile::kAccessRead, TKRVDatabaseFile::kShareReadWrite);
    const TKRVSignatureSearch found = f.FindSignature();
    EXPECT_EQ(found.DatabaseOffset, c.offset) << c.name;
    EXPECT_EQ(found.ReadOnly, c.readOnly) << c.name;
  }
}

}  // namespace
}  // namespace korvel
