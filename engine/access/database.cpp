/*
 * Opens, closes and repairs one database file on behalf of a component, and keeps the component
 * registered in its session by name. Connecting attaches to the session, borrows an open
 * handle-shared peer's local session or makes one under the session's lock, and retries on a
 * password error. It can interrupt the connect to repair the file. Closing first closes the
 * registered datasets, then closes any borrowers, then drops the owned local session. A repair
 * copies every table into a temporary second component's file, and only a finished copy replaces
 * the original, through a backup and one rename with fsyncs around it.
 */
#include "engine/access/database.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/access/data_set.h"
#include "engine/access/database_dialogs.h"
#include "engine/access/engine.h"
#include "engine/access/local_cursor.h"
#include "engine/access/session.h"
#include "engine/access/table_copy.h"
#include "engine/common/exception.h"
#include "platform/db/db_errors.h"
#include "platform/os/random.h"
#include "platform/text/case_mapping.h"

namespace korvel {

namespace texts {
constexpr std::string_view kClosedDatabase = "Cannot perform this operation on a closed database";
constexpr std::string_view kOpenDatabase = "Cannot perform this operation on an open database";
constexpr std::string_view kDatabaseNameMissing = "Database name missing";
constexpr std::string_view kCannotCreateDatabase = "Cannot create database";
constexpr std::string_view kDuplicateDatabaseName = "Duplicate database name '%s'";
constexpr std::string_view kFileDoesNotExist = "Database file '%s' does not exist";
constexpr std::string_view kAlreadyInTransaction = "Database already in transaction";
constexpr std::string_view kOldFormatNotice =
    "Database file you are opening is of old format. It will be converted to the current Korvel Database format "
    "now. It is recommended to make a backup of the database before continuing.";
constexpr std::string_view kRepairQuestion =
    "Database file was not correctly closed last time. Do you want to repair it?";
constexpr std::string_view kRepairing = "Repairing Database...";
constexpr std::string_view kUnknownError = "Unknown error";
constexpr std::string_view kReplaceWithErrors =
    "Some tables or rows could not be copied while repairing the database:\r\n%s\r\nReplace the database file by "
    "the repaired copy? The original file is kept as '%s'.";
}  // namespace texts

namespace {

// The first version of the current file format; older files are converted.
constexpr double kCurrentFormatVersion = 2.99;

// Makes a file's data durable: the file itself, then (for renames) its folder.
void SyncPath(const std::string& path, bool directory) {
  // O_DIRECTORY lets a folder be opened so that a rename inside it can be synced. A path that
  // cannot be opened returns without syncing or raising, and the fsync result is not checked.
  const int fd = ::open(path.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string FolderOf(const std::string& path) {
  // The path is made absolute first, so a bare "db.krv" yields the current folder rather than an
  // empty parent; the "." fallback covers an empty result.
  const std::filesystem::path parent = std::filesystem::absolute(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

TKRVDatabase::TKRVDatabase(platform::TComponent* owner) : platform::TComponent(owner) {}

TKRVDatabase::~TKRVDatabase() {
  // Disconnecting closes the datasets and releases or forgets the local session before the
  // component leaves its session, so borrowers are still found through the session list.
  Destroying();
  try {
    SetConnected(false);
  } catch (...) {
    // Nothing can be reported from a destructor.
  }
  // Leaving the session last means the session's database list never points at a destroyed
  // component.
  DetachFromSession();
}

void TKRVDatabase::Error(std::string_view message) const { platform::DatabaseError(message, this); }

void TKRVDatabase::CheckActive() const {
  if (!Connected()) Error(texts::kClosedDatabase);
}

void TKRVDatabase::CheckInactive() const {
  if (Connected()) Error(texts::kOpenDatabase);
}

void TKRVDatabase::CheckDatabaseName() const {
  // Temporary components are exempt, so the repair's helper copy could run without a name.
  if (databaseName_.empty() && !temporary_) Error(texts::kDatabaseNameMissing);
}

bool TKRVDatabase::IsBuiltIn() const {
  return databaseName_ == TKRVMemoryDatabaseData::kDatabaseName ||
         databaseName_ == TKRVTemporaryDatabaseData::kDatabaseName;
}

// ---- properties --------------------------------------------------------------------------

void TKRVDatabase::SetDatabaseFileName(std::string fileName) {
  // Unlike the other setters, this one does not refuse on an open database: a new file name
  // disconnects first, and an unchanged one does not.
  if (fileName == settings_.FileName) return;
  SetConnected(false);
  settings_.FileName = std::move(fileName);
}

void TKRVDatabase::SetDatabaseName(std::string name) {
  if (name == databaseName_) return;
  CheckInactive();
  databaseName_ = std::move(name);
  // RegisterInSession acts only when the component is in no session yet, so a rename keeps any
  // existing session entry as it is.
  RegisterInSession();
}

void TKRVDatabase::RegisterInSession() {
  // Registered under its name, so that datasets naming the alias find the component.
  if (!databaseName_.empty() && TKRVEngine::Exists() && session_ == nullptr) {
    // FindSession may yield nullptr, unlike the GetSession used when connecting; the component
    // then stays unregistered until it connects.
    if (TKRVSession* session = Sessions().FindSession(sessionName_)) {
      session_ = session;
      session->AddDatabase(*this);
    }
  }
}

void TKRVDatabase::SetSessionName(std::string name) {
  if (name == sessionName_) return;
  CheckInactive();
  // Leaving the old session before the name changes keeps the component from being listed in two
  // sessions.
  DetachFromSession();
  sessionName_ = std::move(name);
  // Whatever order the two names are set in, the component is found in its session.
  RegisterInSession();
}

void TKRVDatabase::SetExclusive(bool value) {
  CheckInactive();
  settings_.Exclusive = value;
}

void TKRVDatabase::SetReadOnly(bool value) {
  CheckInactive();
  settings_.ReadOnly = value;
}

void TKRVDatabase::SetHandleShared(bool value) {
  CheckInactive();
  handleShared_ = value;
}

void TKRVDatabase::SetMaxConnections(int32_t value) {
  CheckInactive();
  settings_.MaxConnections = value;
}

void TKRVDatabase::SetMultiUser(bool value) {
  CheckInactive();
  settings_.MultiUser = value;
}

void TKRVDatabase::SetCryptoAlgorithm(uint8_t value) {
  CheckInactive();
  settings_.Password.CryptoAlgorithm = value;
}

void TKRVDatabase::SetPageSize(int32_t value) {
  CheckInactive();
  settings_.PageSize = value;
}

void TKRVDatabase::SetExtentPageCount(int32_t value) {
  CheckInactive();
  settings_.ExtentPageCount = value;
}

void TKRVDatabase::SetSynchronous(bool value) {
  CheckInactive();
  settings_.Synchronous = value;
}

void TKRVDatabase::Loaded() {
  platform::TComponent::Loaded();
  // During loading SetConnected only records the wish, so the connect runs here once every
  // streamed property, such as the file name and settings, is in place.
  if (streamedConnected_) {
    streamedConnected_ = false;
    SetConnected(true);
  }
}

// ---- the session -------------------------------------------------------------------------

TKRVSession& TKRVDatabase::AttachToSession() {
  TKRVSession& session = Sessions().GetSession(sessionName_);
  if (session_ != &session) {
    DetachFromSession();
    session_ = &session;
    session.AddDatabase(*this);
  }
  // The session is activated on every connect, even when the component was already attached to it.
  session.SetActive(true);
  // A name is unique in its session, except between components that share handles; an
  // unused temporary component of the same name gives way.
  const std::vector<TKRVDatabase*> others = session.Databases();
  for (TKRVDatabase* other : others) {
    if (other == this || !platform::SameIdentifier(other->DatabaseName(), databaseName_)) continue;
    if (other->HandleShared() && handleShared_) continue;
    if (other->Temporary() && other->RefCount() == 0 && !temporary_) {
      delete other;
      continue;
    }
    if (!other->Temporary() && !temporary_) platform::DatabaseErrorFmt(texts::kDuplicateDatabaseName, {databaseName_}, this);
  }
  return session;
}

void TKRVDatabase::DetachFromSession() noexcept {
  if (session_ != nullptr) session_->RemoveDatabase(*this);
  session_ = nullptr;
}

void TKRVDatabase::AddDataSet(platform::TDataSet& dataSet) {
  // Registering the same dataset twice keeps one entry.
  if (std::find(dataSets_.begin(), dataSets_.end(), &dataSet) == dataSets_.end()) dataSets_.push_back(&dataSet);
}

void TKRVDatabase::RemoveDataSet(platform::TDataSet& dataSet) noexcept { std::erase(dataSets_, &dataSet); }

// ---- connecting --------------------------------------------------------------------------

void TKRVDatabase::SetConnected(bool connected) {
  // While the component is loading, nothing connects; Loaded applies the recorded value later.
  if (HasState(platform::csLoading)) {
    streamedConnected_ = connected;
    return;
  }
  // Setting the current state again is a no-op.
  if (connected == Connected()) return;
  if (connected) {
    DoConnect();
  } else {
    DoDisconnect();
  }
}

std::unique_ptr<TKRVLocalSession> TKRVDatabase::MakeLocalSession() const {
  auto local = std::make_unique<TKRVLocalSession>();
  local->SetDatabaseName(databaseName_);
  local->SetSettings(settings_);
  return local;
}

bool TKRVDatabase::AskPassword() {
  // OnPassword must store the new password itself (SetPassword) and set Continue. Otherwise the
  // dialog's answer goes into the settings, so the next MakeLocalSession in ConnectWithPassword
  // uses it.
  if (OnPassword) {
    bool goOn = false;
    OnPassword(this, goOn);
    return goOn;
  }
  if (silentMode_) return false;
  IKRVDatabaseDialogs* dialogs = DatabaseDialogs();
  if (dialogs == nullptr) return false;
  std::string password;
  if (!dialogs->AskPassword(password)) return false;
  settings_.Password.Password = std::move(password);
  return true;
}

std::unique_ptr<TKRVLocalSession> TKRVDatabase::ConnectWithPassword() {
  // Each attempt builds a fresh local session from the current settings. Only native error 30445
  // leads to AskPassword, and a refusal rethrows that same error. Any other error propagates at
  // once.
  for (;;) {
    std::unique_ptr<TKRVLocalSession> local = MakeLocalSession();
    try {
      local->SetConnected(true);
      return local;
    } catch (const EKRVException& error) {
      if (error.NativeError() != 30445) throw;
      local.reset();
      if (!AskPassword()) throw;
    }
  }
}

bool TKRVDatabase::RepairWanted(bool oldFormat) {
  IKRVDatabaseDialogs* dialogs = DatabaseDialogs();
  // An old-format file is converted without a question; the notice is only informational, even
  // when no dialogs are available.
  if (oldFormat) {
    if (dialogs != nullptr) dialogs->ShowNotice(texts::kOldFormatNotice);
    return true;
  }
  if (OnNeedRepair) {
    bool doRepair = false;
    OnNeedRepair(this, doRepair);
    return doRepair;
  }
  // With neither OnNeedRepair nor dialogs, the file is opened without repair.
  return dialogs != nullptr && dialogs->AskYesNo(texts::kRepairQuestion);
}

void TKRVDatabase::DoConnect() {
  CheckDatabaseName();
  TKRVSession& session = AttachToSession();
  // A borrowed session returns before the lock, the file check and ReadBackSettings. The settings
  // therefore stay as this component set them.
  if (handleShared_) {
    for (TKRVDatabase* other : session.Databases()) {
      if (other != this && other->Connected() && other->HandleShared() &&
          platform::SameIdentifier(other->DatabaseName(), databaseName_)) {
        localSession_ = other->localSession_;
        borrowed_ = true;
        return;
      }
    }
  }
  // The lock is held to the end of the connect, including any repair and the reconnect after it.
  TKRVSessionLock lock(session);
  std::error_code missing;
  // The error_code overload of exists yields false when the path cannot be examined, so such a
  // path also reports that the file does not exist.
  if (!temporary_ && !IsBuiltIn() && !std::filesystem::exists(settings_.FileName, missing))
    platform::DatabaseErrorFmt(texts::kFileDoesNotExist, {settings_.FileName}, this);
  std::unique_ptr<TKRVLocalSession> local = ConnectWithPassword();
  // suppressPrompts_ is true while a repair reopens this component, so the repair's own Open never
  // asks again.
  if (local->RepairNeeded() && !silentMode_ && !suppressPrompts_) {
    const bool oldFormat = local->FormatVersion() < kCurrentFormatVersion;
    if (RepairWanted(oldFormat)) {
      // Releasing the session closes the file before the repair opens it. localSession_ is still
      // nullptr, so RepairDatabase's CheckInactive passes.
      local.reset();
      std::string errors;
      suppressPrompts_ = true;
      try {
        errors = RepairDatabase();
      } catch (...) {
        suppressPrompts_ = false;
        // Only old-format conversions turn a failure into 20238. RepairDatabase returns most
        // failures as text instead of throwing, so this path mainly sees its own precondition
        // errors.
        if (oldFormat) throw KRVError(20238);
        throw;
      }
      suppressPrompts_ = false;
      IKRVDatabaseDialogs* dialogs = DatabaseDialogs();
      if (!errors.empty() && dialogs != nullptr) dialogs->ShowWarning(errors);
      // The file is reopened whatever the repair returned, and suppressPrompts_ is already false
      // again. If the file still needs repair, the question can come again.
      local = ConnectWithPassword();
    }
  }
  // ownSession_ owns the session; localSession_ is the pointer that Connected() and every
  // operation test.
  ownSession_ = std::move(local);
  localSession_ = ownSession_.get();
  ReadBackSettings();
}

void TKRVDatabase::ReadBackSettings() {
  const TKRVDatabaseFileSettings& granted = localSession_->Settings();
  // In design mode the ReadOnly the user set is kept instead of the value granted by the engine.
  if (!HasState(platform::csDesigning)) settings_.ReadOnly = granted.ReadOnly;
  settings_.Password.CryptoAlgorithm = granted.Password.CryptoAlgorithm;
  settings_.PageSize = granted.PageSize;
  settings_.ExtentPageCount = granted.ExtentPageCount;
  settings_.MaxConnections = granted.MaxConnections;
}

void TKRVDatabase::DoDisconnect() {
  // Queries first (a query's close may close others: the scan starts again after each),
  // then the other datasets from the last to the first.
  for (bool closed = true; closed;) {
    closed = false;
    // Closing a query can change dataSets_, so each close breaks out and the scan restarts until
    // one full pass closes nothing.
    for (platform::TDataSet* dataSet : dataSets_) {
      auto* engineSet = dynamic_cast<TKRVDataSet*>(dataSet);
      if (engineSet != nullptr && engineSet->IsQuery() && dataSet->Active()) {
        dataSet->Close();
        closed = true;
        break;
      }
    }
  }
  for (size_t i = dataSets_.size(); i-- > 0;) {
    // The bound is checked again because a close may have shrunk the list below i.
    if (i < dataSets_.size() && dataSets_[i]->Active()) dataSets_[i]->Close();
  }
  if (borrowed_) {
    // A borrower only forgets the pointer; the lender still owns and closes the session.
    borrowed_ = false;
    localSession_ = nullptr;
    return;
  }
  // Components that borrowed this local session give it up first.
  if (session_ != nullptr) {
    // Borrowers are closed while the session still exists, so none keeps a pointer into it after
    // the reset. The copy of the list is needed because their closes run during the loop.
    const std::vector<TKRVDatabase*> others = session_->Databases();
    for (TKRVDatabase* other : others)
      if (other != this && other->borrowed_ && other->localSession_ == localSession_) other->Close();
  }
  localSession_ = nullptr;
  ownSession_.reset();
}

// ---- operations --------------------------------------------------------------------------

void TKRVDatabase::CreateDatabase(bool overwriteExisting) {
  CheckInactive();
  CheckDatabaseName();
  // The file is created through a separate local session that is never assigned, so the component
  // stays closed.
  std::unique_ptr<TKRVLocalSession> local = MakeLocalSession();
  if (local == nullptr) Error(texts::kCannotCreateDatabase);
  local->SetOverwriteExisting(overwriteExisting);
  local->CreateDatabase();
}

void TKRVDatabase::DeleteDatabase() {
  CheckInactive();
  IKRVDiskDatabaseProvider* provider = TKRVEngine::Instance().DiskDatabaseProvider();
  // Without a disk provider the call raises 40501 with the file name, and nothing is deleted.
  if (provider == nullptr) throw KRVError(40501, settings_.FileName);
  provider->DeleteDatabaseFile(settings_.FileName);
}

void TKRVDatabase::TruncateFile() {
  // Exclusive is forced on only for the truncation and restored on both paths. The component ends
  // closed even if it was open before.
  const bool exclusive = settings_.Exclusive;
  SetConnected(false);
  settings_.Exclusive = true;
  try {
    Open();
    if (IKRVDiskDatabase* disk = localSession_->DiskDatabase()) disk->TruncateFile();
    Close();
  } catch (...) {
    try {
      // A failure in the cleanup close is swallowed so that the original error is the one
      // rethrown.
      Close();
    } catch (...) {
    }
    settings_.Exclusive = exclusive;
    throw;
  }
  settings_.Exclusive = exclusive;
}

std::vector<std::string> TKRVDatabase::GetTablesList() {
  try {
    const bool wasConnected = Connected();
    Open();
    std::vector<std::string> names = localSession_->GetTablesList();
    // The component is closed again only when this call opened it.
    if (!wasConnected) Close();
    return names;
  } catch (...) {
    return {};
  }
}

bool TKRVDatabase::TableExists(std::string_view tableName) {
  // The component is left open after the check.
  Open();
  return localSession_->TableExists(tableName);
}

void TKRVDatabase::StartTransaction() {
  CheckActive();
  // Transactions do not nest: a second start raises instead of reaching the local session.
  if (localSession_->InTransaction()) Error(texts::kAlreadyInTransaction);
  localSession_->StartTransaction();
}

void TKRVDatabase::Commit(bool flush) {
  CheckActive();
  localSession_->Commit(flush);
}

void TKRVDatabase::Rollback() {
  CheckActive();
  localSession_->Rollback();
}

// A closed component answers false instead of raising.
bool TKRVDatabase::InTransaction() const noexcept { return localSession_ != nullptr && localSession_->InTransaction(); }

// ---- repair ------------------------------------------------------------------------------

bool TKRVDatabase::ReportRepairProgress(int percent, IKRVWaitWindow* wait) {
  bool goOn = true;
  // OnRepairProgress takes precedence over the wait window. With neither one, goOn stays true and
  // the repair runs to the end.
  if (OnRepairProgress) {
    OnRepairProgress(this, percent, goOn);
  } else if (wait != nullptr) {
    goOn = wait->Progress(percent);
  }
  return goOn;
}

std::string TKRVDatabase::RepairDatabase() {
  CheckInactive();
  CheckDatabaseName();
  IKRVDatabaseDialogs* dialogs = DatabaseDialogs();
  std::unique_ptr<IKRVWaitWindow> wait;
  // BeforeRepair replaces the wait window; AfterRepair runs on every path that gets past the
  // checks.
  if (BeforeRepair) {
    BeforeRepair(this);
  } else if (!silentMode_ && dialogs != nullptr) {
    wait = dialogs->StartWait(texts::kRepairing);
  }
  const std::string copyName = settings_.FileName + ".tmp";
  std::string errors;
  bool complete = false;
  const bool exclusive = settings_.Exclusive;
  const bool silent = silentMode_;
  const bool suppressed = suppressPrompts_;
  // The restore lambda puts back the caller's Exclusive, silent and suppress flags, which are
  // changed below to open this component.
  auto restore = [&] {
    settings_.Exclusive = exclusive;
    silentMode_ = silent;
    suppressPrompts_ = suppressed;
  };
  try {
    // The helper component lives only inside the try, so its destructor disconnects it before the
    // catch deletes its file.
    TKRVDatabase copy;
    copy.temporary_ = true;
    copy.SetSessionName(sessionName_);
    // The random suffix (for example "TempDatabase4217") gives the helper a name of its own in the
    // shared session.
    copy.SetDatabaseName("TempDatabase" + std::to_string(platform::RandomBelow(1000000)));
    copy.SetDatabaseFileName(copyName);
    copy.settings_.Password = settings_.Password;
    copy.settings_.PageSize = settings_.PageSize;
    copy.settings_.ExtentPageCount = settings_.ExtentPageCount;
    copy.settings_.MaxConnections = settings_.MaxConnections;
    copy.SetSilentMode(true);
    try {
      // A copy left by an interrupted repair is the repair's own file.
      copy.CreateDatabase(true);
    } catch (const std::exception& error) {
      // Creation failures become 30449 with the original message, and that message ends up in the
      // returned text.
      throw KRVError(30449, std::string(error.what()));
    }
    copy.Open();
    settings_.Exclusive = true;
    silentMode_ = true;
    suppressPrompts_ = true;
    // With silentMode_ and suppressPrompts_ set, this Open neither shows a password dialog nor
    // asks about repair. Only OnPassword can still supply a password.
    Open();
    localSession_->SetRepairMode(true);
    const std::vector<std::string> tables = localSession_->GetTablesList();
    const int n = static_cast<int>(tables.size());
    complete = true;
    // A progress callback that returns false sets complete to false and ends the loop after the
    // current table.
    for (int i = 0; i < n && complete; ++i) {
      const std::string& name = tables[static_cast<size_t>(i)];
      try {
        // Each table is opened and closed in repair mode before the copy. A table that fails to
        // open or copy adds a line to errors, and the next table is still tried.
        TKRVLocalCursor probe(*localSession_);
        TKRVLocalCursorOptions options;
        options.TableName = name;
        options.Repair = true;
        probe.SetOptions(options);
        probe.OpenTable();
        probe.CloseTable();
        CopyTable(*localSession_, name, *copy.LocalSession(), errors);
      } catch (const std::exception& error) {
        errors += DelphiFormat("Error copying table \"%s\": %s\r\n", {name, std::string(error.what())});
      }
      // Integer percentages: with 3 tables the reports are 33, 66 and 100.
      complete = ReportRepairProgress(100 * (i + 1) / n, wait.get());
    }
    if (complete) ReportRepairProgress(100, wait.get());
    localSession_->SetRepairMode(false);
    // Both databases are closed, and the copy flushed, before ReplaceByRepairedCopy touches any
    // file.
    Close();
    restore();
    copy.localSession_->Flush();
    copy.Close();
  } catch (const std::exception& error) {
    try {
      // Any failure leaves the original file untouched: the copy is deleted, and the exception
      // text is returned after the errors collected so far.
      Close();
    } catch (...) {
    }
    restore();
    std::error_code ignored;
    std::filesystem::remove(copyName, ignored);
    wait.reset();
    if (AfterRepair) AfterRepair(this);
    errors += error.what();
    return errors;
  }
  // The wait window is closed before AfterRepair runs and before the replace question is shown.
  wait.reset();
  if (AfterRepair) AfterRepair(this);
  std::error_code ignored;
  if (!complete) {
    std::filesystem::remove(copyName, ignored);
    // An aborted repair never returns empty text, so an empty answer always means that the file
    // was replaced.
    return errors.empty() ? std::string(texts::kUnknownError) : errors;
  }
  // A copy that lost tables or rows replaces the original only when the user agrees.
  if (!errors.empty()) {
    // silent is the SilentMode saved at the start, since silentMode_ was changed during the copy.
    // A silent repair therefore never replaces the file when there are errors.
    const bool agreed = !silent && dialogs != nullptr &&
                        dialogs->AskYesNo(DelphiFormat(texts::kReplaceWithErrors, {errors, settings_.FileName + ".bak"}));
    if (!agreed) {
      std::filesystem::remove(copyName, ignored);
      // When the user declines, the original is kept and the text of error 40504 is returned
      // instead of the raw error list.
      return KRVError(40504, settings_.FileName, errors).Message();
    }
  }
  ReplaceByRepairedCopy(copyName);
  return errors;
}

void TKRVDatabase::ReplaceByRepairedCopy(const std::string& copyName) {
  const std::string& fileName = settings_.FileName;
  const std::string backup = fileName + ".bak";
  // The copy's data is synced before the rename can make it the database file.
  SyncPath(copyName, false);
  std::error_code error;
  // The original stays as the backup (a second name for the same file where the file
  // system allows it, else a copy), and the copy takes the name in one rename, so that the
  // name never stands without a complete database behind it.
  std::filesystem::remove(backup, error);
  error.clear();
  // A hard link keeps the original's data under ".bak" without copying. After the rename, the
  // backup still refers to the old data.
  std::filesystem::create_hard_link(fileName, backup, error);
  if (error) {
    error.clear();
    std::filesystem::copy_file(fileName, backup, std::filesystem::copy_options::overwrite_existing, error);
    // A failed backup raises 40503 before the rename, so the original keeps its name.
    if (error) throw KRVError(40503, fileName, error.message());
    SyncPath(backup, false);
  }
  // rename replaces the target in one step, so the file name always refers to either the old or
  // the new database.
  std::filesystem::rename(copyName, fileName, error);
  if (error) throw KRVError(40503, fileName, error.message());
  // Syncing the folder makes the rename itself durable.
  SyncPath(FolderOf(fileName), true);
}

}  // namespace korvel
