/*
 * Implements a single-user database file for the access layer by pairing a TKRVDiskDatabase (the
 * file) with a TKRVDiskDatabaseData (its tables and connected sessions). The first Attach opens
 * the file with the stored settings, and data_ keeps track of the connected sessions. Commit and
 * rollback work by session ID, and every table or record lock is granted at once. The provider
 * builds these objects on a shared file system and creates and deletes database files.
 */
#include "engine/access/file_database.h"

#include <filesystem>
#include <system_error>

#include "engine/common/exception.h"
#include "engine/core/session.h"
#include "engine/disk/free_space_manager.h"

namespace korvel {

TKRVFileDatabase::TKRVFileDatabase(const TKRVDatabaseFileSettings& settings, IKRVFileSystem& fileSystem)
    : settings_(settings), file_(fileSystem), data_(file_) {}

TKRVFileDatabase::~TKRVFileDatabase() {
  // The tables are closed before the file they live in. Errors from closing the file are
  // swallowed, because a destructor must not throw.
  data_.CloseTables();
  try {
    if (file_.IsOpen()) file_.CloseDatabase();
  } catch (...) {
  }
}

void TKRVFileDatabase::Attach(TKRVBaseSession& session) {
  platform::RecursiveLockGuard guard(data_.Lock());
  // Multi-user access is refused whether the session or the settings ask for it, and no file is
  // opened in that case.
  if (session.MultiUser() || settings_.MultiUser) throw KRVError(40420, settings_.FileName);
  // opened records whether this call opened the file, so that a failed connect undoes only its own
  // open.
  const bool opened = !file_.IsOpen();
  if (opened) {
    TKRVOpenDatabaseOptions options;
    options.Password = settings_.Password;
    options.Exclusive = settings_.Exclusive;
    options.ReadOnly = settings_.ReadOnly;
    options.Synchronous = settings_.Synchronous;
    file_.OpenDatabase(settings_.FileName, options);
  }
  try {
    data_.ConnectSession(session);
  } catch (...) {
    // The file is closed again only when this call opened it and no other session connected
    // meanwhile.
    if (opened && !data_.HasSessions()) {
      try {
        file_.CloseDatabase();
      } catch (...) {
      }
    }
    throw;
  }
}

void TKRVFileDatabase::Detach(TKRVBaseSession& session) noexcept {
  try {
    data_.DisconnectSession(session);
  } catch (...) {
  }
}

bool TKRVFileDatabase::HasSessions() const { return const_cast<TKRVDiskDatabaseData&>(data_).HasSessions(); }

// The disk database hands out its page manager for changes only; reading it changes nothing.
double TKRVFileDatabase::FormatVersion() const {
  return const_cast<TKRVDiskDatabase&>(file_).PageManager().Header().Version;
}

bool TKRVFileDatabase::Encrypted() const {
  // Reports true only for an open file whose page manager is encrypted and whose password is
  // non-empty.
  return file_.IsOpen() && const_cast<TKRVDiskDatabase&>(file_).PageManager().Encrypted() &&
         !file_.Password().Password.empty();
}

TKRVDatabaseFileSettings TKRVFileDatabase::Settings() const {
  TKRVDatabaseFileSettings settings = settings_;
  // A closed file reports the settings it was made with. An open file reports what the file
  // actually has, so PageSize comes from the file even when the settings gave another value.
  if (!file_.IsOpen()) return settings;
  settings.ReadOnly = file_.ReadOnly();
  settings.Exclusive = file_.Exclusive();
  settings.MultiUser = file_.MultiUser();
  settings.Password = file_.Password();
  settings.PageSize = file_.PageSize();
  settings.ExtentPageCount = file_.ExtentPageCount();
  settings.MaxConnections = file_.SlotCount();
  return settings;
}

bool TKRVFileDatabase::RepairMode() const {
  // With no open file, repair mode reads false, and SetRepairMode below does nothing.
  return file_.IsOpen() && const_cast<TKRVDiskDatabase&>(file_).PageManager().FreeSpace().RepairMode();
}

void TKRVFileDatabase::SetRepairMode(bool repair) {
  if (file_.IsOpen()) file_.PageManager().FreeSpace().SetRepairMode(repair);
}

void TKRVFileDatabase::Commit(TKRVBaseSession& session, bool flush) {
  platform::RecursiveLockGuard guard(data_.Lock());
  // The session's changes are applied under the data lock, and they are applied before any flush,
  // so the flush writes them out.
  data_.ApplyChanges(session.SessionID());
  if (flush) file_.Flush();
}

void TKRVFileDatabase::Rollback(TKRVBaseSession& session) { data_.DiscardChanges(session.SessionID()); }

void TKRVFileDatabase::Flush() { file_.Flush(); }

// Single-user: this process is the file's only writer (or reads it as an observer), so
// every table and record lock is granted at once.
bool TKRVFileDatabase::LockTable(TKRVTableData&, TKRVBaseSession&, int, int, int, bool) { return true; }
bool TKRVFileDatabase::UnlockTable(TKRVTableData&, TKRVBaseSession&, int) { return true; }
bool TKRVFileDatabase::LockRecord(TKRVTableData&, TKRVBaseSession&, const TKRVRecordID&, int, int) { return true; }
void TKRVFileDatabase::UnlockRecord(TKRVTableData&, TKRVBaseSession&, const TKRVRecordID&) {}

void TKRVFileDatabase::TruncateFile() { file_.TruncateFile(); }

// ---- the provider ----

std::unique_ptr<IKRVDiskDatabase> TKRVFileDatabaseProvider::Open(const TKRVDatabaseFileSettings& settings) {
  return std::make_unique<TKRVFileDatabase>(settings, fileSystem_);
}

void TKRVFileDatabaseProvider::CreateDatabaseFile(const TKRVDatabaseFileSettings& settings) {
  TKRVCreateDatabaseOptions options;
  options.Password = settings.Password;
  options.PageSize = static_cast<uint16_t>(settings.PageSize);
  options.ExtentPageCount = static_cast<uint16_t>(settings.ExtentPageCount);
  options.MaxConnections = settings.MaxConnections;
  std::error_code error;
  // If the existence check itself fails, it yields false, and the file is treated as new.
  options.Overwrite = std::filesystem::exists(settings.FileName, error);
  // The range is checked before any file is touched. For example, a PageSize of 70000 raises
  // 20237, and the uint16_t casts above never reach CreateDatabase.
  if (settings.PageSize < 0 || settings.PageSize > 65535 || settings.ExtentPageCount < 0 ||
      settings.ExtentPageCount > 65535)
    throw KRVError(20237);
  // This object exists only to create the file and is closed when it goes out of scope.
  TKRVDiskDatabase database(fileSystem_);
  database.CreateDatabase(settings.FileName, options);
}

void TKRVFileDatabaseProvider::DeleteDatabaseFile(const std::string& fileName) {
  std::error_code error;
  std::filesystem::remove(fileName, error);
  // A file that does not exist is not an error here, since remove with an error_code then returns
  // false without setting it.
  if (error) throw KRVError(40421, fileName, error.message());
  // Errors from removing "<name>-journal" are ignored.
  std::filesystem::remove(fileName + "-journal", error);
}

}  // namespace korvel
