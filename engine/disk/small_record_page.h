// TKRVSmallRecordPage: the data area of a record page (page type 10) seen as fixed slots.
// The area begins with an occupancy bitmap of ceil(R / 8) bytes (slot i is bit i mod 8 of
// byte i div 8, least significant first; 1 = the slot holds a record), followed by R slots
// of RecordSize bytes, slot i at bitmap size + i x RecordSize. R, the records per page, is
// the largest count whose bitmap and slots fit the data area with one byte to spare:
// floor(8 (D - 1) / (8 RecordSize + 1)) for a data area of D bytes.
//
// The accessor works on a page buffer it does not own. Operations on a slot whose bit is
// clear (or that lies outside the page) answer false or -1 and change nothing; the caller
// marks the page dirty after a change.
#pragma once

#include <cstdint>

namespace korvel {

class TKRVSmallRecordPage {
 public:
  // 20140 "Invalid number of records on page" when the bitmap and slots would not fit the
  // data area.
  TKRVSmallRecordPage(uint8_t* data, int32_t dataSize, int32_t recordsPerPage, int32_t recordSize);

  static int32_t RecordsPerPageFor(int32_t dataSize, int32_t recordSize) noexcept;
  static int32_t BitmapSizeFor(int32_t recordsPerPage) noexcept { return (recordsPerPage + 7) / 8; }

  bool IsUsed(int32_t slot) const noexcept;
  // The lowest free slot, -1 when the page is full.
  int32_t FindFreeSlot() const noexcept;
  // Puts the record into the lowest free slot; 20141 "Cannot add record to page. Page is
  // full". Answers the slot.
  int32_t AddRecord(const uint8_t* record);
  bool WriteRecord(int32_t slot, const uint8_t* record) noexcept;
  bool ReadRecord(int32_t slot, uint8_t* record) const noexcept;
  bool DeleteRecord(int32_t slot) noexcept;
  // Used slots in slot order; -1 when there is none.
  int32_t FirstRecord() const noexcept { return NextRecord(-1); }
  int32_t LastRecord() const noexcept { return PriorRecord(recordsPerPage_); }
  int32_t NextRecord(int32_t slot) const noexcept;
  int32_t PriorRecord(int32_t slot) const noexcept;
  // The n-th used slot (0-based), -1 when the page holds fewer.
  int32_t RecordByIndex(int32_t n) const noexcept;
  // Used slots below `slot`.
  int32_t CountBefore(int32_t slot) const noexcept;
  int32_t RecordCount() const noexcept { return CountBefore(recordsPerPage_); }
  const uint8_t* Slot(int32_t slot) const noexcept { return data_ + bitmapSize_ + int64_t{slot} * recordSize_; }

 private:
  bool InPage(int32_t slot) const noexcept { return slot >= 0 && slot < recordsPerPage_; }
  uint8_t* MutableSlot(int32_t slot) noexcept { return data_ + bitmapSize_ + int64_t{slot} * recordSize_; }
  void SetUsed(int32_t slot, bool used) noexcept;

  uint8_t* data_;
  int32_t recordsPerPage_;
  int32_t recordSize_;
  int32_t bitmapSize_;
};

}  // namespace korvel
