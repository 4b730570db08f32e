// PosixFile: one open file description of a regular file, closed by the destructor, with
// the positioned system calls the database file is built on. Each call is made once and
// reports the system's answer as it is: a byte count, or the negated errno (-EIO). Short
// counts and interrupted calls are the caller's to repeat (see ReadFully / WriteFully), so
// that a layer in between can inject exactly those answers.
//
// Descriptors are opened with O_CLOEXEC, so a child process never inherits one (and with
// it the byte-range locks of the description).
//
// Also here: the directory and name operations that crash safety needs (sync of the
// directory that holds a file, rename without replacing, removal).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The device and inode of an open file: what tells two names or two descriptors of the
// same file apart from two different files.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class FileAccess : uint8_t { Read, ReadWrite };

enum class FileCreation : uint8_t {
  OpenExisting,  // the file must exist
  CreateNew,     // the file must not exist (O_CREAT | O_EXCL)
  CreateAlways,  // created, or an existing one emptied
};

class PosixFile {
 public:
  PosixFile() = default;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  PosixFile(PosixFile&& o) noexcept;
  PosixFile& operator=(PosixFile&& o) noexcept;
  ~PosixFile();

  // Opens `path`; answers 0 or the errno of the failure. New files get mode 0666 less the
  // process umask.
  int Open(const std::string& path, FileAccess access, FileCreation creation);
  // Opens another description of the file this one has open (through /proc/self/fd, so
  // it is the same file even when its name was replaced meanwhile). 0 or errno.
  int Reopen(const PosixFile& of, FileAccess access);
  void Close() noexcept;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  FileAccess Access() const { return access_; }

  // One pread / pwrite: the bytes moved (0 at the end of the file for a read) or -errno.
  int64_t ReadAt(void* buffer, int64_t count, int64_t position) const;
  int64_t WriteAt(const void* buffer, int64_t count, int64_t position) const;
  // 0 or errno.
  int DataSync() const;
  int Truncate(int64_t size) const;
  int Size(int64_t& size) const;
  int Identity(FileIdentity& identity) const;
  // A hint that reads will not be sequential.
  void AdviseRandomAccess() const;

 private:
  int fd_ = -1;
  FileAccess access_ = FileAccess::Read;
};

// The identity of the file a name refers to now (following symbolic links). 0 or errno.
int IdentityOfPath(const std::string& path, FileIdentity& identity);
// Whether a name exists (ENOENT gives false with result 0). 0 or errno.
int PathExists(const std::string& path, bool& exists);
// Whether this process, by its effective user and group, may open the file for writing. 0 or errno.
int PathWritable(const std::string& path, bool& writable);
// unlink(2). 0 or errno.
int RemoveFile(const std::string& path);
// rename(2); with replace false the target must not exist (renameat2 RENAME_NOREPLACE),
// so that an existing file is never replaced by accident. 0 or errno.
int RenameFile(const std::string& from, const std::string& to, bool replace);
// fsync of the directory that holds `path`, which makes a creation, rename or removal of
// that name durable. 0 or errno.
int SyncDirectoryOf(const std::string& path);

// The system's text for an errno value.
std::string SystemErrorText(int error);

}  // namespace platform
