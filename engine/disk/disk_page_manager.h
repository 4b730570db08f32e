// TKRVDiskPageManager: the page manager of a database file. It creates and opens the file
// (its prefix: main header, crypto header, lock area and object-id counter), hands out the
// pages of its page area through the base class's sessions and shared cache, keeps the
// free-space map (TKRVDatabaseFreeSpaceManager), and commits a session's pages so that
// the commit survives a crash or a loss of power whole or not at all.
//
// Pages: page n lies at DatabaseOffset + 380 + n x PageSize and begins with the 40-byte
// header of disk_page_header.h. Reading a page checks that its number lies in the page area
// (10471), reads every byte of it (a short or failed read raises 10474, the page never
// stays in the cache), checks the "KRVP" signature of a page in use that is not a system
// page (20153) and the data checksum of a plain page that carries one (40404). Writing adds
// one to the stamp and seals the data checksum into a copy of the page; the cached page
// takes the new header only once the write succeeded. PFS and EAM pages (system pages) are
// read and written by the free-space manager alone: fetching or removing one through a
// session raises 30434.
//
// Commit (ApplyChanges), under the header lock (lock-area byte 4, 20213 when it cannot be
// had):
//   1. the header is read again; a State other than 2 means a commit of this or another
//      process did not finish, and nothing is committed over it (40402) until the database
//      has been opened again and recovered;
//   2. the rollback journal is written and made durable: the prefix, and every page the
//      commit overwrites or frees as it is on disk now, with the PFS and EAM pages that
//      freeing changes; pages the session added are new and need no copy;
//   3. the header with State 1, then the pages and the frees; fdatasync;
//   4. the header with CommitCounter + 1 and State 2; fdatasync;
//   5. the journal is removed and its directory synced: the commit has happened. Only then
//      are the pages that the frees left past the end of the page area cut off.
// A failure before step 3 leaves the database untouched (the journal is removed again). A
// failure from step 3 on leaves the journal hot and this manager refusing every further
// commit and allocation (40402): opening the database again rolls the journal back. With
// SetSynchronous(false) the barriers are left out (faster, but a loss of power may then
// lose or tear a commit; a killed process still loses nothing).
//
// Allocation and freeing outside a commit change the PFS and EAM pages and the header at
// once, as the free-space manager describes; after a crash they can only leave pages marked
// used that nothing refers to. Growing writes the new size and the new map pages and syncs
// before the header says the file is larger; shrinking writes and syncs the header before
// the file is cut.
//
// Opening (OpenDatabaseFile) finds the database in its file, takes the header lock at the
// database's own offset, and looks for a hot journal: a process that may write and is the
// only one with the file open rolls it back; any other raises "Database is locked" (20230)
// and reads nothing. It then reads and checks the header (10470 for a wrong signature,
// 20237 for values no file can have) and reports RepairNeeded when State is not 2 or the
// file is of an old format.
//
// Read-only observers: a process that reads a file another process writes calls BeginRead
// and EndRead around each unit of reading. BeginRead takes the header lock (so no commit
// runs meanwhile), refuses to read while a hot journal shows a commit that crashed half
// way (20230), and drops the cached pages when CommitCounter has moved since the last
// unit: it answers whether it did, so that the caller drops what it built from them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/page_manager.h"
#include "engine/disk/database_file.h"
#include "engine/disk/database_header.h"
#include "engine/disk/page_cipher.h"
#include "engine/disk/table_pages_cache.h"

namespace korvel {

class TKRVDatabaseFreeSpaceManager;
struct TKRVJournalImage;

class TKRVDiskPageManager : public TKRVPageManager {
 public:
  // File-level lock waits: tries x pause.
  static constexpr int kLockTries = 4500;
  static constexpr int kLockPauseMs = 20;

  explicit TKRVDiskPageManager(IKRVFileSystem& fileSystem = LinuxFileSystem());
  ~TKRVDiskPageManager() override;

  // --- the file ---
  // A new file with the header, crypto header, lock area and object-id counter, and no
  // pages. 10461 while a file is open; 20237 for a page size or extent no file can have;
  // 40400 for an existing file unless `overwrite`; 40407 for a password without a cipher.
  void CreateDatabaseFile(const std::string& fileName, const TKRVPassword& password, uint16_t extentPageCount,
                          uint16_t pageSize, bool overwrite = false);
  // Opens and checks a file. `password` receives the file's algorithm; `multiUser` is
  // switched off for an exclusive open and for a file this process may not write;
  // `readOnly` is set when the file cannot be written or another process has it open
  // (single-user). 10462 while a file is open, 20230 when the header lock cannot be had
  // or a hot journal cannot be rolled back by this process, 10470, 20237, 30445, 40403,
  // 40407, 40409.
  void OpenDatabaseFile(const std::string& fileName, TKRVPassword& password, bool& multiUser, bool exclusive,
                        bool& repairNeeded, bool& readOnly);
  void CloseDatabaseFile();
  bool IsOpen() const;

  void ReadHeader();   // 10464
  void WriteHeader();  // 10462
  // Recursive; only the outermost call touches the file's lock. False when the lock could
  // not be had within the lock tries.
  bool LockHeader();
  void UnlockHeader() noexcept;
  bool LockTables();
  bool UnlockTables();
  // The next object id: 30399 when no file is open, 30401 when its lock cannot be had. A
  // read-only file stores nothing and returns ids above every one it returned before.
  int32_t GetNextObjectID();

  const TKRVPassword& Password() const { return password_; }
  bool Encrypted() const { return header_.Encrypted != 0; }
  void SetCipher(IKRVPageCipher* cipher) { cipher_ = cipher; }

