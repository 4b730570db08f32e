// The file layer behind the access layer's disk-database interfaces: TKRVFileDatabase is
// one database file as the local sessions see it (a TKRVDiskDatabase with the engine
// database of its tables), TKRVFileDatabaseProvider makes them and creates and deletes
// files. The engine registers a provider of its own at start-up, so that every program
// opens real files; tests may register another.
//
// The first session to attach opens the file with the settings it was made with; the
// last to detach closes it. Sessions connect single-user: the process that holds the file
// is its only writer and needs no table or record locks (they are granted at once); a
// process that finds the file held opens it read-only and reads through the observer
// checks of the file. Asking for multi-user access raises 40420: the lock files that
// several writing processes need are not kept yet.
#pragma once

#include <memory>
#include <string>

#include "engine/access/disk_database.h"
#include "engine/disk/disk_database.h"
#include "engine/disk/disk_database_data.h"

namespace korvel {

class TKRVFileDatabase : public IKRVDiskDatabase {
 public:
  explicit TKRVFileDatabase(const TKRVDatabaseFileSettings& settings, IKRVFileSystem& fileSystem = LinuxFileSystem());
  ~TKRVFileDatabase() override;

  TKRVDatabaseData& Data() override { return data_; }
  void Attach(TKRVBaseSession& session) override;
  void Detach(TKRVBaseSession& session) noexcept override;
  bool HasSessions() const override;
  bool ReadOnly() const override { return file_.ReadOnly(); }
  bool RepairNeeded() const override { return file_.RepairNeeded(); }
  double FormatVersion() const override;
  bool Encrypted() const override;
  TKRVDatabaseFileSettings Settings() const override;
  bool RepairMode() const override;
  void SetRepairMode(bool repair) override;
  void Commit(TKRVBaseSession& session, bool flush) override;
  void Rollback(TKRVBaseSession& session) override;
  void Flush() override;
  bool LockTable(TKRVTableData& table, TKRVBaseSession& session, int kind, int tries, int pause,
                 bool upgrade) override;
  bool UnlockTable(TKRVTableData& table, TKRVBaseSession& session, int kind) override;
  bool LockRecord(TKRVTableData& table, TKRVBaseSession& session, const TKRVRecordID& recordID, int tries,
                  int pause) override;
  void UnlockRecord(TKRVTableData& table, TKRVBaseSession& session, const TKRVRecordID& recordID) override;
  void TruncateFile() override;

  TKRVDiskDatabase& File() noexcept { return file_; }

 private:
  TKRVDatabaseFileSettings settings_;
  TKRVDiskDatabase file_;
  TKRVDiskDatabaseData data_;
};

class TKRVFileDatabaseProvider : public IKRVDiskDatabaseProvider {
 public:
  explicit TKRVFileDatabaseProvider(IKRVFileSystem& fileSystem = LinuxFileSystem()) : fileSystem_(fileSystem) {}

  std::unique_ptr<IKRVDiskDatabase> Open(const TKRVDatabaseFileSettings& settings) override;
  // Replaces an existing file only when one is there (the caller asked for that).
  void CreateDatabaseFile(const TKRVDatabaseFileSettings& settings) override;
  // Removes the file and a journal left beside it.
  void DeleteDatabaseFile(const std::string& fileName) override;

 private:
  IKRVFileSystem& fileSystem_;
};

}  // namespace korvel
