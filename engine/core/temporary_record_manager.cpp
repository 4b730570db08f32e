/*
 * Stores the appended records of a temporary table: the lowest numbers in a growable memory block,
 * later ones in a temporary file reached through a small write buffer. InsertRecord places a
 * record by its number, and ReadRecord finds it again by the same rule. GetRecord steps through
 * the numbers in order, following the request's BOF/EOF flags and mode. UndoInsert can take back
 * only the latest insert, and Clear returns the manager to its empty state.
 */
#include "engine/core/temporary_record_manager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/common/exception.h"
#include "engine/core/page_manager.h"
#include "engine/stream/file_stream.h"

namespace korvel {

TKRVTemporaryRecordManager::TKRVTemporaryRecordManager(int32_t recordSize, bool keepInMemory, int32_t growth,
                                                       int32_t bufferRecords)
    : TKRVBaseRecordManager(recordSize),
      FRecordSize(recordSize),
      FBufferRecords(bufferRecords > 0 ? bufferRecords : 1),
      FMemoryLimit(0),
      FGrowth(growth > 0 ? growth : kDefaultGrowth),
      FKeepInMemory(keepInMemory) {
  // A non-positive size is refused here, after the base class has been built with it. Example:
  // 1073741824 bytes available and 100-byte records give a MemoryLimit of 1073741824 / 10 / 100 =
  // 1073741.
  if (recordSize <= 0) throw KRVError(10124);
  const int64_t limit = AvailableMemory() / 10 / recordSize;
  FMemoryLimit = static_cast<int32_t>(std::clamp<int64_t>(limit, 0, std::numeric_limits<int32_t>::max()));
}

TKRVTemporaryRecordManager::~TKRVTemporaryRecordManager() = default;

TKRVStream* TKRVTemporaryRecordManager::File() const noexcept { return FFile.get(); }

TKRVRecordID TKRVTemporaryRecordManager::IdOfNumber(int64_t number) noexcept {
  // Bits 0-31 go to Number and bits 32-47 go to Slot, so 0x100000002 becomes Number 2, Slot 1;
  // NumberOfId reverses this exactly for any number below 2^48.
  const auto n = static_cast<uint64_t>(number);
  return TKRVRecordID{static_cast<int32_t>(static_cast<uint32_t>(n & 0xFFFFFFFFu)),
                      static_cast<uint16_t>((n >> 32) & 0xFFFFu)};
}

int64_t TKRVTemporaryRecordManager::NumberOfId(const TKRVRecordID& id) noexcept {
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(id.Number)) |
                              (static_cast<uint64_t>(id.Slot) << 32));
}

bool TKRVTemporaryRecordManager::GrowMemory() noexcept {
  // The step is the larger of Growth and the current capacity: with Growth 1000 the capacity goes
  // 0, 1000, 2000, 4000. When false is returned, either no growth was possible or the allocation
  // failed, and the block is unchanged.
  const int64_t step = std::max<int64_t>(FGrowth, FMemoryCapacity);
  int64_t capacity = static_cast<int64_t>(FMemoryCapacity) + step;
  if (!FKeepInMemory) capacity = std::min<int64_t>(capacity, FMemoryLimit);
  capacity = std::min<int64_t>(capacity, std::numeric_limits<int32_t>::max());
  if (capacity <= FMemoryCapacity) return false;
  try {
    FMemoryRecords.Resize(static_cast<size_t>(capacity) * static_cast<size_t>(FRecordSize));
  } catch (...) {
    return false;
  }
  FMemoryCapacity = static_cast<int32_t>(capacity);
  return true;
}

void TKRVTemporaryRecordManager::FlushWriteBuffer() {
  if (FBufferedCount == 0) return;
  if (FBufferedCount > FBufferRecords) throw KRVError(10126, FBufferedCount, FBufferRecords);
  // This runs before the new record is counted, so the first buffered record is number
  // FRecordCount - FBufferedCount; its file offset is that number minus MemoryLimit, times the
  // record size.
  const int64_t offset = (FRecordCount - FMemoryLimit - FBufferedCount) * static_cast<int64_t>(FRecordSize);
  if (FFile->Seek(offset, TKRVSeekOrigin::Beginning) != offset)
    throw KRVError(10128, offset, FFile->Position(), FFile->Size());
  const int64_t bytes = static_cast<int64_t>(FBufferedCount) * FRecordSize;
  if (FFile->Write(FWriteBuffer.data(), bytes) != bytes) throw KRVError(10125);
  FBufferedCount = 0;
}

bool TKRVTemporaryRecordManager::InsertRecord(int32_t, const uint8_t* buffer, TKRVRecordID& recordID) {
  // The 2^48 - 1 bound keeps every record number representable in a record id.
  if (buffer == nullptr || FRecordCount >= (int64_t{1} << 48) - 1) return false;
  if (InMemory(FRecordCount)) {
    // In this branch every earlier record is also in memory, so FRecordCount equals FMemoryCount
    // and gives the slot to fill.
    if (FMemoryCount >= FMemoryCapacity && !GrowMemory()) return false;
    std::memcpy(FMemoryRecords.data() + static_cast<size_t>(FRecordCount) * static_cast<size_t>(FRecordSize), buffer,
                static_cast<size_t>(FRecordSize));
    ++FMemoryCount;
  } else {
    // Only these steps raise engine errors, and they run before any count changes; a failed flush
    // leaves the buffer full, so the next insert tries the flush again.
    try {
      if (FFile == nullptr) FFile = OpenTemporaryFileStream();
      if (FWriteBuffer.empty()) FWriteBuffer = KRVBuffer(static_cast<size_t>(FBufferRecords) * FRecordSize);
      if (FBufferedCount == FBufferRecords) FlushWriteBuffer();
    } catch (const EKRVException&) {
      return false;
    }
    std::memcpy(FWriteBuffer.data() + static_cast<size_t>(FBufferedCount) * static_cast<size_t>(FRecordSize), buffer,
                static_cast<size_t>(FRecordSize));
    ++FBufferedCount;
  }
  recordID = IdOfNumber(FRecordCount);
  ++FRecordCount;
  // The version from before Changed() is kept so that UndoInsert can restore it.
  versionBeforeInsert_ = FVersion;
  Changed();
  return true;
}

