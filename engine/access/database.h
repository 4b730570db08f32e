// TKRVDatabase: a database component. It names a database (DatabaseName, the alias that
// datasets use; "MEMORY" and "TEMP" are the built-in ones) and a file, opens it through a
// local session of its own, asks for a password when the file needs another one, and
// offers to repair a file that was not closed cleanly.
//
// Connect (Open, Connected := true):
//   1. "Database name missing" without a DatabaseName (not for temporary components); the
//      component registers with the session named by SessionName (GetSession);
//   2. with HandleShared, an open component of the same name in the session that also
//      shares lends its local session;
//   3. under the session's lock: a file that does not exist raises "Database file '%s'
//      does not exist" (not for the built-in databases or temporary components);
//   4. a local session is made with the settings and connected. A wrong password (30445)
//      asks for another: OnPassword when assigned (called with Continue = false; it sets
//      Password), else no in SilentMode, else the password dialog; yes tries again, no
//      raises the error. A file that needs repair, outside SilentMode and not while a repair
//      runs: a file older than format 2.99 is announced and converted (20238 when that
//      fails); any other asks OnNeedRepair, or the question "Database file was not
//      correctly closed last time. Do you want to repair it?", and repairs on yes; a repair
//      with errors shows them as a warning; then the file is opened again. The settings are
//      read back from the local session (ReadOnly, CryptoAlgorithm, PageSize,
//      ExtentPageCount, MaxConnections).
// A failed connect leaves the component closed with no local session.
//
// Close closes the attached datasets (the query datasets first, then the others from the
// last to the first) and gives the local session up (a borrowed one is only forgotten).
//
// RepairDatabase copies every table into "<file>.tmp" through a temporary second database
// component ("TempDatabase" and a random number), with progress through OnRepairProgress or
// the wait window ("Repairing Database..."), whose "Abort" stops it. The original file is
// replaced only by a complete copy: the copy is flushed and closed, the original renamed to
// "<file>.bak" and the copy renamed over the file name (one atomic rename); a copy with
// errors replaces the original only when the user agrees (never silently), and otherwise
// the copy is deleted and the original kept. The answer is the error text (empty when the
// repair replaced the file without errors).
//
// CreateDatabase refuses an existing file (40400) unless asked to overwrite it.
//
// Errors of the component's own checks are the platform's database errors with
// "<Name>: " in front when the component has a name: "Cannot perform this operation on a
// closed database", "... on an open database", "Database name missing", "Cannot create
// database", "Duplicate database name '%s'".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/disk_database.h"
#include "engine/access/local_session.h"
#include "platform/db/component.h"

namespace platform {
class TDataSet;
}

namespace korvel {

class TKRVSession;

using TKRVPasswordEvent = std::function<void(platform::TObject* sender, bool& Continue)>;
using TKRVProgressEvent = std::function<void(platform::TObject* sender, int percentDone, bool& Continue)>;
using TKRVOnNeedRepairEvent = std::function<void(platform::TObject* sender, bool& doRepair)>;

class TKRVDatabase : public platform::TComponent {
 public:
  static constexpr std::string_view kCurrentVersion = "5.10 ";

  explicit TKRVDatabase(platform::TComponent* owner = nullptr);
  ~TKRVDatabase() override;

  // Published properties.
  bool Connected() const noexcept { return localSession_ != nullptr; }
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  std::string_view CurrentVersion() const noexcept { return kCurrentVersion; }
  void SetCurrentVersion(std::string_view) noexcept {}
  const std::string& DatabaseFileName() const noexcept { return settings_.FileName; }
  void SetDatabaseFileName(std::string fileName);
  const std::string& DatabaseName() const noexcept { return databaseName_; }
  void SetDatabaseName(std::string name);
  bool Exclusive() const noexcept { return settings_.Exclusive; }
  void SetExclusive(bool value);
  const std::string& Password() const noexcept { return settings_.Password.Password; }
  void SetPassword(std::string password) { settings_.Password.Password = std::move(password); }
  bool ReadOnly() const noexcept { return settings_.ReadOnly; }
  void SetReadOnly(bool value);
  bool HandleShared() const noexcept { return handleShared_; }
  void SetHandleShared(bool value);
  bool KeepConnection() const noexcept { return keepConnection_; }
  void SetKeepConnection(bool value) noexcept { keepConnection_ = value; }
  int32_t MaxConnections() const noexcept { return settings_.MaxConnections; }
  void SetMaxConnections(int32_t value);
  bool MultiUser() const noexcept { return settings_.MultiUser; }
  void SetMultiUser(bool value);
  const std::string& SessionName() const noexcept { return sessionName_; }
  void SetSessionName(std::string name);
  bool SilentMode() const noexcept { return silentMode_; }
  void SetSilentMode(bool value) noexcept { silentMode_ = value; }
  bool DisableTempFiles() const noexcept { return disableTempFiles_; }
  void SetDisableTempFiles(bool value) noexcept { disableTempFiles_ = value; }

