// TKRVFileStream: a stream over an operating-system file, with 64-bit sizes and positions.
// The position is kept in the object and every transfer is one positioned read or write
// (pread/pwrite), repeated on short counts and interrupted calls.
//
// Opening: kFileCreate makes a new file (an existing one is emptied), read/write; any other
// mode opens an existing file for reading (kFileOpenRead), writing (kFileOpenWrite) or
// both (kFileOpenReadWrite). Share bits above the access bits are accepted and ignored:
// Linux has no share modes. Failures raise "Cannot create file. FileName = %s" (10104) and
// "Cannot open file. FileName = %s, Mode = %d" (10105).
//
// Read and Write answer the bytes transferred (a read fewer at the end of the file). A
// read, write, size, truncation or flush that the system refuses raises 40103 with the
// system's error text ("File operation failed. FileName = %s, Operation = %s, Error = %s"),
// so a failure is never reported as a short transfer or a wrong size; the position stays
// where it was.
#pragma once

#include <memory>
#include <string>

#include "engine/common/stream.h"

namespace platform {
class TemporaryFile;
}

namespace korvel {

inline constexpr int kFileOpenRead = 0x0000;
inline constexpr int kFileOpenWrite = 0x0001;
inline constexpr int kFileOpenReadWrite = 0x0002;
inline constexpr int kFileCreate = 0xFF00;

class TKRVFileStream : public TKRVStream {
 public:
  TKRVFileStream(const std::string& fileName, int mode);
  // Takes over a temporary file (already unlinked, so the system deletes it when the
  // stream closes it).
  explicit TKRVFileStream(platform::TemporaryFile&& file);
  TKRVFileStream(const TKRVFileStream&) = delete;
  TKRVFileStream& operator=(const TKRVFileStream&) = delete;
  ~TKRVFileStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // No bounds checks beyond the 64-bit range; a negative target leaves the position.
  int64_t Seek(int64_t offset, TKRVSeekOrigin origin) override;
  int64_t Size() override;
  // Sets the end of the file; a position beyond the new end moves back to it.
  void SetSize(int64_t newSize) override;

  // Forces the file's data to the disk (fdatasync).
  void FlushBuffers();

  const std::string& FileName() const { return fileName_; }
  int Descriptor() const { return fd_; }

 private:
  [[noreturn]] void RaiseFileError(const char* operation, int error) const;

  int fd_ = -1;
  int64_t position_ = 0;
  std::string fileName_;
};

// A new temporary file (platform::TemporaryFile) as a stream; 10104 "Cannot create file.
// FileName = %s" with the name pattern when it cannot be created.
std::unique_ptr<TKRVFileStream> OpenTemporaryFileStream();

}  // namespace korvel
