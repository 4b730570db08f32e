/*
 * Implements the object that owns one database file's page manager together with its system
 * directory, active sessions file and table list, and drives them through creation, opening,
 * session connection, commit and rollback. CreateDatabase builds every structure under a temporary
 * sibling name, commits it in the system session, closes it and renames it into place.
 * OpenDatabase opens the page manager first and then reads the three structures under the header
 * lock. Connect and Disconnect count sessions in connected_ and, in multi-user mode, keep each
 * held slot's lock owner in slotOwners_; the last Disconnect closes the file.
 */
#include "engine/disk/disk_database.h"

#include <cerrno>
#include <cstdio>

#include "engine/common/exception.h"
#include "engine/disk/disk_messages.h"
#include "engine/disk/page_types.h"
#include "engine/disk/rollback_journal.h"
#include "platform/os/random.h"

namespace korvel {

namespace {

// Largest slot count CreateDatabase accepts; 0 and 65536 are both refused with 40408 before
// anything touches the disk.
constexpr int32_t kMaxSlots = 65535;

// Appends a random value below 2^32 as eight hex digits, so a value of 0x1a2b turns "a.eda" into
// "a.eda.new-00001a2b", keeping the building file in the target's own directory.
std::string TemporaryNameFor(const std::string& fileName) {
  // ".new-" plus eight digits plus the terminator needs 14 bytes, well inside the buffer.
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".new-%08llx",
                static_cast<unsigned long long>(platform::RandomBelow(int64_t{1} << 32)));
  return fileName + suffix;
}

}  // namespace

TKRVActiveSessionsFile::TKRVActiveSessionsFile(TKRVDiskPageManager& pages)
    : TKRVInternalDBDirectAccessFile(pages, ptActiveSessionList) {}

TKRVDiskDatabase::TKRVDiskDatabase(IKRVFileSystem& fileSystem)
    : pages_(fileSystem), directory_(pages_), sessions_(pages_), tables_(pages_) {}

// CloseDatabase throws when nothing is open, so the guard keeps a never-opened or already-closed
// object quiet.
TKRVDiskDatabase::~TKRVDiskDatabase() {
  if (!IsOpen()) return;
  try {
    CloseDatabase();
  } catch (const EKRVException&) {
    // A destructor cannot raise; the file closes with the page manager.
  }
}

// Every argument check runs before any file is created, so a refused call leaves the folder
// untouched.
void TKRVDiskDatabase::CreateDatabase(const std::string& fileName, const TKRVCreateDatabaseOptions& options) {
  if (IsOpen()) throw KRVError(10461, fileName);
  if (fileName.empty()) throw KRVError(30374);
  if (options.MaxConnections < 1 || options.MaxConnections > kMaxSlots) throw KRVError(40408, options.MaxConnections);
  if (!ValidPageGeometry(options.PageSize, options.ExtentPageCount)) throw KRVError(20237);
  IKRVFileSystem& fs = pages_.File().FileSystem();
  bool exists = false;
  fs.Exists(fileName, exists);
  if (exists && !options.Overwrite) throw KRVError(40400, fileName);
  // An old file is replaced only while no other process has it open: its share lock is
  // held until the new file has taken its name.
  TKRVDatabaseFile old(fs);
  // Opening with kShareNone fails whenever another opener has the file; that failure is reported
  // as 30361 with EAGAIN. The handle stays open until the function returns, so its lock covers the
  // rename.
  if (exists) {
    try {
      old.OpenFile(fileName, TKRVDatabaseFile::kAccessReadWrite, TKRVDatabaseFile::kShareNone);
    } catch (const EKRVException&) {
      throw KRVError(30361, fileName, EAGAIN, diskmsg::kFileInUse);
    }
  }
  const std::string building = TemporaryNameFor(fileName);
  try {
    pages_.CreateDatabaseFile(building, options.Password, options.ExtentPageCount, options.PageSize);
    // The directory is created first and written last, after both Adds, so it records the first
    // pages of the sessions file and the table list; in a new file that places them at pages 3 and
    // 4.
    directory_.Create(kSystemSessionID);
    sessions_.Create(options.MaxConnections);
    directory_.Add(TKRVSystemDirectory::kActiveSessionsKind, sessions_.FirstPage());
    tables_.Create(kSystemSessionID);
    directory_.Add(TKRVSystemDirectory::kTableListKind, tables_.FirstPage());
    directory_.Write(kSystemSessionID);
    // Commits the system session, so the building file is complete on disk before it is closed and
    // renamed.
    pages_.ApplyChanges(kSystemSessionID);
    // Structures are closed before the page manager whose pages they use.
    CloseStructures();
    pages_.CloseDatabaseFile();
    // A journal left by an earlier file of this name must never meet the new one.
    if (const int e = RemoveJournal(fs, JournalPathFor(fileName), true))
      throw KRVError(30361, fileName, e, platform::SystemErrorText(e));
    // Without Overwrite a name that appeared in the meantime is reported as EEXIST and mapped to
    // 40400 rather than replaced.
    if (const int e = fs.Rename(building, fileName, options.Overwrite)) {
      if (e == EEXIST) throw KRVError(40400, fileName);
      throw KRVError(30361, fileName, e, platform::SystemErrorText(e));
    }
    // Syncs the directory so that the rename itself is made durable.
    if (const int e = SyncDirectoryFully(fs, fileName)) throw KRVError(30361, fileName, e, platform::SystemErrorText(e));
  } catch (...) {
    // The page manager is still open only when the failure came before CloseDatabaseFile;
    // otherwise there is nothing to discard.
    if (pages_.IsOpen()) {
      try {
        pages_.DiscardChanges(kSystemSessionID);
        pages_.CloseDatabaseFile();
      } catch (const EKRVException&) {
        // The half-made file is removed below whatever state it is in.
      }
      CloseStructures();
    }
    // The temporary file goes in every failure case, and the original exception is passed on
    // unchanged.
    fs.Remove(building);
    throw;
  }
}

