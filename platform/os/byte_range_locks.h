// Byte-range locks between and within processes, with the rules the database file's lock
// protocol was made for, built on Linux open-file-description (OFD) locks.
//
// A lock owner is one open file description of its own: OFD locks belong to the
// description, are released when its last descriptor closes or the process ends, and never
// when some other descriptor of the same file closes (classic POSIX record locks, which
// would be, are never used). Owners of other processes therefore conflict through the
// kernel. Within this process a registry per file adds what the kernel does not give:
//   - a range that overlaps one held by any owner of this process is refused, the
//     requesting owner's own ranges included (the kernel lets a description relock a range
//     it holds, silently);
//   - an unlock must name exactly a range the owner holds, else it fails;
//   - a probe (ByteRangeLockProbe) answers "locked" for ranges held in this process and,
//     through a description of its own that never holds a lock, for ranges held by any
//     other process. A probe never takes and releases a lock, so it cannot drop one.
// Shared locks of different owners do not conflict; an exclusive one conflicts with all.
// An owner whose description is read-only asks the kernel for shared locks only (a write
// lock needs a writable description); the registry still keeps the mode asked for, so
// owners of this process see each other as the caller meant.
//
// Results are 0, EAGAIN when another owner holds a conflicting lock, or the errno of a
// failure of the system (ENOLCK, EBADF, EIO, ...), which callers must not take for "held".
#pragma once

#include <cstdint>
#include <memory>

#include "platform/os/posix_file.h"

namespace platform {

enum class LockMode : uint8_t { Shared, Exclusive };

class FileLockTable;

class ByteRangeLockOwner {
 public:
  ByteRangeLockOwner() = default;
  ByteRangeLockOwner(const ByteRangeLockOwner&) = delete;
  ByteRangeLockOwner& operator=(const ByteRangeLockOwner&) = delete;
  // Gives back every range still held.
  ~ByteRangeLockOwner();

  // Opens a description of its own of `file`'s file, writable when the file may be written
  // by this process (`writable`). 0 or errno.
  int Open(const PosixFile& file, bool writable);
  // Locks through `file`'s own description, which the caller keeps open for as long as the
  // owner is attached: the description that does the I/O can own the process's locks.
  int Attach(const PosixFile& file);
  // Gives back every range held, then detaches (and closes a description of its own).
  void Close() noexcept;
  bool IsOpen() const { return table_ != nullptr; }

  int Lock(int64_t start, int64_t count, LockMode mode);
  int Unlock(int64_t start, int64_t count);
  // Changes the mode of a range the owner holds exactly; on EAGAIN the old lock stays.
  int Convert(int64_t start, int64_t count, LockMode mode);
  bool Holds(int64_t start, int64_t count) const;

 private:
  int Register(const PosixFile& file);
  int KernelLock(int64_t start, int64_t count, LockMode mode) const;

  PosixFile own_;
  int fd_ = -1;
  bool readOnly_ = false;
  std::shared_ptr<FileLockTable> table_;
};

class ByteRangeLockProbe {
 public:
  ByteRangeLockProbe() = default;
  ByteRangeLockProbe(const ByteRangeLockProbe&) = delete;
  ByteRangeLockProbe& operator=(const ByteRangeLockProbe&) = delete;

  // Opens a read-only description of `file`'s file. 0 or errno.
  int Open(const PosixFile& file);
  void Close() noexcept;
  bool IsOpen() const { return table_ != nullptr; }

  // Whether some owner, of this process or another, holds a lock on part of the range that
  // conflicts with a lock of `mode` (Exclusive: any lock at all). 0 or errno.
  int Probe(int64_t start, int64_t count, LockMode mode, bool& locked) const;

 private:
  PosixFile own_;
  std::shared_ptr<FileLockTable> table_;
};

}  // namespace platform
