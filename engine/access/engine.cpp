/*
 * Keeps the single engine of the process and its list of open database files. The constructor
 * claims a global slot, then builds the built-in databases, the file provider and the session
 * list; the destructor tears these down in the reverse order and frees the slot. Instance and
 * Exists read that slot from any code. The file list is keyed by canonical path, and every lookup,
 * insertion and removal holds one recursive lock.
 */
#include "engine/access/engine.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/access/file_database.h"
#include "engine/access/session.h"
#include "engine/common/exception.h"

namespace korvel {

namespace {
// The one live engine, or nullptr; the constructor sets it and the destructor clears it.
std::atomic<TKRVEngine*> gEngine{nullptr};
}

TKRVEngine::TKRVEngine() {
  TKRVEngine* expected = nullptr;
  // The compare-and-swap lets only one of two racing constructors win; the loser throws before
  // touching any member.
  if (!gEngine.compare_exchange_strong(expected, this)) throw std::logic_error("the engine exists already");
  try {
    builtIn_ = std::make_unique<TKRVBuiltInDatabases>();
    fileProvider_ = std::make_unique<TKRVFileDatabaseProvider>();
    provider_ = fileProvider_.get();
    sessions_ = std::make_unique<TKRVSessionList>();
  } catch (...) {
    // Clears the slot again, so that a later constructor can succeed after this one failed.
    sessions_.reset();
    builtIn_.reset();
    gEngine.store(nullptr);
    throw;
  }
}

TKRVEngine::~TKRVEngine() {
  // Sessions first: they close their databases and detach their local sessions.
  sessions_.reset();
  {
    platform::RecursiveLockGuard guard(listLock_);
    // Each entry's unique_ptr frees its database object. This runs under the list lock, after the
    // sessions that used those objects are gone.
    files_.clear();
  }
  builtIn_.reset();
  gEngine.store(nullptr);
}

TKRVEngine& TKRVEngine::Instance() {
  TKRVEngine* engine = gEngine.load();
  if (engine == nullptr) throw KRVError(20007);
  return *engine;
}

bool TKRVEngine::Exists() noexcept { return gEngine.load() != nullptr; }

IKRVDiskDatabase* TKRVEngine::FindDiskDatabase(const std::string& canonicalPath) {
  platform::RecursiveLockGuard guard(listLock_);
  for (const TOpenFile& file : files_)
    if (file.Path == canonicalPath) return file.Database.get();
  return nullptr;
}

IKRVDiskDatabase& TKRVEngine::AddDiskDatabase(const std::string& canonicalPath,
                                              std::unique_ptr<IKRVDiskDatabase> database) {
  platform::RecursiveLockGuard guard(listLock_);
  files_.push_back(TOpenFile{canonicalPath, std::move(database)});
  return *files_.back().Database;
}

void TKRVEngine::RemoveDiskDatabase(IKRVDiskDatabase& database) noexcept {
  platform::RecursiveLockGuard guard(listLock_);
  auto it = std::find_if(files_.begin(), files_.end(), [&](const TOpenFile& f) { return f.Database.get() == &database; });
  if (it == files_.end()) return;
  // The object is moved out before the entry is erased, so it is destroyed at the end of this
  // scope with the lock still held, when the list no longer names it.
  std::unique_ptr<IKRVDiskDatabase> gone = std::move(it->Database);
  files_.erase(it);
}

int TKRVEngine::DiskDatabaseCount() {
  platform::RecursiveLockGuard guard(listLock_);
  return static_cast<int>(files_.size());
}

std::string TKRVEngine::CanonicalPath(const std::string& fileName) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(fileName, error), error);
  // If absolute or weakly_canonical fails, the path is only cleaned lexically. For example,
  // "data/../a.eda" in "/home/x" becomes "/home/x/a.eda", and symlinks are not followed.
  if (error) path = std::filesystem::absolute(fileName, error).lexically_normal();
  return path.string();
}

}  // namespace korvel