void TKRVDiskDatabase::OpenDatabase(const std::string& fileName, const TKRVOpenDatabaseOptions& options) {
  // The options are copied into locals because the page manager may change them: an exclusive open
  // turns multi-user off and an unwritable file becomes read-only, and the effective values are
  // what gets stored.
  TKRVPassword password = options.Password;
  bool multiUser = options.MultiUser;
  bool repairNeeded = false;
  bool readOnly = options.ReadOnly;
  // The open itself runs with synchronous writes; the caller's Synchronous choice applies only
  // from the next line on.
  pages_.SetSynchronous(true);
  pages_.OpenDatabaseFile(fileName, password, multiUser, options.Exclusive, repairNeeded, readOnly);
  pages_.SetSynchronous(options.Synchronous);
  fileName_ = fileName;
  password_ = password;
  multiUser_ = multiUser;
  repairNeeded_ = repairNeeded;
  // Reset on each open, so a reopened object starts with no sessions and no slots held.
  holdsAllSlots_ = false;
  connected_ = 0;
  try {
    OpenStructures();
  } catch (...) {
    // Leaves IsOpen false, so a failed open needs no CloseDatabase.
    CloseStructures();
    pages_.CloseDatabaseFile();
    throw;
  }
}

void TKRVDiskDatabase::OpenStructures() {
  // Read under the header lock, so that no commit of another process is half seen.
  if (!pages_.LockHeader()) throw KRVError(20230);
  // Releases the header lock on every exit from OpenStructures, including the throws below.
  struct Unlock {
    TKRVDiskPageManager& p;
    ~Unlock() { p.UnlockHeader(); }
  } unlock{pages_};
  // The directory is read first because it is the only place the other two structures' first pages
  // are found.
  directory_.Open(kSystemSessionID);
  const int32_t sessionsPage = directory_.Find(TKRVSystemDirectory::kActiveSessionsKind);
  const int32_t tablesPage = directory_.Find(TKRVSystemDirectory::kTableListKind);
  // A negative Find result means the file lacks that structure.
  if (sessionsPage < 0 || tablesPage < 0) throw KRVError(20237);
  sessions_.Open(sessionsPage);
  tables_.Open(tablesPage, kSystemSessionID);
}

// Closes in the reverse order of OpenStructures and is also used on failure paths, hence noexcept.
void TKRVDiskDatabase::CloseStructures() noexcept {
  tables_.Close();
  sessions_.Close();
  directory_.Close();
}

