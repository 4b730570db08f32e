#include "engine/core/database_data.h"

#include <algorithm>

#include "engine/core/page_manager.h"
#include "engine/core/session.h"
#include "engine/core/table_data.h"
#include "platform/text/case_mapping.h"
#include "platform/text/collation.h"

namespace korvel {

TKRVDatabaseData::TKRVDatabaseData(std::string_view databaseName) : FDatabaseName(databaseName) {
  // The order of string keys is kept in indexes: once a database exists the collation that
  // built them may no longer change.
  platform::FixCollationLocale();
  TKRVDatabaseList::Instance().Register(this);
}

TKRVDatabaseData::~TKRVDatabaseData() {
  FreeTables();
  TKRVDatabaseList::Instance().Unregister(this);
}

void TKRVDatabaseData::FreeTables() noexcept {
  // Tables leave the list before they are destroyed, so that none is seen half gone.
  std::vector<std::unique_ptr<TKRVTableData>> tables;
  tables.swap(FTables);
  tables.clear();
}

void TKRVDatabaseData::AddSession(TKRVBaseSession& session) {
  platform::RecursiveLockGuard guard(FLock);
  if (std::find(FSessions.begin(), FSessions.end(), &session) == FSessions.end()) FSessions.push_back(&session);
  session.SetSessionID(0);
}

void TKRVDatabaseData::RemoveSession(TKRVBaseSession& session) {
  platform::RecursiveLockGuard guard(FLock);
  std::erase(FSessions, &session);
}

bool TKRVDatabaseData::HasSessions() {
  platform::RecursiveLockGuard guard(FLock);
  return !FSessions.empty();
}

void TKRVDatabaseData::GetTableNames(std::vector<std::string>& names) {
  platform::RecursiveLockGuard guard(FLock);
  names.clear();
  for (const auto& table : FTables) names.push_back(table->TableName());
}

TKRVTableData* TKRVDatabaseData::OpenTableData(TKRVTableCursor&) { return nullptr; }

TKRVTableData* TKRVDatabaseData::FindTable(std::string_view tableName) {
  platform::RecursiveLockGuard guard(FLock);
  for (const auto& table : FTables)
    if (platform::SameIdentifier(table->TableName(), tableName)) return table.get();
  return nullptr;
}

TKRVTableData* TKRVDatabaseData::FindTableData(TKRVTableCursor& cursor) { return FindTable(cursor.TableName()); }

TKRVTableData* TKRVDatabaseData::GetTableData(TKRVTableCursor& cursor) {
  platform::RecursiveLockGuard guard(FLock);
  if (TKRVTableData* table = FindTableData(cursor)) return table;
  return OpenTableData(cursor);
}

int32_t TKRVDatabaseData::NextObjectID() { return -1; }

void TKRVDatabaseData::ApplyChanges(int32_t sessionID) {
  platform::RecursiveLockGuard guard(FLock);
  if (FPageManager != nullptr) FPageManager->ApplyChanges(sessionID);
}

void TKRVDatabaseData::DiscardChanges(int32_t sessionID) {
  platform::RecursiveLockGuard guard(FLock);
  if (FPageManager != nullptr) FPageManager->DiscardChanges(sessionID);
  for (const auto& table : FTables) table->AfterRollback(sessionID);
}

bool TKRVDatabaseData::TableExists(std::string_view tableName) {
  platform::RecursiveLockGuard guard(FLock);
  std::vector<std::string> names;
  GetTableNames(names);
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return platform::SameIdentifier(name, tableName); });
}

TKRVTableData& TKRVDatabaseData::AddTable(std::unique_ptr<TKRVTableData> table) {
  platform::RecursiveLockGuard guard(FLock);
  FTables.push_back(std::move(table));
  return *FTables.back();
}

void TKRVDatabaseData::FreeTable(TKRVTableData& table) {
  platform::RecursiveLockGuard guard(FLock);
  auto it = std::find_if(FTables.begin(), FTables.end(), [&](const auto& t) { return t.get() == &table; });
  if (it == FTables.end()) return;
  std::unique_ptr<TKRVTableData> gone = std::move(*it);
  FTables.erase(it);
}

TKRVDatabaseList& TKRVDatabaseList::Instance() {
  static TKRVDatabaseList list;
  return list;
}

void TKRVDatabaseList::Register(TKRVDatabaseData* database) {
  std::lock_guard guard(FLock);
  FDatabases.push_back(database);
}

void TKRVDatabaseList::Unregister(TKRVDatabaseData* database) noexcept {
  std::lock_guard guard(FLock);
  std::erase(FDatabases, database);
}

TKRVDatabaseData* TKRVDatabaseList::Find(std::string_view name) {
  std::lock_guard guard(FLock);
  for (TKRVDatabaseData* database : FDatabases)
    if (database->DatabaseName() == name) return database;
  return nullptr;
}

std::vector<TKRVDatabaseData*> TKRVDatabaseList::Databases() {
  std::lock_guard guard(FLock);
  return FDatabases;
}

int TKRVDatabaseList::Count() {
  std::lock_guard guard(FLock);
  return static_cast<int>(FDatabases.size());
}

}  // namespace korvel
