#include "engine/common/stream.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/common/memory_manager.h"

namespace korvel {

void TKRVStream::ReadBuffer(void* buffer, int64_t count) {
  if (count <= 0) return;
  int64_t position = Position();
  int64_t read = Read(buffer, count);
  if (read != count) throw KRVError(40000, position, Size(), count);
}

void TKRVStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count <= 0) return;
  int64_t position = Position();
  int64_t written = Write(buffer, count);
  if (written != count) throw KRVError(40001, position, Size(), count);
}

bool TKRVStream::CanHold(int64_t count, int64_t minItemSize) {
  const int64_t remaining = Size() - Position();
  return count >= 0 && remaining >= 0 && count <= remaining / std::max<int64_t>(minItemSize, 1);
}

int32_t TKRVStream::ReadItemCount(int64_t minItemSize) {
  const int32_t count = ReadInt32();
  if (!CanHold(count, minItemSize)) throw KRVError(40014, count);
  return count;
}

void TKRVStream::WriteItemCount(size_t count) {
  if (count > static_cast<size_t>(INT32_MAX)) throw KRVError(40014, static_cast<int64_t>(count));
  WriteInt32(static_cast<int32_t>(count));
}

uint8_t TKRVStream::ReadByte() {
  uint8_t v;
  ReadBuffer(&v, 1);
  return v;
}

int32_t TKRVStream::ReadInt32() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  return LoadI32(b);
}

int64_t TKRVStream::ReadInt64() {
  uint8_t b[8];
  ReadBuffer(b, 8);
  return LoadI64(b);
}

void TKRVStream::WriteByte(uint8_t v) { WriteBuffer(&v, 1); }

void TKRVStream::WriteInt32(int32_t v) {
  uint8_t b[4];
  StoreI32(b, v);
  WriteBuffer(b, 4);
}

void TKRVStream::WriteInt64(int64_t v) {
  uint8_t b[8];
  StoreI64(b, v);
  WriteBuffer(b, 8);
}

void TKRVStream::ReportProgress(int64_t done, int64_t total) {
  if (!OnProgress) return;
  // In floating point: done * 100 would overflow for sizes near the 64-bit limit.
  OnProgress(total <= 0 || done >= total ? 100 : static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
}

void TKRVStream::CopyPieces(TKRVStream& source, TKRVStream& destination, int64_t count, int readError,
                            bool readErrorGivesDone, int writeError) {
  if (OnProgress) OnProgress(0);
  if (count > 0) {
    KRVBuffer piece(static_cast<size_t>(std::min<int64_t>(copyBlockSize_, count)));
    int64_t done = 0;
    while (done < count) {
      int64_t want = std::min<int64_t>(copyBlockSize_, count - done);
      int64_t read = source.Read(piece.data(), want);
      if (read != want) {
        if (readErrorGivesDone) throw KRVError(readError, done, count, copyBlockSize_, read);
        throw KRVError(readError, source.Position(), source.Size(), copyBlockSize_, read);
      }
      int64_t written = destination.Write(piece.data(), read);
      if (written != read)
        throw KRVError(writeError, destination.Position(), destination.Size(), copyBlockSize_, written);
      done += read;
      ReportProgress(done, count);
    }
  }
  ReportProgress(count, count);
}

void TKRVStream::SaveToStream(TKRVStream& destination) {
  if (copyBlockSize_ <= 0) throw KRVError(10418);
  int64_t ownPosition = Position();
  int64_t destinationPosition = destination.Position();
  int64_t size = Size();
  SetPosition(0);
  CopyPieces(*this, destination, size, 10146, true, 10147);
  SetPosition(ownPosition);
  destination.SetPosition(destinationPosition);
}

void TKRVStream::CopyFrom(TKRVStream& source, int64_t count, int64_t sourceStart) {
  if (copyBlockSize_ <= 0) throw KRVError(10419);
  SetSize(0);
  SetPosition(0);
  if (count > 0) source.SetPosition(sourceStart);
  CopyPieces(source, *this, count, 10148, false, 10149);
}

void TKRVStream::LoadFromStream(TKRVStream& source) { CopyFrom(source, source.Size(), 0); }

}  // namespace korvel