void TKRVDiskDatabase::CloseDatabase() {
  if (!IsOpen()) throw EKRVException(30399, diskmsg::kDatabaseFileNotOpened);
  // Whatever is not committed is forgotten.
  for (int32_t session : {kSystemSessionID, 0}) pages_.DiscardChanges(session);
  for (auto& [slot, owner] : slotOwners_) pages_.DiscardChanges(slot);
  // Destroying the owners gives back each multi-user slot's byte lock.
  slotOwners_.clear();
  if (holdsAllSlots_) ReleaseAllSlots();
  holdsAllSlots_ = false;
  connected_ = 0;
  CloseStructures();
  pages_.CloseDatabaseFile();
}

bool TKRVDiskDatabase::LockSessionsFile() {
  // Retries the sessions-file lock as set by SetLockRetry; false once the tries are used up.
  return pages_.RetryLock([this] { return sessions_.LockFile(); });
}

void TKRVDiskDatabase::ReleaseAllSlots() {
  if (!LockSessionsFile()) throw KRVError(20241);
  // Unlocks exactly the range that ConnectSingleUser locked, slots 0 .. SlotCount.
  sessions_.UnlockRegion(0, sessions_.SlotCount());
  holdsAllSlots_ = false;
  if (!sessions_.UnlockFile()) throw KRVError(20241);
}

void TKRVDiskDatabase::ConnectSingleUser() {
  // A process that may not write the file takes no slots: nobody can write it anyway.
  if (pages_.ReadOnly()) return;
  if (!LockSessionsFile()) throw KRVError(20230);
  const int32_t slots = sessions_.SlotCount();
  // Any slot already locked elsewhere, or a range that cannot be locked, makes this process an
  // observer; for example a second opener while the first holds all 500 default slots.
  if (!sessions_.IsRegionLocked(0, slots) && sessions_.LockRegion(0, slots)) {
    holdsAllSlots_ = true;
  } else {
    // Another process uses the database: this one only reads it.
    pages_.SetReadOnly(true);
  }
  // The sessions-file lock is released in both branches.
  if (!sessions_.UnlockFile()) throw KRVError(20240);
}

int32_t TKRVDiskDatabase::Connect(bool multiUser) {
  platform::RecursiveLockGuard guard(pages_.Lock());
  if (!IsOpen()) throw EKRVException(30399, diskmsg::kDatabaseFileNotOpened);
  // The mode is checked only once a session exists; a multi-user database asked for Connect(false)
  // by a later session gives 20235.
  if (connected_ > 0 && multiUser != multiUser_) throw KRVError(20235);
  int32_t session = 0;
  if (multiUser_) {
    if (!LockSessionsFile()) throw KRVError(20230);
    // One lock owner per session lets each slot's byte lock be released alone when its session
    // leaves.
    std::unique_ptr<TKRVFileLockOwner> owner = pages_.File().NewLockOwner();
    session = -1;
    // First fit over the slots, skipping those this process already maps: with three slots the
    // connections get 0, 1 and 2, a fourth gets 20094, and after Disconnect(1) the next one gets 1
    // again.
    for (int32_t slot = 0; slot < sessions_.SlotCount() && session < 0; ++slot)
      if (slotOwners_.count(slot) == 0 && sessions_.LockByte(slot, owner.get())) session = slot;
    if (session < 0) {
      sessions_.UnlockFile();
      throw KRVError(20094);
    }
    // The map keeps the owner alive, and with it the slot's lock, until Disconnect or
    // CloseDatabase.
    slotOwners_[session] = std::move(owner);
    if (!sessions_.UnlockFile()) throw KRVError(20093);
  } else if (connected_ == 0 && !holdsAllSlots_) {
    ConnectSingleUser();
  }
  ++connected_;
  return session;
}