  // Settings that travel to and from the engine without being published.
  uint8_t CryptoAlgorithm() const noexcept { return settings_.Password.CryptoAlgorithm; }
  void SetCryptoAlgorithm(uint8_t value);
  int32_t PageSize() const noexcept { return settings_.PageSize; }
  void SetPageSize(int32_t value);
  int32_t ExtentPageCount() const noexcept { return settings_.ExtentPageCount; }
  void SetExtentPageCount(int32_t value);
  // Whether commits sync the file (true, the default: a commit is durable when it returns);
  // false leaves the syncs out, for bulk work where a loss of power may lose the last commits.
  bool Synchronous() const noexcept { return settings_.Synchronous; }
  void SetSynchronous(bool value);

  // Events.
  TKRVPasswordEvent OnPassword;
  platform::TNotifyEvent BeforeRepair, AfterRepair;
  TKRVProgressEvent OnRepairProgress;
  platform::TNotifyEvent BeforeCompact, AfterCompact, BeforeChangePassword, AfterChangePassword,
      BeforeChangeDatabaseSettings, AfterChangeDatabaseSettings;
  TKRVProgressEvent OnCompactProgress, OnChangePasswordProgress, OnChangeDatabaseSettingsProgress;
  TKRVOnNeedRepairEvent OnNeedRepair;

  // Operations.
  void CreateDatabase(bool overwriteExisting = false);
  void DeleteDatabase();
  // The error text of the copy; empty when the file was replaced by a complete copy.
  std::string RepairDatabase();
  void TruncateFile();
  // The names of the database's tables (opening and closing it when needed); errors give
  // an empty list.
  std::vector<std::string> GetTablesList();
  bool TableExists(std::string_view tableName);
  void StartTransaction();
  void Commit(bool flush = true);
  void Rollback();
  bool InTransaction() const noexcept;

  // The local session while connected, else nullptr.
  TKRVLocalSession* LocalSession() const noexcept { return localSession_; }
  TKRVSession* Session() const noexcept { return session_; }
  bool Temporary() const noexcept { return temporary_; }
  int RefCount() const noexcept { return refCount_; }
  const std::vector<platform::TDataSet*>& DataSets() const noexcept { return dataSets_; }

  // Datasets that use the database register while they hold it.
  void AddDataSet(platform::TDataSet& dataSet);
  void RemoveDataSet(platform::TDataSet& dataSet) noexcept;

 protected:
  void Loaded() override;

 private:
  friend class TKRVSession;

  [[noreturn]] void Error(std::string_view message) const;
  void CheckActive() const;
  void CheckInactive() const;
  void CheckDatabaseName() const;
  bool IsBuiltIn() const;
  TKRVSession& AttachToSession();
  // Adds the component to its session under its name when both are known and it is in none.
  void RegisterInSession();
  void DetachFromSession() noexcept;
  void DoConnect();
  void DoDisconnect();
  std::unique_ptr<TKRVLocalSession> MakeLocalSession() const;
  // Connects a new local session, asking for passwords; the connected session.
  std::unique_ptr<TKRVLocalSession> ConnectWithPassword();
  bool AskPassword();
  // Whether a file that needs repair is to be repaired now (asks when it may).
  bool RepairWanted(bool oldFormat);
  void ReadBackSettings();
  bool ReportRepairProgress(int percent, class IKRVWaitWindow* wait);
  void ReplaceByRepairedCopy(const std::string& copyName);

  std::string databaseName_;
  std::string sessionName_;
  TKRVDatabaseFileSettings settings_;
  bool handleShared_ = false;
  bool keepConnection_ = true;
  bool silentMode_ = false;
  bool disableTempFiles_ = false;
  bool streamedConnected_ = false;
  bool temporary_ = false;
  bool borrowed_ = false;
  bool suppressPrompts_ = false;
  int refCount_ = 0;
  TKRVLocalSession* localSession_ = nullptr;
  std::unique_ptr<TKRVLocalSession> ownSession_;
  TKRVSession* session_ = nullptr;
  std::vector<platform::TDataSet*> dataSets_;
};

}  // namespace korvel