void TKRVTemporaryRecordManager::UndoInsert(int32_t, const TKRVRecordID& recordID) {
  const int64_t number = NumberOfId(recordID);
  // Any id other than the latest record is ignored, and so is a latest record that has already
  // been written to the file.
  if (FRecordCount == 0 || number != FRecordCount - 1) return;
  if (InMemory(number)) {
    --FMemoryCount;
  } else if (FBufferedCount > 0) {
    --FBufferedCount;
  } else {
    return;
  }
  --FRecordCount;
  FVersion = versionBeforeInsert_;
}

void TKRVTemporaryRecordManager::ReadRecord(int64_t number, uint8_t* buffer) {
  if (number < 0 || number >= FRecordCount || buffer == nullptr) throw KRVError(10127);
  if (InMemory(number)) {
    std::memcpy(buffer, FMemoryRecords.data() + static_cast<size_t>(number) * static_cast<size_t>(FRecordSize),
                static_cast<size_t>(FRecordSize));
    return;
  }
  // Example: MemoryLimit 100, 125 records and 5 buffered: records 120 to 124 come from the buffer,
  // and 100 to 119 come from the file at (n - 100) x RecordSize.
  const int64_t firstBuffered = FRecordCount - FBufferedCount;
  if (number >= firstBuffered) {
    std::memcpy(buffer, FWriteBuffer.data() + static_cast<size_t>(number - firstBuffered) * static_cast<size_t>(FRecordSize),
                static_cast<size_t>(FRecordSize));
    return;
  }
  if (FFile == nullptr) throw KRVError(10127);
  const int64_t offset = (number - FMemoryLimit) * static_cast<int64_t>(FRecordSize);
  if (FFile->Seek(offset, TKRVSeekOrigin::Beginning) != offset)
    throw KRVError(10129, offset, FFile->Position(), FFile->Size());
  const int64_t read = FFile->Read(buffer, FRecordSize);
  if (read != FRecordSize) throw KRVError(10130, offset, FFile->Size(), FRecordSize, read);
}

void TKRVTemporaryRecordManager::GetRecord(int32_t, TKRVRecordRequest& request) {
  // An empty table answers EOF whatever the mode and flags.
  if (FRecordCount == 0) {
    request.Result = grrEOF;
    return;
  }
  int64_t number = 0;
  if (request.AtBOF) {
    // From BOF only grmNext moves, and it moves to record 0; grmPrior stays at BOF and any other
    // mode is an error. The EOF branch mirrors this.
    if (request.Mode != grmNext) {
      request.Result = request.Mode == grmPrior ? grrBOF : grrError;
      return;
    }
    number = 0;
  } else if (request.AtEOF) {
    if (request.Mode != grmPrior) {
      request.Result = request.Mode == grmNext ? grrEOF : grrError;
      return;
    }
    number = FRecordCount - 1;
  } else {
    const int64_t from = NumberOfId(request.RecordID);
    switch (request.Mode) {
      case grmCurrent:
        if (from >= FRecordCount) {
          request.Result = grrError;
          return;
        }
        number = from;
        break;
      case grmNext:
        if (from >= FRecordCount - 1) {
          request.Result = grrEOF;
          request.AtEOF = true;
          return;
        }
        number = from + 1;
        break;
      default:
        // An id one past the last record steps back to the last record; ids further out answer
        // BOF.
        if (from == 0 || from > FRecordCount) {
          request.Result = grrBOF;
          request.AtBOF = true;
          return;
        }
        number = from - 1;
        break;
    }
  }
  ReadRecord(number, request.Buffer);
  request.RecordID = IdOfNumber(number);
  request.AtBOF = false;
  request.AtEOF = false;
  request.Result = grrOK;
}

int TKRVTemporaryRecordManager::CompareRecordIDs(const TKRVRecordID& a, const TKRVRecordID& b) {
  // Ids compare by number, which is insertion order.
  const int64_t x = NumberOfId(a), y = NumberOfId(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

int64_t TKRVTemporaryRecordManager::GetApproximateRecNo(int32_t, const TKRVRecordID& recordID) {
  const int64_t number = NumberOfId(recordID);
  return number < FRecordCount ? number + 1 : -1;
}

void TKRVTemporaryRecordManager::Clear(int32_t) {
  // The record file is released along with the records, so later inserts start again at number 0
  // in memory.
  FMemoryRecords.Reset();
  FMemoryCapacity = 0;
  FMemoryCount = 0;
  FWriteBuffer.Reset();
  FBufferedCount = 0;
  FFile.reset();
  FRecordCount = 0;
  Changed();
}

}  // namespace korvel
