// TKRVDatabaseData: one open database inside the engine: its lock, the sessions attached to
// it, its open tables and, for a database file, its own page manager. Every table
// operation of the database runs under its lock, so one database serves one thread at a
// time; the lock is re-entrant.
//
// Every database is entered in the process-wide TKRVDatabaseList while it exists. The
// database owns its open tables; destroying it destroys them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/recursive_lock.h"

namespace korvel {

class TKRVBaseSession;
class TKRVPageManager;
class TKRVTableCursor;
class TKRVTableData;

class TKRVDatabaseData {
 public:
  explicit TKRVDatabaseData(std::string_view databaseName);
  TKRVDatabaseData(const TKRVDatabaseData&) = delete;
  TKRVDatabaseData& operator=(const TKRVDatabaseData&) = delete;
  virtual ~TKRVDatabaseData();

  void LockDatabase() { FLock.Lock(); }
  void UnlockDatabase() { FLock.Unlock(); }
  platform::RecursiveLock& Lock() noexcept { return FLock; }

  // --- virtual operations, in slot order ---
  // Attaches a session under the lock; its id becomes 0.
  virtual void AddSession(TKRVBaseSession& session);
  virtual void RemoveSession(TKRVBaseSession& session);
  // The names of the open tables (concrete databases list all their tables).
  virtual void GetTableNames(std::vector<std::string>& names);
  // A new table data object for the cursor's table, or nullptr (the base has none).
  virtual TKRVTableData* OpenTableData(TKRVTableCursor& cursor);
  // The open table whose name equals the cursor's table name without regard to case.
  virtual TKRVTableData* FindTableData(TKRVTableCursor& cursor);
  // Under the lock: the open table, else a newly opened one.
  virtual TKRVTableData* GetTableData(TKRVTableCursor& cursor);
  // A new object id for a definition; -1 in the base.
  virtual int32_t NextObjectID();
  // Under the lock: the page manager's changes of the session are applied or discarded;
  // a discard then lets every open table rebuild the session's stale temporary indexes.
  virtual void ApplyChanges(int32_t sessionID);
  virtual void DiscardChanges(int32_t sessionID);

  // Whether a table of that name (without regard to case) is among GetTableNames.
  bool TableExists(std::string_view tableName);
  bool HasSessions();
  // The open table of that name (without regard to case), or nullptr.
  TKRVTableData* FindTable(std::string_view tableName);

  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  TKRVPageManager* PageManager() const noexcept { return FPageManager; }
  int TableCount() const noexcept { return static_cast<int>(FTables.size()); }
  TKRVTableData& Table(int index) const { return *FTables.at(static_cast<size_t>(index)); }

  // Takes ownership of an open table; answers it.
  TKRVTableData& AddTable(std::unique_ptr<TKRVTableData> table);
  // Destroys an open table.
  void FreeTable(TKRVTableData& table);

 protected:
  void SetPageManager(TKRVPageManager* pageManager) noexcept { FPageManager = pageManager; }
  // Destroys every open table (for destructors of databases whose tables use their parts).
  void FreeTables() noexcept;

 private:
  platform::RecursiveLock FLock;
  std::vector<TKRVBaseSession*> FSessions;
  std::vector<std::unique_ptr<TKRVTableData>> FTables;
  std::string FDatabaseName;
  TKRVPageManager* FPageManager = nullptr;
};

// The process-wide list of open databases, thread-safe.
class TKRVDatabaseList {
 public:
  static TKRVDatabaseList& Instance();

  // The database named `name` (exactly), or nullptr.
  TKRVDatabaseData* Find(std::string_view name);
  std::vector<TKRVDatabaseData*> Databases();
  int Count();

 private:
  friend class TKRVDatabaseData;
  TKRVDatabaseList() = default;
  void Register(TKRVDatabaseData* database);
  void Unregister(TKRVDatabaseData* database) noexcept;

  std::mutex FLock;
  std::vector<TKRVDatabaseData*> FDatabases;
};

}  // namespace korvel