  // --- pages (virtual operations of the base) ---
  // Re-reads the header under the header lock (20236) and answers TotalPageCount.
  int32_t GetUsedPageCount() override;
  bool IsPageCurrent(int32_t sessionID, TKRVPage& page) override;
  void PageFetched(int32_t sessionID, TKRVPage& page) override;
  void AllocatePage(TKRVPage& page) override;
  void FreePage(int32_t pageNo) override;
  void ReadPage(TKRVPage& page) override;
  void WritePage(TKRVPage& page) override;
  void RemovePage(int32_t sessionID, int32_t pageNo) override;
  TKRVPinnedPage GetPage(int32_t sessionID, int32_t pageNo, bool recheck = false,
                         uint8_t expectedType = kAnyPageType) override;
  void ApplyChanges(int32_t sessionID) override;

  // --- further page operations ---
  // Part of a page, straight from or to the file. 10476 / 10477 when offset + count passes
  // the page; I/O codes 10474 / 10475.
  void ReadPagePart(void* buffer, int32_t pageNo, int32_t count, int32_t offset);
  void WritePagePart(const void* buffer, int32_t pageNo, int32_t count, int32_t offset);
  // Multi-user: the stamp of a page on disk; 0x7FFFFFFF when it cannot be read.
  int32_t GetPageVersionOnDisk(int32_t pageNo);
  void SetPageVersionOnDisk(int32_t pageNo, int32_t value);
  bool LockPageByte(int32_t pageNo, int32_t offset);
  bool UnlockPageByte(int32_t pageNo, int32_t offset);
  bool IsPageByteLocked(int32_t pageNo, int32_t offset);
  bool IsPageRegionLocked(int32_t pageNo, int32_t offset, int32_t count);
  // The page area grows by `count` pages (the file first, then the count in memory).
  void GrowFile(int32_t count);
  // The page area loses its last `count` pages: the header first, then the file.
  void TruncatePages(int32_t count);
  // Cuts off every page after the last page in use.
  void TruncateFile();

  // --- read-only observers ---
  bool BeginRead();
  void EndRead();

  // --- state ---
  TKRVDatabaseFreeSpaceManager& FreeSpace();
  TKRVDatabaseFile& File() { return file_; }
  TKRVDiskTablePagesCacheManager& PagesCache() { return pagesCache_; }
  const TKRVMainHeader& Header() const { return header_; }
  int64_t DatabaseOffset() const { return databaseOffset_; }
  int64_t PagePosition(int32_t pageNo) const { return page0Position_ + int64_t{pageNo} * PageSize(); }
  bool MultiUser() const { return multiUser_; }
  bool Exclusive() const { return exclusive_; }
  bool ReadOnly() const { return readOnly_; }
  // Writes are refused from now on (another process holds the database).
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  // A commit failed part-way: nothing more is committed until the database is reopened.
  bool Broken() const { return broken_; }
  bool Synchronous() const { return synchronous_; }
  void SetSynchronous(bool synchronous) { synchronous_ = synchronous; }
  // Calls `tryLock` up to the lock tries, pausing between failures with this manager's
  // lock left; answers whether it succeeded.
  bool RetryLock(const std::function<bool()>& tryLock);
  // How long file-level locks are waited for (tests shorten it).
  void SetLockRetry(int tries, int pauseMs);
  int LockTries() const { return lockTries_; }
  int LockPauseMs() const { return lockPauseMs_; }
  std::string JournalPath() const;

 private:
  friend class TKRVDatabaseFreeSpaceManager;

  void CheckFileOpen(int nativeError) const;
  void CheckCanWrite() const;
  bool IsFileReadOnly(const std::string& fileName, bool& multiUser);
  void RecoverJournal();
  // The crypto header (and the password check), the lock area and the positions after it.
  void ReadPrefixAfterHeader();
  // 10471 for a page outside the page area (as the header on disk says it now, for a process
  // that shares the file).
  void CheckPageNo(int32_t pageNo);
  // Whole pages straight from or to the file (system pages, journal images).
  void ReadRawPage(int32_t pageNo, uint8_t* buffer, int nativeError);
  void WriteRawPage(int32_t pageNo, uint8_t* buffer, int nativeError, bool seal);
  void SyncData();
  void CollectJournal(int32_t sessionID, TKRVJournalImage& image);
  void CutDeferredPages() noexcept;

  TKRVDatabaseFile file_;
  std::unique_ptr<TKRVDatabaseFreeSpaceManager> freeSpace_;
  TKRVDiskTablePagesCacheManager pagesCache_;
  TKRVMainHeader header_;
  TKRVCryptoHeader crypto_;
  TKRVPassword password_;
  IKRVPageCipher* cipher_ = nullptr;
  int64_t databaseOffset_ = 0;
  int64_t page0Position_ = kPageAreaPosition;
  int64_t noidPosition_ = kNextObjectIDPosition;
  int headerLockDepth_ = 0;
  int lockTries_ = kLockTries;
  int lockPauseMs_ = kLockPauseMs;
  bool multiUser_ = false;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool broken_ = false;
  bool synchronous_ = true;
  bool inCommit_ = false;
  bool cutDeferred_ = false;
  int32_t lastObjectID_ = INT32_MIN;
  int32_t observedCommitCounter_ = 0;
  bool observed_ = false;
  uint8_t expectedType_ = kAnyPageType;
};

// Holds the header lock for a scope; raises `nativeError` ("Database is locked") when it
// cannot be had.
class TKRVHeaderLock {
 public:
  TKRVHeaderLock(TKRVDiskPageManager& pages, int nativeError);
  ~TKRVHeaderLock() { pages_.UnlockHeader(); }
  TKRVHeaderLock(const TKRVHeaderLock&) = delete;
  TKRVHeaderLock& operator=(const TKRVHeaderLock&) = delete;

 private:
  TKRVDiskPageManager& pages_;
};

}  // namespace korvel
