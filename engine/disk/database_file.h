// TKRVDatabaseFile: the operating-system file of a database, through which every byte of
// the database passes. Positions are absolute file positions (callers add the database's
// offset in its file).
//
// Every operation first checks that the file is open ("Cannot perform this operation (%s)
// on a closed file", 30376) or, for CreateFile and OpenFile, closed (30377).
//
// Reading and writing take the caller's native code, which the failure message carries. A
// read that cannot deliver every byte asked for (the file ends first) is a failure like any
// other: a page is never handed on half read. A read that fails is tried once more at once.
//
// Access and share modes. Access 0 reads only, 1 reads and writes; a file opened for reading
// refuses writes (40406) even though its descriptor may be writable. Share 0 lets nobody
// else open the file, 1 lets others read and write, 2 lets others only read. Linux has no
// share modes, so every open takes locks on two bytes far past any data (the share bytes):
// shared on the first for every open (exclusive for share 0), shared on the second for an
// open that may write, exclusive on the second for share 2. An open that meets another's
// lock fails as a file in use (30364). Two opens with share 2 exclude each other, which the
// original platform would allow; nothing opens a database that way.
//
// Byte-range locks (LockByte, UnlockByte and the probes) follow the rules of
// platform/os/byte_range_locks.h: the open description of the file is the process's lock
// owner, NewLockOwner gives an owner with a description of its own (one per multi-user
// session slot), and the probes never take a lock. On a file this process may not write,
// every lock is a shared lock, and such a process never writes.
//
// Connection lost: an I/O or lock call that fails with an error of the class that means the
// file or its device is gone (EBADF, EIO, ENXIO, ENODEV, ESTALE, ENOLCK and the network
// errors) marks the connection lost. The failing call raises (or, for a lock, reports
// failure); every later call raises 40401 until the file is closed. The file is never
// reopened by name behind the caller's back: that would drop every lock the process holds
// and could open a file that has been replaced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/disk/file_layer.h"
#include "platform/os/byte_range_locks.h"

namespace korvel {

class TKRVDatabaseFile;

// A lock owner with an open file description of its own.
class TKRVFileLockOwner {
 public:
  TKRVFileLockOwner(const TKRVFileLockOwner&) = delete;
  TKRVFileLockOwner& operator=(const TKRVFileLockOwner&) = delete;
  ~TKRVFileLockOwner();

  bool LockByte(int64_t count, int64_t position);
  bool UnlockByte(int64_t count, int64_t position);

 private:
  friend class TKRVDatabaseFile;
  explicit TKRVFileLockOwner(TKRVDatabaseFile& file) : file_(file) {}
  TKRVDatabaseFile& file_;
  platform::ByteRangeLockOwner owner_;
};

struct TKRVSignatureSearch {
  int64_t DatabaseOffset = 0;
  // The file starts with the signature but not with a header of this format, and the
  // database was found further on: it is opened read-only, because the match could lie in
  // the data of a damaged database.
  bool ReadOnly = false;
};

class TKRVDatabaseFile {
 public:
  static constexpr int kAccessRead = 0;
  static constexpr int kAccessReadWrite = 1;
  static constexpr int kShareNone = 0;
  static constexpr int kShareReadWrite = 1;
  static constexpr int kShareRead = 2;
  // The share bytes.
  static constexpr int64_t kShareUsersPosition = 0x7FFFFFFF00000000;
  static constexpr int64_t kShareWritersPosition = kShareUsersPosition + 1;

  explicit TKRVDatabaseFile(IKRVFileSystem& fileSystem = LinuxFileSystem());
  TKRVDatabaseFile(const TKRVDatabaseFile&) = delete;
  TKRVDatabaseFile& operator=(const TKRVDatabaseFile&) = delete;
  ~TKRVDatabaseFile();

  // A new file, read/write, share none. An existing file of that name is refused (40400)
  // unless `overwrite`, and then emptied only when no other process has it open.
  // 30374 for an empty name, 30361 when the system refuses.
  void CreateFile(const std::string& name, bool overwrite = false);
  // An existing file. 30366 / 30367 for unknown modes, 30364 when the file cannot be opened
  // or another open excludes this one.
  void OpenFile(const std::string& name, int accessMode, int shareMode);
  void CloseFile();
  bool IsOpen() const { return file_ != nullptr; }

  void ReadBuffer(void* buffer, int64_t position, int64_t count, int nativeError);
  // The bytes that exist from `position` on, up to `count`: answers how many were read.
  int64_t ReadAvailable(void* buffer, int64_t position, int64_t count, int nativeError);
  void WriteBuffer(const void* buffer, int64_t position, int64_t count, int nativeError);
  // Cuts or extends the file (30370).
  void SetSize(int64_t size);
  int64_t GetSize();  // 30371
  int64_t GetPosition() const;
  void SetPosition(int64_t position);  // 30372 for a negative position
  // fdatasync (30379).
  void FlushFileBuffers();

  // Through the process's lock owner. False when another owner holds the range, or when the
  // system failed (then the connection may be marked lost).
  bool LockByte(int64_t count, int64_t position);
  bool UnlockByte(int64_t count, int64_t position);
  // Whether some owner, of this process or another, holds part of the range.
  bool IsByteLocked(int64_t position) { return IsRegionLocked(1, position); }
  bool IsRegionLocked(int64_t count, int64_t position);
  // An owner with a description of its own.
  std::unique_ptr<TKRVFileLockOwner> NewLockOwner();

  // Where the database starts in the file (see the database header).
  TKRVSignatureSearch FindSignature();

  // Whether no other process has the file open: the users' share byte is taken
  // exclusively for as long as the caller needs it (a journal recovery), then given back.
  bool TakeSoleUse();
  void EndSoleUse();

  const std::string& FileName() const { return fileName_; }
  int AccessMode() const { return accessMode_; }
  int ShareMode() const { return shareMode_; }
  bool ConnectionLost() const { return connectionLost_; }
  // Whether the process may write the file at all (the descriptor is writable).
  bool FileWritable() const;
  IKRVFileSystem& FileSystem() { return fileSystem_; }

 private:
  friend class TKRVFileLockOwner;

  void CheckOpen(const char* operation) const;
  void CheckWritable();
  // Marks the connection lost when `error` is of that class; answers whether it did.
  bool NoteFailure(int error);
  int64_t SizeForMessage();
  [[noreturn]] void RaiseRead(int64_t position, int64_t count, int error, int nativeError);
  [[noreturn]] void RaiseWrite(int64_t position, int64_t count, int error, int nativeError);
  // Opens `name`, takes the share locks of the modes and checks that the name still names
  // the file that was opened. 0 or errno (EAGAIN: in use).
  int OpenAndShare(const std::string& name, platform::FileAccess access, platform::FileCreation creation,
                   int accessMode, int shareMode);
  void Forget() noexcept;

  IKRVFileSystem& fileSystem_;
  std::unique_ptr<IKRVFile> file_;
  platform::ByteRangeLockOwner owner_;
  platform::ByteRangeLockProbe probe_;
  std::string fileName_;
  int accessMode_ = kAccessRead;
  int shareMode_ = kShareReadWrite;
  int64_t position_ = 0;
  bool connectionLost_ = false;
};

// Whether an errno means the file or its device is gone (the "connection lost" class).
bool IsConnectionLostError(int error);

}  // namespace korvel
