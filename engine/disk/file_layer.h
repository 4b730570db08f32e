// The file layer under the database file and its rollback journal: IKRVFile, one open file,
// and IKRVFileSystem, which opens files and changes names. Every byte the database writes
// and every barrier it sets passes through these two interfaces, so that a layer in between
// (TKRVFaultyFileSystem) can fail, cut short, tear or stop any of them and the crash tests
// can prove what a crash at that point leaves on disk.
//
// Each call is made once and answers what the system answered: a byte count, 0, or an
// errno (negated where a count could be answered). Short transfers and interrupted calls
// are repeated by ReadFully / WriteFully, which every caller uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/posix_file.h"

namespace korvel {

class IKRVFile {
 public:
  virtual ~IKRVFile() = default;
  // One positioned read or write: the bytes moved (0 at the end of the file for a read),
  // or -errno.
  virtual int64_t ReadAt(void* buffer, int64_t count, int64_t position) = 0;
  virtual int64_t WriteAt(const void* buffer, int64_t count, int64_t position) = 0;
  // fdatasync: 0 or errno.
  virtual int DataSync() = 0;
  virtual int SetSize(int64_t size) = 0;
  virtual int GetSize(int64_t& size) = 0;
  // The open file description beneath: byte-range locks are taken through it, and lock
  // owners and probes open further descriptions of the same file from it.
  virtual const platform::PosixFile& Handle() const = 0;
};

class IKRVFileSystem {
 public:
  virtual ~IKRVFileSystem() = default;
  // 0 or errno.
  virtual int Open(const std::string& path, platform::FileAccess access, platform::FileCreation creation,
                   std::unique_ptr<IKRVFile>& file) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to, bool replace) = 0;
  // Makes the creations, renames and removals of names in the directory of `path` durable.
  virtual int SyncDirectory(const std::string& path) = 0;
  virtual int Exists(const std::string& path, bool& exists) = 0;
};

// The system's own files. Stateless; shared by every user.
IKRVFileSystem& LinuxFileSystem();

// Reads until `count` bytes are in or the file ends: 0 (with `done` < `count` when the
// file ended first) or the errno of a failure. Interrupted calls are repeated.
int ReadFully(IKRVFile& file, void* buffer, int64_t count, int64_t position, int64_t& done);
// Writes all `count` bytes, repeating after short and interrupted calls: 0 or errno. A call
// that moves nothing without an error counts as EIO, so the loop always ends.
int WriteFully(IKRVFile& file, const void* buffer, int64_t count, int64_t position);
// fdatasync, repeated when interrupted.
int DataSyncFully(IKRVFile& file);
// The sync of the directory that holds `path`, repeated when interrupted.
int SyncDirectoryFully(IKRVFileSystem& fileSystem, const std::string& path);

}  // namespace korvel
