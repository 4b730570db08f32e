// TKRVTemporaryRecordManager: the records of a temporary (result) table. Records are only
// appended; record n (0-based) has the id n written as a 48-bit little-endian number over
// the 6 bytes of a record id.
//
// The first MemoryLimit records live in one block in memory, where MemoryLimit is a tenth
// of the available memory (fixed at creation) divided by the record size; later records go
// to an unlinked temporary file at (n - MemoryLimit) x RecordSize, through a write buffer
// of BufferRecords records that is written out when it is full (reads of records still in
// it are served from it). With KeepInMemory every record stays in memory. The memory block
// grows by at least Growth records and otherwise doubles, up to MemoryLimit.
//
// Updates and deletes are refused (false). A temporary file that cannot be created or
// written makes an insert answer false, and the insert changes nothing. Reading a record
// raises 10129 / 10130 when the file cannot be positioned or read, 10127 for a record
// that does not exist; 10124 "Invalid record size = 0" at creation.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/common/memory_manager.h"
#include "engine/core/record_manager.h"

namespace korvel {

class TKRVFileStream;

class TKRVTemporaryRecordManager : public TKRVBaseRecordManager {
 public:
  static constexpr int32_t kDefaultGrowth = 1000;
  static constexpr int32_t kDefaultBufferRecords = 10;

  TKRVTemporaryRecordManager(int32_t recordSize, bool keepInMemory, int32_t growth = kDefaultGrowth,
                             int32_t bufferRecords = kDefaultBufferRecords);
  ~TKRVTemporaryRecordManager() override;

  void Clear(int32_t sessionID) override;
  bool InsertRecord(int32_t sessionID, const uint8_t* buffer, TKRVRecordID& recordID) override;
  bool UpdateRecord(int32_t, const uint8_t*, const TKRVRecordID&) override { return false; }
  bool DeleteRecord(int32_t, TKRVRecordID&) override { return false; }
  void GetRecord(int32_t sessionID, TKRVRecordRequest& request) override;
  int CompareRecordIDs(const TKRVRecordID& a, const TKRVRecordID& b) override;
  // Number + 1 when the record exists, else -1.
  int64_t GetApproximateRecNo(int32_t sessionID, const TKRVRecordID& recordID) override;
  void UndoInsert(int32_t sessionID, const TKRVRecordID& recordID) override;

  // Copies record `number` into `buffer`.
  void ReadRecord(int64_t number, uint8_t* buffer);

  static TKRVRecordID IdOfNumber(int64_t number) noexcept;
  static int64_t NumberOfId(const TKRVRecordID& id) noexcept;

  int32_t RecordSize() const noexcept { return FRecordSize; }
  int32_t MemoryLimit() const noexcept { return FMemoryLimit; }
  int32_t MemoryCount() const noexcept { return FMemoryCount; }
  int32_t MemoryCapacity() const noexcept { return FMemoryCapacity; }
  int32_t BufferRecords() const noexcept { return FBufferRecords; }
  int32_t BufferedCount() const noexcept { return FBufferedCount; }
  bool KeepInMemory() const noexcept { return FKeepInMemory; }
  bool HasFile() const noexcept { return FFile != nullptr; }
  // The file of the records beyond MemoryLimit, or nullptr before the first.
  TKRVStream* File() const noexcept;

 private:
  bool InMemory(int64_t number) const noexcept { return FKeepInMemory || number < FMemoryLimit; }
  bool GrowMemory() noexcept;
  // Writes the buffered records to the file. 10126 for a count above BufferRecords, 10128
  // when the file cannot be positioned, 10125 for a short write.
  void FlushWriteBuffer();

  int32_t FRecordSize;
  int32_t FBufferRecords;
  int32_t FMemoryCount = 0;
  KRVBuffer FMemoryRecords;
  int32_t FMemoryCapacity = 0;
  KRVBuffer FWriteBuffer;
  int32_t FBufferedCount = 0;
  std::unique_ptr<TKRVFileStream> FFile;
  int32_t FMemoryLimit;
  int32_t FGrowth;
  bool FKeepInMemory;
  int32_t versionBeforeInsert_ = 0;
};

}  // namespace korvel
