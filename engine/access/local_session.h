// TKRVLocalSession: the engine side of a database component. It attaches to the engine
// database of its DatabaseName or file, shared by every session of the process on the same
// file, and carries the session's password, settings and transaction flag.
//
// Connecting (SetConnected(true)), under the engine's database-list lock:
//   1. the database: "MEMORY" and "TEMP" (exact texts) are the built-in ones; any other
//      name means the file DatabaseFileName, found by canonical path among the open files
//      or made by the registered file layer (40501 without one) and entered in the list;
//   2. attach (the file opens on the first attach; 30445 for a wrong password; the file
//      leaves the list again when no session is attached after a failed attach);
//   3. ReadOnly becomes what the file granted;
//   4. an encrypted file opened with another password than this session's: 20298
//      "Database password is invalid." (the session stays disconnected); the file's
//      password record, page size, extent page count and connection limit are copied into
//      the settings.
// Disconnecting detaches; a file without sessions leaves the list and is closed.
//
// CreateDatabase (disconnected): 20092 "Cannot create database. Database is already open"
// when the file is open in the process; an existing file is refused with 40400 "Database
// file '%s' already exists" unless OverwriteExisting is set; then the file layer creates
// it. Commit and Rollback outside a transaction: 20229. In-memory tables apply every change
// at once; while a transaction runs they record their changes in the session's transaction
// journal, which Rollback reverses and Commit keeps. A session that disconnects inside a
// transaction rolls it back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/disk_database.h"
#include "engine/core/session.h"

namespace korvel {

class TKRVDatabaseData;

class TKRVLocalSession : public TKRVBaseSession {
 public:
  TKRVLocalSession() = default;
  ~TKRVLocalSession() override;

  bool IsConnected() const override { return database_ != nullptr; }
  void SetConnected(bool connected) override;
  bool RepairMode() const override;
  void SetRepairMode(bool repair) override;
  void CreateDatabase() override;
  std::vector<std::string> GetTablesList() override;
  bool TableExists(std::string_view tableName) override;
  void StartTransaction() override;
  void Commit(bool flush) override;
  void Rollback() override;
  void Flush() override;

  // Settings; they change only while disconnected.
  const std::string& DatabaseName() const noexcept { return databaseName_; }
  void SetDatabaseName(std::string_view name);
  const TKRVDatabaseFileSettings& Settings() const noexcept { return settings_; }
  void SetSettings(const TKRVDatabaseFileSettings& settings);
  bool OverwriteExisting() const noexcept { return overwriteExisting_; }
  void SetOverwriteExisting(bool overwrite) noexcept { overwriteExisting_ = overwrite; }

  // After connecting: what the file needs and granted.
  bool ReadOnly() const noexcept { return settings_.ReadOnly; }
  bool RepairNeeded() const noexcept { return repairNeeded_; }
  double FormatVersion() const noexcept { return formatVersion_; }
  bool InTransaction() const noexcept { return inTransaction_; }

  // The engine database while connected (else nullptr), and its file when it has one.
  TKRVDatabaseData* Database() const noexcept { return database_; }
  IKRVDiskDatabase* DiskDatabase() const noexcept { return disk_; }

 private:
  void CheckDisconnected() const;
  void Connect();
  void Disconnect() noexcept;

  std::string databaseName_;
  TKRVDatabaseFileSettings settings_;
  bool overwriteExisting_ = false;
  bool repairNeeded_ = false;
  double formatVersion_ = 0;
  bool inTransaction_ = false;
  TKRVDatabaseData* database_ = nullptr;
  IKRVDiskDatabase* disk_ = nullptr;
};

}  // namespace korvel
