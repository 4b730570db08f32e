/*
 * Attaches a local session to one engine database and runs its transactions. Connect holds the
 * engine's database-list lock, picks the built-in memory or temporary database by its exact name,
 * and otherwise finds or opens a disk database by canonical path, adding it to the engine's list.
 * Settings change only while the session is disconnected. Disconnect undoes the attach, and a disk
 * database left with no sessions is removed from the list. Transactions pair the session's journal
 * with the database's own commit, apply, rollback or discard.
 */
#include "engine/access/local_session.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "engine/access/engine.h"
#include "engine/common/exception.h"
#include "engine/core/database_data.h"

namespace korvel {

namespace {

// CreateDatabase uses this to refuse both built-in names with 20092, as if they were already open.
bool IsBuiltInName(std::string_view name) {
  return name == TKRVMemoryDatabaseData::kDatabaseName || name == TKRVTemporaryDatabaseData::kDatabaseName;
}

}  // namespace

// Disconnect returns at once when the session is not connected, so destroying an unconnected
// session does nothing.
TKRVLocalSession::~TKRVLocalSession() { Disconnect(); }

void TKRVLocalSession::CheckDisconnected() const {
  // Settings of a connected session would no longer describe its database.
  if (IsConnected()) throw std::logic_error("the settings of a connected local session cannot change");
}

void TKRVLocalSession::SetDatabaseName(std::string_view name) {
  CheckDisconnected();
  databaseName_ = name;
}

void TKRVLocalSession::SetSettings(const TKRVDatabaseFileSettings& settings) {
  CheckDisconnected();
  settings_ = settings;
  SetMultiUser(settings.MultiUser);
}

// Asking for the state the session already has does nothing, so a repeated SetConnected(true)
// never attaches twice.
void TKRVLocalSession::SetConnected(bool connected) {
  if (connected == IsConnected()) return;
  if (connected) {
    Connect();
  } else {
    Disconnect();
  }
}

void TKRVLocalSession::Connect() {
  TKRVEngine& engine = TKRVEngine::Instance();
  platform::RecursiveLockGuard guard(engine.DatabaseListLock());
  // These are reset before the database is chosen, so a built-in connection reports no repair need
  // and version 0 rather than the last file's values.
  repairNeeded_ = false;
  formatVersion_ = 0;
  if (databaseName_ == TKRVMemoryDatabaseData::kDatabaseName) {
    engine.BuiltIn().Memory().AddSession(*this);
    database_ = &engine.BuiltIn().Memory();
    return;
  }
  if (databaseName_ == TKRVTemporaryDatabaseData::kDatabaseName) {
    engine.BuiltIn().Temporary().AddSession(*this);
    database_ = &engine.BuiltIn().Temporary();
    return;
  }
  // With the canonical path, different spellings of one file find the same shared entry instead of
  // opening a second one.
  const std::string path = TKRVEngine::CanonicalPath(settings_.FileName);
  IKRVDiskDatabase* disk = engine.FindDiskDatabase(path);
  if (disk == nullptr) {
    IKRVDiskDatabaseProvider* provider = engine.DiskDatabaseProvider();
    if (provider == nullptr) throw KRVError(40501, settings_.FileName);
    disk = &engine.AddDiskDatabase(path, provider->Open(settings_));
  }
  try {
    disk->Attach(*this);
  } catch (...) {
    // An entry just added by this call has no sessions, so it leaves the list again and the next
    // connect asks the provider afresh.
    if (!disk->HasSessions()) engine.RemoveDiskDatabase(*disk);
    throw;
  }
  const TKRVDatabaseFileSettings opened = disk->Settings();
  // Only encrypted files are checked. The password the file was opened with must match this
  // session's. On a mismatch the session detaches before raising, so the file is not left attached
  // to a session that stays disconnected.
  if (disk->Encrypted() && opened.Password.Password != settings_.Password.Password) {
    disk->Detach(*this);
    if (!disk->HasSessions()) engine.RemoveDiskDatabase(*disk);
    throw KRVError(20298);
  }
  settings_.ReadOnly = disk->ReadOnly();
  settings_.Password = opened.Password;
  settings_.PageSize = opened.PageSize;
  settings_.ExtentPageCount = opened.ExtentPageCount;
  settings_.MaxConnections = opened.MaxConnections;
  repairNeeded_ = disk->RepairNeeded();
  formatVersion_ = disk->FormatVersion();
  // These two are assigned last. IsConnected tests database_, so any throw above leaves the
  // session disconnected.
  disk_ = disk;
  database_ = &disk->Data();
}

void TKRVLocalSession::Disconnect() noexcept {
  if (database_ == nullptr) return;
  // Disconnect is noexcept, so a failing journal rollback is swallowed, and the flag is cleared
  // regardless.
  if (inTransaction_) {
    // A transaction still running when the session leaves is rolled back.
    try {
      RollbackJournal();
    } catch (...) {
    }
  }
  inTransaction_ = false;
  // Built-in databases have no file, so the session is only removed from the database's own
  // session list.
  if (disk_ == nullptr) {
    database_->RemoveSession(*this);
    database_ = nullptr;
    return;
  }
  // When the engine no longer exists, the pointers are dropped without detaching or taking the
  // list lock.
  if (!TKRVEngine::Exists()) {
    database_ = nullptr;
    disk_ = nullptr;
    return;
  }
  TKRVEngine& engine = TKRVEngine::Instance();
  platform::RecursiveLockGuard guard(engine.DatabaseListLock());
  disk_->Detach(*this);
  if (!disk_->HasSessions()) engine.RemoveDiskDatabase(*disk_);
  disk_ = nullptr;
  database_ = nullptr;
}

bool TKRVLocalSession::RepairMode() const { return disk_ != nullptr && disk_->RepairMode(); }

void TKRVLocalSession::SetRepairMode(bool repair) {
  if (disk_ != nullptr) disk_->SetRepairMode(repair);
}

void TKRVLocalSession::CreateDatabase() {
  TKRVEngine& engine = TKRVEngine::Instance();
  platform::RecursiveLockGuard guard(engine.DatabaseListLock());
  if (IsBuiltInName(databaseName_)) throw KRVError(20092);
  if (engine.FindDiskDatabase(TKRVEngine::CanonicalPath(settings_.FileName)) != nullptr) throw KRVError(20092);
  std::error_code error;
  // With the error_code overload a failing existence check does not throw; it counts as "does not
  // exist".
  if (!overwriteExisting_ && std::filesystem::exists(settings_.FileName, error)) throw KRVError(40400, settings_.FileName);
  IKRVDiskDatabaseProvider* provider = engine.DiskDatabaseProvider();
  if (provider == nullptr) throw KRVError(40501, settings_.FileName);
  provider->CreateDatabaseFile(settings_);
}

std::vector<std::string> TKRVLocalSession::GetTablesList() {
  std::vector<std::string> names;
  if (database_ != nullptr) database_->GetTableNames(names);
  return names;
}

bool TKRVLocalSession::TableExists(std::string_view tableName) {
  return database_ != nullptr && database_->TableExists(tableName);
}

void TKRVLocalSession::StartTransaction() {
  BeginJournal();
  inTransaction_ = true;
}

void TKRVLocalSession::Commit(bool flush) {
  if (!inTransaction_) throw KRVError(20229);
  // A disk database commits through its file. The memory and temporary databases apply the changes
  // recorded under this session's id.
  if (disk_ != nullptr) {
    disk_->Commit(*this, flush);
  } else if (database_ != nullptr) {
    database_->ApplyChanges(SessionID());
  }
  CommitJournal();
  inTransaction_ = false;
}

void TKRVLocalSession::Rollback() {
  if (!inTransaction_) throw KRVError(20229);
  // The transaction ends whatever fails on the way; the first failure is raised.
  inTransaction_ = false;
  std::exception_ptr failure;
  try {
    RollbackJournal();
  } catch (...) {
    failure = std::current_exception();
  }
  // The database still discards this session's changes after a journal failure; that failure is
  // rethrown afterwards.
  if (disk_ != nullptr) {
    disk_->Rollback(*this);
  } else if (database_ != nullptr) {
    database_->DiscardChanges(SessionID());
  }
  if (failure) std::rethrow_exception(failure);
}

void TKRVLocalSession::Flush() {
  if (disk_ != nullptr) disk_->Flush();
}

}  // namespace korvel
