/*
 * Implements the slot accessor over a caller's buffer, where the occupancy bitmap is the only
 * state and every query reads it directly. No count or free-slot hint is cached, so the scans are
 * linear over slots or bitmap bytes. Changes made to the buffer elsewhere are therefore seen at
 * once.
 */
#include "engine/disk/small_record_page.h"

#include <bit>
#include <cstring>

#include "engine/common/exception.h"

namespace korvel {

TKRVSmallRecordPage::TKRVSmallRecordPage(uint8_t* data, int32_t dataSize, int32_t recordsPerPage, int32_t recordSize)
    : data_(data), recordsPerPage_(recordsPerPage), recordSize_(recordSize), bitmapSize_(BitmapSizeFor(recordsPerPage)) {
  // The sum is computed in 64 bits so that a large slot count times the record size cannot
  // overflow before it is compared with the data area.
  if (recordsPerPage <= 0 || recordSize <= 0 ||
      int64_t{bitmapSize_} + int64_t{recordsPerPage} * recordSize > int64_t{dataSize})
    throw KRVError(20140);
}

int32_t TKRVSmallRecordPage::RecordsPerPageFor(int32_t dataSize, int32_t recordSize) noexcept {
  if (dataSize <= 1 || recordSize <= 0) return 0;
  // For example, D = 4000 and RecordSize 10 give 8 x 3999 / 81 = 394 slots; the 50-byte bitmap
  // plus 3940 slot bytes make 3990, which is within 3999.
  return static_cast<int32_t>(int64_t{8} * (dataSize - 1) / (int64_t{8} * recordSize + 1));
}

bool TKRVSmallRecordPage::IsUsed(int32_t slot) const noexcept {
  // Slots outside 0..R-1 answer false, so Write, Read and Delete on them change nothing.
  return InPage(slot) && ((data_[slot >> 3] >> (slot & 7)) & 1) != 0;
}

void TKRVSmallRecordPage::SetUsed(int32_t slot, bool used) noexcept {
  // There is no range check here; callers pass only slots that are below R.
  const auto bit = static_cast<uint8_t>(1u << (slot & 7));
  if (used) {
    data_[slot >> 3] |= bit;
  } else {
    data_[slot >> 3] &= static_cast<uint8_t>(~bit);
  }
}

int32_t TKRVSmallRecordPage::FindFreeSlot() const noexcept {
  for (int32_t byte = 0; byte < bitmapSize_; ++byte) {
    if (data_[byte] == 0xFF) continue;
    // The lowest clear bit is the first free slot. Only the last bitmap byte can hold bits beyond
    // R, so for R = 10 a byte 1 of 0x03 gives slot 10, which answers -1.
    const int32_t slot = byte * 8 + std::countr_one(data_[byte]);
    return slot < recordsPerPage_ ? slot : -1;
  }
  return -1;
}

int32_t TKRVSmallRecordPage::AddRecord(const uint8_t* record) {
  const int32_t slot = FindFreeSlot();
  if (slot < 0) throw KRVError(20141);
  std::memcpy(MutableSlot(slot), record, static_cast<size_t>(recordSize_));
  SetUsed(slot, true);
  return slot;
}

bool TKRVSmallRecordPage::WriteRecord(int32_t slot, const uint8_t* record) noexcept {
  if (!IsUsed(slot)) return false;
  std::memcpy(MutableSlot(slot), record, static_cast<size_t>(recordSize_));
  return true;
}

bool TKRVSmallRecordPage::ReadRecord(int32_t slot, uint8_t* record) const noexcept {
  if (!IsUsed(slot)) return false;
  std::memcpy(record, Slot(slot), static_cast<size_t>(recordSize_));
  return true;
}

bool TKRVSmallRecordPage::DeleteRecord(int32_t slot) noexcept {
  if (!IsUsed(slot)) return false;
  SetUsed(slot, false);
  return true;
}

int32_t TKRVSmallRecordPage::NextRecord(int32_t slot) const noexcept {
  // Any start of -1 or lower begins the scan at slot 0.
  for (int32_t s = slot < -1 ? 0 : slot + 1; s < recordsPerPage_; ++s)
    if (IsUsed(s)) return s;
  return -1;
}

int32_t TKRVSmallRecordPage::PriorRecord(int32_t slot) const noexcept {
  // A start above R is clamped to R, so LastRecord scans from slot R-1 downwards.
  for (int32_t s = (slot > recordsPerPage_ ? recordsPerPage_ : slot) - 1; s >= 0; --s)
    if (IsUsed(s)) return s;
  return -1;
}

int32_t TKRVSmallRecordPage::RecordByIndex(int32_t n) const noexcept {
  if (n < 0) return -1;
  for (int32_t s = 0; s < recordsPerPage_; ++s)
    if (IsUsed(s) && n-- == 0) return s;
  return -1;
}

int32_t TKRVSmallRecordPage::CountBefore(int32_t slot) const noexcept {
  const int32_t end = slot < 0 ? 0 : (slot > recordsPerPage_ ? recordsPerPage_ : slot);
  int32_t count = 0;
  // Whole bytes below end / 8 hold only slots below end, so popcount can count them; the rest are
  // tested bit by bit. For slot 13, byte 0 is counted whole and then slots 8..12 are tested one at
  // a time.
  for (int32_t byte = 0; byte < end / 8; ++byte) count += std::popcount(data_[byte]);
  for (int32_t s = end / 8 * 8; s < end; ++s) count += IsUsed(s) ? 1 : 0;
  return count;
}

}  // namespace korvel