void TKRVDiskDatabase::Disconnect(int32_t sessionID) {
  platform::RecursiveLockGuard guard(pages_.Lock());
  if (connected_ == 0) return;
  if (multiUser_) {
    // The leaving session's work is undone even while others stay.
    if (commitLocks_ != nullptr) commitLocks_->ReleaseWriteLocks(sessionID);
    // Single-user sessions reach here with multiUser_ false, so their shared session 0 is only
    // discarded by the CloseDatabase of the last one.
    pages_.DiscardChanges(sessionID);
    auto it = slotOwners_.find(sessionID);
    if (it != slotOwners_.end()) {
      if (!LockSessionsFile()) throw KRVError(20095);
      slotOwners_.erase(it);  // closing the owner's description gives its slot back
      if (!sessions_.UnlockFile()) throw KRVError(20096);
    }
  }
  // The last session's Disconnect closes the file.
  if (--connected_ == 0) CloseDatabase();
}

void TKRVDiskDatabase::Commit(int32_t sessionID, bool flush) {
  platform::RecursiveLockGuard guard(pages_.Lock());
  // Lock upgrade comes before writing, so a refused upgrade (20233) leaves the session's pages
  // uncommitted.
  if (multiUser_ && commitLocks_ != nullptr && !commitLocks_->PrepareCommit(sessionID)) throw KRVError(20233);
  pages_.ApplyChanges(sessionID);
  if (multiUser_ && commitLocks_ != nullptr) commitLocks_->EndTransaction(sessionID);
  if (flush) Flush();
}

void TKRVDiskDatabase::Rollback(int32_t sessionID) {
  platform::RecursiveLockGuard guard(pages_.Lock());
  if (multiUser_ && commitLocks_ != nullptr) commitLocks_->ReleaseWriteLocks(sessionID);
  pages_.DiscardChanges(sessionID);
  // The table list in memory must not keep an entry of the undone change.
  if (sessionID == kSystemSessionID && tables_.IsOpen()) tables_.Load(kSystemSessionID);
}

void TKRVDiskDatabase::Flush() {
  if (!IsOpen()) throw EKRVException(30399, diskmsg::kDatabaseFileNotOpened);
  // A read-only process has written nothing to sync, yet a closed database still throws.
  if (!pages_.ReadOnly()) pages_.File().FlushFileBuffers();
}

void TKRVDiskDatabase::TruncateFile() { pages_.TruncateFile(); }

void TKRVDiskDatabase::AddTable(const TKRVTableListEntry& entry) {
  if (!tables_.IsOpen()) throw KRVError(20129);
  tables_.Add(entry);
  // The change goes into the system session only; it is not committed until
  // Commit(kSystemSessionID) runs.
  tables_.Write(kSystemSessionID);
}

TKRVTableListEntry TKRVDiskDatabase::GetTableInfo(std::string_view name) const {
  if (!tables_.IsOpen()) throw KRVError(20130);
  return tables_.Get(name);
}

void TKRVDiskDatabase::DeleteTable(std::string_view name) {
  if (!tables_.IsOpen()) throw KRVError(20131);
  tables_.Delete(name);
  tables_.Write(kSystemSessionID);
}

void TKRVDiskDatabase::RenameTable(std::string_view oldName, std::string_view newName) {
  if (!tables_.IsOpen()) throw KRVError(20131);
  tables_.Rename(oldName, newName);
  tables_.Write(kSystemSessionID);
}

std::vector<std::string> TKRVDiskDatabase::TableNames() const {
  if (!tables_.IsOpen()) throw KRVError(20130);
  return tables_.Names();
}

void TKRVDiskDatabase::LockTables() {
  if (!pages_.LockTables()) throw KRVError(20210);
}

void TKRVDiskDatabase::UnlockTables() {
  if (!pages_.UnlockTables()) throw KRVError(20211);
}

bool TKRVDiskDatabase::BeginAccess() {
  platform::RecursiveLockGuard guard(pages_.Lock());
  // Writers answer false at once; only observers take the read.
  if (!pages_.ReadOnly()) return false;
  // True when another process committed since the last read, which is when the cached table list
  // is stale.
  const bool changed = pages_.BeginRead();
  if (changed) {
    try {
      tables_.Load(kSystemSessionID);
    } catch (...) {
      // Ends the read begun above, so that a failed reload does not leave it open.
      pages_.EndRead();
      throw;
    }
  }
  return changed;
}

void TKRVDiskDatabase::EndAccess() {
  platform::RecursiveLockGuard guard(pages_.Lock());
  // Matches BeginAccess, which began a read only for a read-only process.
  if (pages_.ReadOnly()) pages_.EndRead();
}

}  // namespace korvel
