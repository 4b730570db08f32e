// TKRVFieldBlobStream: the stream through which one BLOB value of a record is read or
// written: a compressed BLOB stream (with the field's algorithm, mode and block size) over
// a temporary stream that holds the value's stored bytes. The table loads a stored value
// into it when asked to, and takes the stored bytes back from it (WriteBlob) once writing
// is done.
//
// Writing at the end of the value collects the bytes until a whole block is ready, and the
// compressed stream is given whole blocks only, so that storing a value costs one
// compression of each block however small the pieces it is written in; the last, partial
// block goes in when the value is read, resized or finished. Writing elsewhere, reading,
// and size changes go to the compressed stream, whose rules and errors apply.
//
// TKRVBlobHeader and TKRVBlobData carry a stored value between tables: the compressed
// stream's block count and uncompressed size, the stored size, and the stored bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/common/memory_manager.h"
#include "engine/common/stream.h"
#include "engine/core/field_def.h"

namespace korvel {

class TKRVCompressedBLOBStream;

struct TKRVBlobHeader {
  int64_t BlockCount = 0;
  int64_t UncompressedSize = 0;
  int64_t StoredSize = 0;
};

struct TKRVBlobData {
  TKRVBlobHeader Header;
  // StoredSize bytes; empty for a NULL value.
  KRVBuffer Data;
};

// The BLOB field `fieldNo` of `fields`: `code` "Invalid field number - FieldNo = %d,
// FieldCount = %d" for a number outside the list, 40301 for a field that is not a BLOB.
const TKRVFieldDef& CheckedBlobField(const TKRVFieldDefs& fields, int fieldNo, int code);

class TKRVFieldBlobStream : public TKRVStream {
 public:
  // An empty value of field `fieldNo`, or, with `stored`, the stored value of `header`
  // (Header.StoredSize bytes). `temporaryFilesAllowed` false keeps the stored bytes in
  // memory whatever their size. 10420 for a field whose block size is 0; the compressed
  // stream's errors for stored bytes that do not form a value.
  TKRVFieldBlobStream(int fieldNo, const TKRVFieldDef& field, bool temporaryFilesAllowed,
                      const TKRVBlobHeader* header = nullptr, const uint8_t* stored = nullptr);
  ~TKRVFieldBlobStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TKRVSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t newSize) override;

  int FieldNo() const noexcept { return fieldNo_; }
  // Whether anything was written since the stream was opened, or its size set.
  bool Modified() const noexcept { return modified_; }
  // Passes the collected bytes on and answers the value's header; the stored bytes are
  // then the first StoredSize bytes of StoredBytes().
  TKRVBlobHeader Finish();
  TKRVStream& StoredBytes() noexcept { return *stored_; }

 private:
  void FlushPending();

  int fieldNo_;
  std::unique_ptr<TKRVStream> stored_;
  std::unique_ptr<TKRVCompressedBLOBStream> value_;
  int32_t blockSize_;
  bool collect_;
  KRVBuffer pending_;
  int64_t pendingSize_ = 0;
  int64_t position_ = 0;
  bool modified_ = false;
};

}  // namespace korvel
