// TKRVDiskDatabaseData: the engine database of a database file: its tables are the tables
// of the file's table list, opened as TKRVDiskTableData objects, and its page manager is
// the file's. Object ids come from the file; a session's changes are committed through the
// file's journal (TKRVDiskDatabase::Commit) or rolled back, after which every open table
// reads its counters again.
//
// A table object is made when a cursor first names the table (to open it, or to create a
// table of that name) and lives until the table is dropped or the database closes. An
// object whose table is not in the file and that is not being created is not found.
//
// System session (-2): schema changes (create, drop, rename) are written in it and
// committed at once (CommitSystem); a failed commit rolls it back, which also reloads the
// table list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/database_data.h"

namespace korvel {

class TKRVBaseSession;
class TKRVDiskDatabase;

class TKRVDiskDatabaseData : public TKRVDatabaseData {
 public:
  explicit TKRVDiskDatabaseData(TKRVDiskDatabase& file);
  ~TKRVDiskDatabaseData() override;

  // Connects the session through the file's session slots (its id becomes its slot, or 0
  // single-user) and attaches it.
  void ConnectSession(TKRVBaseSession& session);
  // Detaches the session and disconnects it; after the last one every table object is
  // freed and the file closes.
  void DisconnectSession(TKRVBaseSession& session);

  void GetTableNames(std::vector<std::string>& names) override;
  TKRVTableData* OpenTableData(TKRVTableCursor& cursor) override;
  TKRVTableData* FindTableData(TKRVTableCursor& cursor) override;
  int32_t NextObjectID() override;
  void ApplyChanges(int32_t sessionID) override;
  void DiscardChanges(int32_t sessionID) override;

  // A read-only process reads between these two (they nest): the file's header lock is held
  // so that no commit of the writer runs meanwhile, and a commit seen since the last read
  // makes every open table read its definitions and counters again. Nothing for a writer.
  void BeginRead();
  void EndRead() noexcept;

  // Commits the system session; on failure rolls it back and passes the failure on.
  void CommitSystem();
  void RollbackSystem() noexcept;

  TKRVDiskDatabase& File() const noexcept { return file_; }
  // Frees every table object (before the file closes).
  void CloseTables() noexcept { FreeTables(); }

 private:
  TKRVDiskDatabase& file_;
  int readDepth_ = 0;
};

// Holds a read of a table operation (BeginRead / EndRead) for a scope.
class TKRVDiskRead {
 public:
  explicit TKRVDiskRead(TKRVDiskDatabaseData& database) : database_(database) { database_.BeginRead(); }
  ~TKRVDiskRead() { database_.EndRead(); }
  TKRVDiskRead(const TKRVDiskRead&) = delete;
  TKRVDiskRead& operator=(const TKRVDiskRead&) = delete;

 private:
  TKRVDiskDatabaseData& database_;
};

}  // namespace korvel
