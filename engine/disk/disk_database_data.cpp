/*
 * Adapts a TKRVDiskDatabase to the engine's database interface. Sessions connect through the file
 * before they are attached; table objects are made on demand and checked against the file's table
 * list; commits, rollbacks and observer reads go to the file first and then to every open table.
 * All members shown except the constructor, destructor, NextObjectID, CommitSystem and
 * RollbackSystem take the object's recursive lock.
 */
#include "engine/disk/disk_database_data.h"

#include <memory>

#include "engine/core/page_manager.h"
#include "engine/core/session.h"
#include "engine/core/table_cursor.h"
#include "engine/disk/disk_database.h"
#include "engine/disk/disk_table_data.h"
#include "platform/text/case_mapping.h"

namespace korvel {

TKRVDiskDatabaseData::TKRVDiskDatabaseData(TKRVDiskDatabase& file)
    : TKRVDatabaseData(file.FileName()), file_(file) {
  // Engine page access goes through the same page manager that the file commits with.
  SetPageManager(&file.PageManager());
}

TKRVDiskDatabaseData::~TKRVDiskDatabaseData() { FreeTables(); }

void TKRVDiskDatabaseData::ConnectSession(TKRVBaseSession& session) {
  platform::RecursiveLockGuard guard(Lock());
  // The file connection comes first so that its id is known; if attaching fails, the slot is given
  // back and the session's id is left unset.
  const int32_t id = file_.Connect(session.MultiUser());
  try {
    AddSession(session);
  } catch (...) {
    file_.Disconnect(id);
    throw;
  }
  session.SetSessionID(id);
}

void TKRVDiskDatabaseData::DisconnectSession(TKRVBaseSession& session) {
  platform::RecursiveLockGuard guard(Lock());
  RemoveSession(session);
  // Tables are freed before the last Disconnect closes the file under them.
  if (!HasSessions()) FreeTables();
  file_.Disconnect(session.SessionID());
}

void TKRVDiskDatabaseData::GetTableNames(std::vector<std::string>& names) {
  platform::RecursiveLockGuard guard(Lock());
  names = file_.TableNames();
}

TKRVTableData* TKRVDiskDatabaseData::FindTableData(TKRVTableCursor& cursor) {
  platform::RecursiveLockGuard guard(Lock());
  TKRVTableData* table = FindTable(cursor.TableName());
  if (table == nullptr) return nullptr;
  // An object left from a table that is gone (or was never created) is not the table.
  return TableExists(cursor.TableName()) ? table : nullptr;
}

TKRVTableData* TKRVDiskDatabaseData::OpenTableData(TKRVTableCursor& cursor) {
  platform::RecursiveLockGuard guard(Lock());
  // An existing object is reused; otherwise one is made whether or not the file lists the table,
  // so a cursor creating the table gets an object.
  if (TKRVTableData* table = FindTable(cursor.TableName())) return table;
  return &AddTable(std::make_unique<TKRVDiskTableData>(*this, cursor.TableName()));
}

int32_t TKRVDiskDatabaseData::NextObjectID() { return file_.GetNextTableID(); }

void TKRVDiskDatabaseData::ApplyChanges(int32_t sessionID) {
  platform::RecursiveLockGuard guard(Lock());
  file_.Commit(sessionID, false);
  // The file commit runs first, then each table applies that session's temporary pages.
  for (int i = 0; i < TableCount(); ++i) static_cast<TKRVDiskTableData&>(Table(i)).ApplyTemporaryPages(sessionID);
}

void TKRVDiskDatabaseData::BeginRead() {
  platform::RecursiveLockGuard guard(Lock());
  if (!file_.ReadOnly() || !file_.IsOpen()) return;
  // Only the outermost call does the work: depth 0 to 1 begins access, while 1 to 2 just counts.
  if (readDepth_++ > 0) return;
  try {
    // False means no other commit was seen, so tables keep what they hold.
    if (!file_.BeginAccess()) return;
    for (int i = 0; i < TableCount(); ++i) static_cast<TKRVDiskTableData&>(Table(i)).Reload(0);
  } catch (...) {
    EndRead();
    throw;
  }
}

void TKRVDiskDatabaseData::EndRead() noexcept {
  platform::RecursiveLockGuard guard(Lock());
  // An EndRead without a matching BeginRead is ignored, and only the outermost one ends access.
  if (readDepth_ == 0 || --readDepth_ > 0) return;
  try {
    file_.EndAccess();
  } catch (...) {
  }
}

void TKRVDiskDatabaseData::DiscardChanges(int32_t sessionID) {
  platform::RecursiveLockGuard guard(Lock());
  file_.Rollback(sessionID);
  for (int i = 0; i < TableCount(); ++i) Table(i).AfterRollback(sessionID);
}

void TKRVDiskDatabaseData::CommitSystem() {
  try {
    file_.Commit(kSystemSessionID, false);
  } catch (...) {
    // A failed system commit is rolled back before the failure is passed on, which also reloads
    // the table list.
    RollbackSystem();
    throw;
  }
}

void TKRVDiskDatabaseData::RollbackSystem() noexcept {
  try {
    file_.Rollback(kSystemSessionID);
  } catch (...) {
  }
}

}  // namespace korvel
