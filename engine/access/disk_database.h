// How the access layer reaches databases stored in files. The database file layer sits
// below this one and cannot see these declarations; the code that joins it to the access
// layer implements the two interfaces below and registers its provider with the engine
// (TKRVEngine::SetDiskDatabaseProvider).
//
// IKRVDiskDatabaseProvider makes the engine object of a file (Open: no file access yet),
// creates and deletes files. IKRVDiskDatabase is one open file as the local sessions see
// it: the engine database whose tables the cursors open (Data), attaching and detaching
// sessions (the first attach opens the file; a wrong password raises 30445), what the
// open granted or found (read-only access, a file that needs repair, the format version,
// the settings stored in the file), the repair mode of its free-space manager, the commit
// and rollback of a session's changes, flushing, and the table and record locks of
// multi-user access.
//
// The local session keeps one IKRVDiskDatabase per file (by canonical path) while sessions
// are attached to it and frees it when the last one detaches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// TKRVPassword: the password of a file and the cipher chosen when it is created (0 to 7,
// 0 = Rijndael with a 128-bit key).
#include "engine/disk/page_cipher.h"

namespace korvel {

class TKRVBaseSession;
class TKRVDatabaseData;
class TKRVTableData;
struct TKRVRecordID;

// What a database component asks for when it opens or creates a file, and what an open
// file reports back.
struct TKRVDatabaseFileSettings {
  std::string FileName;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool MultiUser = false;
  int32_t MaxConnections = 500;
  TKRVPassword Password;
  int32_t PageSize = 4096;
  int32_t ExtentPageCount = 8;
  // Commits sync the file (durable when they return); false leaves the syncs out.
  bool Synchronous = true;
};

// Lock kinds of multi-user access, as the lock manager numbers them.
enum TKRVLockKind : int {
  lkRead = 1,         // a BLOB being read
  lkEdit = 2,         // a row being edited outside a transaction
  lkTransaction = 3,  // changes inside a transaction
  lkWrite = 4,        // a post or delete outside a transaction
};

class IKRVDiskDatabase {
 public:
  virtual ~IKRVDiskDatabase() = default;

  // The engine database whose tables cursors open.
  virtual TKRVDatabaseData& Data() = 0;
  // The first attach opens the file; 30445 "Cannot open database because incorrect
  // password" for a wrong password. A failed attach leaves the session detached.
  virtual void Attach(TKRVBaseSession& session) = 0;
  virtual void Detach(TKRVBaseSession& session) noexcept = 0;
  virtual bool HasSessions() const = 0;

  // What the open granted and found.
  virtual bool ReadOnly() const = 0;
  // The file was not closed cleanly, or its format is older than the current one.
  virtual bool RepairNeeded() const = 0;
  // The format version of the file (the current one is 2.99 and up).
  virtual double FormatVersion() const = 0;
  // The file is enciphered with a non-empty stored password.
  virtual bool Encrypted() const = 0;
  // The settings as the file has them: password record, page size, extent page count,
  // connection limit (and the file name and access flags it was opened with).
  virtual TKRVDatabaseFileSettings Settings() const = 0;

  // The free-space manager's repair mode (page ownership checks skipped while set).
  virtual bool RepairMode() const = 0;
  virtual void SetRepairMode(bool repair) = 0;

  // The session's page changes are written (and with `flush` made durable) or dropped.
  virtual void Commit(TKRVBaseSession& session, bool flush) = 0;
  virtual void Rollback(TKRVBaseSession& session) = 0;
  // The file's buffers are written through to the disk.
  virtual void Flush() = 0;

  // Multi-user locks: `tries` attempts, `pause` the retry pause parameter. Answers
  // whether the lock was granted.
  virtual bool LockTable(TKRVTableData& table, TKRVBaseSession& session, int kind, int tries, int pause,
                         bool upgrade) = 0;
  virtual bool UnlockTable(TKRVTableData& table, TKRVBaseSession& session, int kind) = 0;
  virtual bool LockRecord(TKRVTableData& table, TKRVBaseSession& session, const TKRVRecordID& recordID, int tries,
                          int pause) = 0;
  virtual void UnlockRecord(TKRVTableData& table, TKRVBaseSession& session, const TKRVRecordID& recordID) = 0;
  // Drops unused pages at the end of the file (the database is open exclusively).
  virtual void TruncateFile() = 0;
};

class IKRVDiskDatabaseProvider {
 public:
  virtual ~IKRVDiskDatabaseProvider() = default;

  // The engine object of a file, not yet opened (the first Attach opens it).
  virtual std::unique_ptr<IKRVDiskDatabase> Open(const TKRVDatabaseFileSettings& settings) = 0;
  // Creates a new, empty database file with the settings. The caller has made sure that
  // no file of that name exists, or that replacing it was asked for.
  virtual void CreateDatabaseFile(const TKRVDatabaseFileSettings& settings) = 0;
  // Deletes a database file (and whatever belongs to it beside it).
  virtual void DeleteDatabaseFile(const std::string& fileName) = 0;
};

}  // namespace korvel
