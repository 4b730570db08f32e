#include "platform/os/posix_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// Linux moves at most about 2 GB per call.
constexpr int64_t kMaxTransfer = int64_t{1} << 30;

int OpenFlags(FileAccess access) { return (access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC; }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

PosixFile::PosixFile(PosixFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)), access_(o.access_) {}

PosixFile& PosixFile::operator=(PosixFile&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = std::exchange(o.fd_, -1);
    access_ = o.access_;
  }
  return *this;
}

PosixFile::~PosixFile() { Close(); }

int PosixFile::Open(const std::string& path, FileAccess access, FileCreation creation) {
  Close();
  int flags = OpenFlags(access);
  if (creation == FileCreation::CreateNew) flags |= O_CREAT | O_EXCL;
  if (creation == FileCreation::CreateAlways) flags |= O_CREAT | O_TRUNC;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  fd_ = fd;
  access_ = access;
  return 0;
}

int PosixFile::Reopen(const PosixFile& of, FileAccess access) {
  Close();
  if (!of.IsOpen()) return EBADF;
  const std::string self = "/proc/self/fd/" + std::to_string(of.fd_);
  int fd;
  do {
    fd = ::open(self.c_str(), OpenFlags(access));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  fd_ = fd;
  access_ = access;
  return 0;
}

void PosixFile::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int64_t PosixFile::ReadAt(void* buffer, int64_t count, int64_t position) const {
  const ssize_t n = ::pread(fd_, buffer, static_cast<size_t>(std::min(count, kMaxTransfer)), static_cast<off_t>(position));
  return n < 0 ? -errno : n;
}

int64_t PosixFile::WriteAt(const void* buffer, int64_t count, int64_t position) const {
  const ssize_t n = ::pwrite(fd_, buffer, static_cast<size_t>(std::min(count, kMaxTransfer)), static_cast<off_t>(position));
  return n < 0 ? -errno : n;
}

int PosixFile::DataSync() const { return ::fdatasync(fd_) == 0 ? 0 : errno; }

int PosixFile::Truncate(int64_t size) const {
  if (size < 0) return EINVAL;
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int PosixFile::Size(int64_t& size) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return errno;
  size = static_cast<int64_t>(st.st_size);
  return 0;
}

int PosixFile::Identity(FileIdentity& identity) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return errno;
  identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return 0;
}

void PosixFile::AdviseRandomAccess() const { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM); }

int IdentityOfPath(const std::string& path, FileIdentity& identity) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return 0;
}

int PathExists(const std::string& path, bool& exists) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    exists = true;
    return 0;
  }
  exists = false;
  return errno == ENOENT ? 0 : errno;
}

int PathWritable(const std::string& path, bool& writable) {
  // The effective ids decide what open(2) allows; plain access(2) would ask for the real ones.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) {
    writable = true;
    return 0;
  }
  writable = false;
  return errno == EACCES || errno == EROFS ? 0 : errno;
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int RenameFile(const std::string& from, const std::string& to, bool replace) {
  const int r = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), replace ? 0u : RENAME_NOREPLACE);
  return r == 0 ? 0 : errno;
}

int SyncDirectoryOf(const std::string& path) {
  const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int result = 0;
  if (::fsync(fd) != 0) result = errno;
  ::close(fd);
  return result;
}

std::string SystemErrorText(int error) { return std::generic_category().message(error); }

}  // namespace platform
