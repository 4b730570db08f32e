// TKRVDiskDatabase: one open database file with its system structures: the disk page manager,
// the system directory, the active sessions file and the table list. It creates and opens
// databases, connects and disconnects sessions through the session slots, commits and rolls
// back, and keeps the table list. The engine's database data of a disk database (which ties
// the file to its tables) sits on one of these: every operation here is what that class
// forwards for the file.
//
// Creating never destroys a file: the new database is built and committed under a
// temporary name in the same directory and then renamed into place, refusing an existing
// file (40400) unless asked to overwrite; overwriting needs the old file to be open nowhere
// else (30361), and a crash at any point leaves either the old file or the new one.
//
// Sessions. Multi-user: each session takes the first session slot nobody holds, through a
// lock owner of its own (its slot number is its session id; 20094 when none is free).
// Single-user: every session of the process has id 0, and the first of them takes every
// slot at once (one lock per chain page of the sessions file) while holding the sessions
// file's lock; when any slot is held by another process, or a piece cannot be had, what was
// taken is given back and the database is read-only for this process, which then reads as
// an observer (BeginAccess). A sessions-file lock that cannot be had fails the connection
// with "Database is locked" (20230) rather than going on without it. Mixing the two modes
// in one process raises 20235. Disconnecting rolls the leaving session's changes back
// (every session in multi-user; the process's shared session when the last one leaves),
// gives its slots back, and closes the database after the last session.
//
// Read-only observers call BeginAccess / EndAccess around each unit of reading: the header
// lock is held in between (no commit can run), a crashed commit is refused (20230), and a
// commit of another process since the last unit makes BeginAccess drop the page cache,
// reload the table list and answer true, so that the caller drops what it cached too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/disk/disk_page_manager.h"
#include "engine/disk/internal_direct_file.h"
#include "engine/disk/system_directory.h"
#include "engine/disk/table_list_file.h"

namespace korvel {

// The locks of modified tables that a multi-user commit re-takes (supplied by the table
// lock manager).
class IKRVCommitLocks {
 public:
  virtual ~IKRVCommitLocks() = default;
  // Upgrades the session's edit locks for the commit; false when they cannot be had.
  virtual bool PrepareCommit(int32_t sessionID) = 0;
  virtual void EndTransaction(int32_t sessionID) = 0;
  // Gives back the session's write locks (rollback, disconnect).
  virtual void ReleaseWriteLocks(int32_t sessionID) = 0;
};

struct TKRVCreateDatabaseOptions {
  TKRVPassword Password;
  uint16_t PageSize = 4096;
  uint16_t ExtentPageCount = 8;
  // Session slots: 1 .. 65535.
  int32_t MaxConnections = 500;
  bool Overwrite = false;
};

struct TKRVOpenDatabaseOptions {
  TKRVPassword Password;
  bool MultiUser = false;
  bool Exclusive = false;
  bool ReadOnly = false;
  // Whether commits make themselves durable with their sync barriers (the default). Without
  // them a killed process still loses nothing, a loss of power may lose or tear commits.
  bool Synchronous = true;
};

// The active sessions file: a direct-access file of page type 5 whose byte k is the lock
// target of session slot k.
class TKRVActiveSessionsFile : public TKRVInternalDBDirectAccessFile {
 public:
  explicit TKRVActiveSessionsFile(TKRVDiskPageManager& pages);
  int32_t SlotCount() const { return GetSize(); }
};

class TKRVDiskDatabase {
 public:
  explicit TKRVDiskDatabase(IKRVFileSystem& fileSystem = LinuxFileSystem());
  TKRVDiskDatabase(const TKRVDiskDatabase&) = delete;
  TKRVDiskDatabase& operator=(const TKRVDiskDatabase&) = delete;
  // Closes the database, forgetting uncommitted changes.
  ~TKRVDiskDatabase();

  // A new database file holding page 0 (PFS), page 1 (EAM), the system directory at page 2,
  // the active sessions file and an empty table list; closed again. 40408 for a slot count
  // outside 1 .. 65535, 20237 for a page size or extent no file can have.
  void CreateDatabase(const std::string& fileName, const TKRVCreateDatabaseOptions& options);
  // Opens the file and its system structures; any failure closes everything again.
  void OpenDatabase(const std::string& fileName, const TKRVOpenDatabaseOptions& options);
  void CloseDatabase();
  bool IsOpen() const { return pages_.IsOpen(); }

  // Answers the session id. `multiUser` is the session's request; the first session takes
  // the database's effective mode (20235 for a later one that asks for the other).
  int32_t Connect(bool multiUser);
  void Disconnect(int32_t sessionID);
  int32_t ConnectedCount() const { return connected_; }

  // Multi-user: the commit locks first (20233); then the session's pages are committed
  // (durable when it returns). `flush` syncs the file once more.
  void Commit(int32_t sessionID, bool flush);
  void Rollback(int32_t sessionID);
  void Flush();
  void TruncateFile();

  int32_t GetNextTableID() { return pages_.GetNextObjectID(); }
  // Table list changes are written in the system session (-2); the caller commits it, or
  // rolls it back, which reloads the list.
  void AddTable(const TKRVTableListEntry& entry);
  TKRVTableListEntry GetTableInfo(std::string_view name) const;
  void DeleteTable(std::string_view name);
  void RenameTable(std::string_view oldName, std::string_view newName);
  std::vector<std::string> TableNames() const;
  // With the lock retries: 20210 / 20211.
  void LockTables();
  void UnlockTables();

  bool BeginAccess();
  void EndAccess();

  void SetCommitLocks(IKRVCommitLocks* locks) { commitLocks_ = locks; }
  void SetLockRetry(int tries, int pauseMs) { pages_.SetLockRetry(tries, pauseMs); }

  TKRVDiskPageManager& PageManager() { return pages_; }
  TKRVSystemDirectory& SystemDirectory() { return directory_; }
  TKRVActiveSessionsFile& SessionsFile() { return sessions_; }
  TKRVTableListFile& TableList() { return tables_; }
  const std::string& FileName() const { return fileName_; }
  const TKRVPassword& Password() const { return password_; }
  bool RepairNeeded() const { return repairNeeded_; }
  bool ReadOnly() const { return pages_.ReadOnly(); }
  bool MultiUser() const { return multiUser_; }
  bool Exclusive() const { return pages_.Exclusive(); }
  // This process holds every session slot (single-user writer).
  bool HoldsAllSlots() const { return holdsAllSlots_; }
  int32_t SlotCount() const { return sessions_.SlotCount(); }
  uint16_t PageSize() const { return pages_.PageSize(); }
  uint16_t ExtentPageCount() const { return pages_.Header().ExtentPageCount; }

 private:
  void OpenStructures();
  void CloseStructures() noexcept;
  bool LockSessionsFile();
  void ConnectSingleUser();
  void ReleaseAllSlots();

  TKRVDiskPageManager pages_;
  TKRVSystemDirectory directory_;
  TKRVActiveSessionsFile sessions_;
  TKRVTableListFile tables_;
  IKRVCommitLocks* commitLocks_ = nullptr;
  std::string fileName_;
  TKRVPassword password_;
  bool repairNeeded_ = false;
  bool multiUser_ = false;
  bool holdsAllSlots_ = false;
  int32_t connected_ = 0;
  // Multi-user: the lock owner of each slot in use.
  std::unordered_map<int32_t, std::unique_ptr<TKRVFileLockOwner>> slotOwners_;
};

}  // namespace korvel
