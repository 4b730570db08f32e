// TKRVEngine: the process-wide state of the engine, made at start-up and destroyed at
// shut-down, in this order:
//   start-up   the built-in databases "MEMORY" and "TEMP" (entered in the list of open
//              databases), the list of open database files, the session list with the
//              default session "Default";
//   shut-down  the session list (which frees every session, its database components and
//              their local sessions), then every database file still open, then the
//              built-in databases with their tables.
// A program makes one TKRVEngine in main (tests make one per test binary) and keeps it
// for as long as it uses the engine. Instance() raises 20007 "Database Engine is not
// initialized" when there is none; a second one while one exists is refused
// (std::logic_error).
//
// Database files are entered by canonical absolute path, compared exactly, so that two
// spellings of one file share one engine object and two files whose names differ only in
// letter case do not. The list's lock guards every connect, disconnect and creation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/access/disk_database.h"
#include "engine/core/built_in_databases.h"
#include "platform/os/recursive_lock.h"

namespace korvel {

class TKRVSessionList;

class TKRVEngine {
 public:
  TKRVEngine();
  TKRVEngine(const TKRVEngine&) = delete;
  TKRVEngine& operator=(const TKRVEngine&) = delete;
  ~TKRVEngine();

  // 20007 when no engine exists.
  static TKRVEngine& Instance();
  static bool Exists() noexcept;

  TKRVBuiltInDatabases& BuiltIn() noexcept { return *builtIn_; }
  TKRVSessionList& Sessions() noexcept { return *sessions_; }
  // False while the session list is being made (its default session is the first).
  bool HasSessionList() const noexcept { return sessions_ != nullptr; }

  // The file layer's provider (not owned; it must outlive the engine's open files). The
  // engine starts with its own provider of real database files (file_database.h).
  void SetDiskDatabaseProvider(IKRVDiskDatabaseProvider* provider) noexcept { provider_ = provider; }
  IKRVDiskDatabaseProvider* DiskDatabaseProvider() const noexcept { return provider_; }

  // The lock of the list of open databases.
  platform::RecursiveLock& DatabaseListLock() noexcept { return listLock_; }
  // The open file with this canonical path, or nullptr.
  IKRVDiskDatabase* FindDiskDatabase(const std::string& canonicalPath);
  IKRVDiskDatabase& AddDiskDatabase(const std::string& canonicalPath, std::unique_ptr<IKRVDiskDatabase> database);
  // Frees the file's engine object.
  void RemoveDiskDatabase(IKRVDiskDatabase& database) noexcept;
  int DiskDatabaseCount();

  // The canonical absolute form of a file name (the file need not exist).
  static std::string CanonicalPath(const std::string& fileName);

 private:
  struct TOpenFile {
    std::string Path;
    std::unique_ptr<IKRVDiskDatabase> Database;
  };

  std::unique_ptr<TKRVBuiltInDatabases> builtIn_;
  platform::RecursiveLock listLock_;
  std::vector<TOpenFile> files_;
  // The file layer registered at start-up (real database files).
  std::unique_ptr<IKRVDiskDatabaseProvider> fileProvider_;
  IKRVDiskDatabaseProvider* provider_ = nullptr;
  std::unique_ptr<TKRVSessionList> sessions_;
};

}  // namespace korvel
