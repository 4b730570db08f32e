// TKRVTemporaryStream: a stream that starts in memory and moves to a temporary file once
// its content would exceed kMemoryLimit (1048576) bytes, so that very large BLOB values
// and temporary data do not exhaust memory.
//
// The file is made by platform::TemporaryFile: prefix "KRV" in $TMPDIR (else /tmp),
// mode 0600, unlinked at once, so it disappears when the stream closes it and nothing is
// left behind after a crash. The memory content is copied into it, the position kept, and
// the memory block dropped. A stream made with temporary files disallowed (the database's
// DisableTempFiles, or data that must not reach the disk in plain form) stays in memory
// whatever its size. Failing to create the file raises "Cannot create file. FileName = %s"
// (10104).
#pragma once

#include <memory>

#include "engine/common/memory_stream.h"
#include "engine/stream/file_stream.h"

namespace korvel {

class TKRVTemporaryStream : public TKRVStream {
 public:
  static constexpr int64_t kMemoryLimit = 1048576;

  explicit TKRVTemporaryStream(bool temporaryFilesAllowed = true);
  TKRVTemporaryStream(const TKRVTemporaryStream&) = delete;
  TKRVTemporaryStream& operator=(const TKRVTemporaryStream&) = delete;
  ~TKRVTemporaryStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  // Moves to a file first when the content would grow past kMemoryLimit.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TKRVSeekOrigin origin) override;
  int64_t Size() override;
  // Growing past kMemoryLimit moves to a file as a write would.
  void SetSize(int64_t newSize) override;

  bool TemporaryFilesAllowed() const { return temporaryFilesAllowed_; }
  bool InMemory() const { return file_ == nullptr; }
  // The file's descriptor once the stream has moved to a file, else -1.
  int FileDescriptor() const { return file_ ? file_->Descriptor() : -1; }

 private:
  TKRVStream& Current();
  // Moves to a file when the content would reach `end` bytes beyond the limit.
  void SpillIfNeeded(int64_t end);
  void MoveToFile();

  bool temporaryFilesAllowed_;
  std::unique_ptr<TKRVMemoryStream> memory_;
  std::unique_ptr<TKRVFileStream> file_;
};

}  // namespace korvel
