/*
 * Keeps the data in a memory stream until a write or SetSize would take it past kMemoryLimit, then
 * copies it to a temporary file and forwards all later calls there through Current; once moved, it
 * never moves back.
 */
#include "engine/stream/temporary_stream.h"

#include "engine/common/exception.h"

namespace korvel {

TKRVTemporaryStream::TKRVTemporaryStream(bool temporaryFilesAllowed)
    : temporaryFilesAllowed_(temporaryFilesAllowed), memory_(std::make_unique<TKRVMemoryStream>()) {}

TKRVTemporaryStream::~TKRVTemporaryStream() = default;

TKRVStream& TKRVTemporaryStream::Current() {
  if (file_) return *file_;
  return *memory_;
}

// The file replaces the memory stream only after the copy, so a throw from opening or writing the
// file leaves the memory stream in use with its content.
void TKRVTemporaryStream::MoveToFile() {
  std::unique_ptr<TKRVFileStream> file = OpenTemporaryFileStream();
  int64_t position = memory_->Position();
  int64_t size = memory_->Size();
  if (size > 0) {
    int64_t written = file->Write(memory_->Memory(), size);
    if (written != size) throw KRVError(10147, written, file->Size(), size, written);
  }
  file->SetPosition(position);
  file_ = std::move(file);
  memory_.reset();
}

void TKRVTemporaryStream::SpillIfNeeded(int64_t end) {
  if (file_ || !temporaryFilesAllowed_) return;
  // Example: with 1048576 bytes held, writing 10 at the end gives end 1048586, past both the limit
  // and the size, so the stream moves.
  if (end > kMemoryLimit && end > memory_->Size()) MoveToFile();
}

int64_t TKRVTemporaryStream::Read(void* buffer, int64_t count) { return Current().Read(buffer, count); }

int64_t TKRVTemporaryStream::Write(const void* buffer, int64_t count) {
  if (count > 0 && !file_) {
    int64_t position = memory_->Position();
    int64_t end;
    if (position >= 0 && !__builtin_add_overflow(position, count, &end)) SpillIfNeeded(end);
  }
  return Current().Write(buffer, count);
}

int64_t TKRVTemporaryStream::Seek(int64_t offset, TKRVSeekOrigin origin) { return Current().Seek(offset, origin); }

int64_t TKRVTemporaryStream::Size() { return Current().Size(); }

void TKRVTemporaryStream::SetSize(int64_t newSize) {
  SpillIfNeeded(newSize);
  Current().SetSize(newSize);
}

}  // namespace korvel
