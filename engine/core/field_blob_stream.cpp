#include "engine/core/field_blob_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/common/exception.h"
#include "engine/stream/compressed_blob_stream.h"
#include "engine/stream/temporary_stream.h"

namespace korvel {

const TKRVFieldDef& CheckedBlobField(const TKRVFieldDefs& fields, int fieldNo, int code) {
  if (fieldNo < 0 || fieldNo >= fields.Count())
    throw EKRVException(code, "Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, fields.Count()});
  const TKRVFieldDef& field = fields.GetItem(fieldNo);
  if (!IsBlobType(field.StorageType())) throw KRVError(40301, field.Name());
  return field;
}

TKRVFieldBlobStream::TKRVFieldBlobStream(int fieldNo, const TKRVFieldDef& field, bool temporaryFilesAllowed,
                                         const TKRVBlobHeader* header, const uint8_t* stored)
    : fieldNo_(fieldNo), blockSize_(field.BlobBlockSize()), collect_(field.BlobCompressionAlgorithm() != 0) {
  if (blockSize_ == 0) throw KRVError(10420);
  stored_ = std::make_unique<TKRVTemporaryStream>(temporaryFilesAllowed);
  TKRVCompressedStreamDescriptor descriptor;
  descriptor.BlockSize = blockSize_;
  descriptor.CompressionAlgorithm = field.BlobCompressionAlgorithm();
  descriptor.CompressionMode = field.BlobCompressionMode();
  const bool isNew = header == nullptr || stored == nullptr;
  if (!isNew) {
    if (header->StoredSize > 0) stored_->WriteBuffer(stored, header->StoredSize);
    descriptor.BlockCount = header->BlockCount;
    descriptor.UncompressedSize = header->UncompressedSize;
  }
  value_ = std::make_unique<TKRVCompressedBLOBStream>(*stored_, false, isNew, descriptor);
  blockSize_ = value_->Descriptor().BlockSize;
}

TKRVFieldBlobStream::~TKRVFieldBlobStream() = default;

void TKRVFieldBlobStream::FlushPending() {
  if (pendingSize_ == 0) return;
  value_->Seek(0, TKRVSeekOrigin::End);
  const int64_t written = value_->Write(pending_.data(), pendingSize_);
  if (written != pendingSize_) throw KRVError(40001, value_->Position(), value_->Size(), pendingSize_);
  pendingSize_ = 0;
}

int64_t TKRVFieldBlobStream::Read(void* buffer, int64_t count) {
  FlushPending();
  value_->Seek(position_, TKRVSeekOrigin::Beginning);
  const int64_t read = value_->Read(buffer, count);
  position_ += read;
  return read;
}

int64_t TKRVFieldBlobStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = value_->Size() + pendingSize_;
  if (!collect_ || position_ != end) {
    FlushPending();
    value_->Seek(position_, TKRVSeekOrigin::Beginning);
    const int64_t written = value_->Write(buffer, count);
    position_ += written;
    if (written > 0) modified_ = true;
    return written;
  }
  // Appending: whole blocks go to the compressed stream, the rest waits for its block.
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t remaining = count;
  while (remaining > 0) {
    const int64_t base = value_->Size();
    if (pendingSize_ == 0 && base % blockSize_ == 0 && remaining >= blockSize_) {
      const int64_t whole = remaining / blockSize_ * blockSize_;
      value_->Seek(0, TKRVSeekOrigin::End);
      if (value_->Write(in, whole) != whole) throw KRVError(40001, value_->Position(), value_->Size(), whole);
      in += whole;
      remaining -= whole;
      continue;
    }
    if (pending_.empty()) pending_ = KRVBuffer(static_cast<size_t>(blockSize_));
    const int64_t room = blockSize_ - (base + pendingSize_) % blockSize_;
    const int64_t take = std::min(room, remaining);
    std::memcpy(pending_.data() + pendingSize_, in, static_cast<size_t>(take));
    pendingSize_ += take;
    in += take;
    remaining -= take;
    if ((base + pendingSize_) % blockSize_ == 0) FlushPending();
  }
  position_ += count;
  modified_ = true;
  return count;
}

int64_t TKRVFieldBlobStream::Seek(int64_t offset, TKRVSeekOrigin origin) {
  int64_t target = position_;
  switch (origin) {
    case TKRVSeekOrigin::Beginning: target = offset; break;
    case TKRVSeekOrigin::Current: target = position_ + offset; break;
    case TKRVSeekOrigin::End: target = Size() + offset; break;
  }
  if (target >= 0) position_ = target;
  return position_;
}

int64_t TKRVFieldBlobStream::Size() { return value_->Size() + pendingSize_; }

void TKRVFieldBlobStream::SetSize(int64_t newSize) {
  FlushPending();
  // Setting the size is a change even when it stays (an empty value written as such).
  modified_ = true;
  if (newSize == value_->Size()) return;
  value_->SetSize(newSize);
  position_ = std::min(position_, value_->Size());
}

TKRVBlobHeader TKRVFieldBlobStream::Finish() {
  FlushPending();
  const TKRVCompressedStreamDescriptor d = value_->Descriptor();
  return TKRVBlobHeader{d.BlockCount, d.UncompressedSize, value_->StoredSize()};
}

}  // namespace korvel
