/*
 * Implements the file stream on a POSIX descriptor: the object keeps its own position, and Read
 * and Write go through Transfer, which issues positioned pread or pwrite calls in pieces of at
 * most 1 GB. A refused system call becomes 40103 through RaiseFileError before the position moves,
 * while the constructor raises 10104 or 10105 when opening fails.
 */
#include "engine/stream/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "engine/common/exception.h"
#include "platform/os/temporary_file.h"

namespace korvel {

namespace {

// Linux transfers at most about 2 GB per call; larger requests are split.
constexpr int64_t kMaxTransfer = int64_t{1} << 30;

// Repeats a positioned read or write (`call`) until `count` bytes are done or the file
// ends; answers the bytes done. A call the system refuses (other than an interruption)
// leaves its error in `error` and ends the transfer.
template <class Byte, class Call>
int64_t Transfer(int fd, Byte* data, int64_t position, int64_t count, Call call, int& error) {
  // done counts across calls, so after a short count the next call resumes at data + done and
  // position + done.
  int64_t done = 0;
  error = 0;
  while (done < count) {
    size_t want = static_cast<size_t>(std::min(count - done, kMaxTransfer));
    ssize_t n = call(fd, data + done, want, static_cast<off_t>(position + done));
    if (n < 0) {
      // An interrupted call retries the same piece; errno is read straight after the call, before
      // anything else can change it.
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;  // end of the file
    done += n;
  }
  return done;
}

}  // namespace

TKRVFileStream::TKRVFileStream(const std::string& fileName, int mode) : fileName_(fileName) {
  // Compared as a whole value: kFileCreate has its low two bits 0, so the switch below on mode &
  // 0x3 would take it for kFileOpenRead.
  if (mode == kFileCreate) {
    // 0666 is reduced by the process umask; O_TRUNC empties an existing file.
    fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw KRVError(10104, fileName);
    return;
  }
  int flags;
  // Only the two access bits choose the flags: value 3 raises 10105, and higher bits such as 0x40
  // are dropped, yet the message shows the whole mode.
  switch (mode & 0x3) {
    case kFileOpenRead: flags = O_RDONLY; break;
    case kFileOpenWrite: flags = O_WRONLY; break;
    case kFileOpenReadWrite: flags = O_RDWR; break;
    default: throw KRVError(10105, fileName, mode);
  }
  fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC);
  if (fd_ < 0) throw KRVError(10105, fileName, mode);
}

// Members initialize in declaration order, fd_ before fileName_, so Release runs before FormerName
// is read.
TKRVFileStream::TKRVFileStream(platform::TemporaryFile&& file) : fd_(file.Release()), fileName_(file.FormerName()) {}

std::unique_ptr<TKRVFileStream> OpenTemporaryFileStream() {
  try {
    // Only std::system_error from creating the temporary file is turned into 10104; other
    // exceptions pass through.
    return std::make_unique<TKRVFileStream>(platform::TemporaryFile());
  } catch (const std::system_error&) {
    throw KRVError(10104, platform::TemporaryFilePattern());
  }
}

TKRVFileStream::~TKRVFileStream() {
  // A close error is ignored, since a destructor cannot raise.
  if (fd_ >= 0) ::close(fd_);
}

void TKRVFileStream::RaiseFileError(const char* operation, int error) const {
  throw KRVError(40103, fileName_, operation, std::generic_category().message(error));
}

int64_t TKRVFileStream::Read(void* buffer, int64_t count) {
  // A count of 0 or less transfers nothing and leaves the position.
  if (count <= 0 || position_ < 0) return 0;
  int error = 0;
  const int64_t done =
      Transfer(fd_, static_cast<uint8_t*>(buffer), position_, std::min(count, INT64_MAX - position_), ::pread, error);
  // Raises before position_ moves, so bytes done before the failing call are not counted.
  if (error != 0) RaiseFileError("pread", error);
  position_ += done;
  return done;
}

int64_t TKRVFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || position_ < 0) return 0;
  int error = 0;
  const int64_t done = Transfer(fd_, static_cast<const uint8_t*>(buffer), position_,
                                std::min(count, INT64_MAX - position_), ::pwrite, error);
  if (error != 0) RaiseFileError("pwrite", error);
  position_ += done;
  return done;
}

int64_t TKRVFileStream::Seek(int64_t offset, TKRVSeekOrigin origin) {
  int64_t base;
  switch (origin) {
    case TKRVSeekOrigin::Beginning: base = 0; break;
    case TKRVSeekOrigin::Current: base = position_; break;
    // The end is read with fstat each time, so a failure there raises 40103 from Seek.
    case TKRVSeekOrigin::End: base = Size(); break;
    default: return position_;
  }
  int64_t target;
  // A sum outside int64_t or below 0 leaves the position: Seek(-100, Current) at 11 gives -89 and
  // answers 11.
  if (!__builtin_add_overflow(base, offset, &target) && target >= 0) position_ = target;
  return position_;
}

int64_t TKRVFileStream::Size() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) RaiseFileError("fstat", errno);
  return static_cast<int64_t>(st.st_size);
}

void TKRVFileStream::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  // Retries only when interrupted; any other error raises with the size unchanged.
  while (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0) {
    if (errno != EINTR) RaiseFileError("ftruncate", errno);
  }
  if (position_ > newSize) position_ = newSize;
}

void TKRVFileStream::FlushBuffers() {
  // Retries only when interrupted, as SetSize does.
  while (::fdatasync(fd_) != 0) {
    if (errno != EINTR) RaiseFileError("fdatasync", errno);
  }
}

}  // namespace korvel
