/*
 * Computes the stamp a page gets on each write and checks a page's signature and data CRC.
 * SealPlainPage and PlainPageIntact hash the same range, the bytes after the 40-byte header, so a
 * sealed page passes the read check until those bytes change.
 */
#include "engine/disk/disk_page_header.h"

#include <cstring>

#include "engine/common/crc32.h"
#include "engine/common/little_endian.h"
#include "platform/os/random.h"

namespace korvel {

int32_t NextPageStamp(int32_t stamp) {
  if (stamp < 0 || stamp > kHighestWrittenStamp)
    stamp = static_cast<int32_t>(platform::RandomBelow(int64_t{kHighestNewPageStamp} + 1));
  // A stamp outside 0 .. 0x7FFFFFFC is first replaced by a random value r, which then gives r + 1.
  // Otherwise 5 gives 6, and 0x7FFFFFFC wraps to 0.
  return stamp == kHighestWrittenStamp ? 0 : stamp + 1;
}

bool HasPageSignature(const uint8_t* page) { return std::memcmp(page + kPageSignatureOffset, "KRVP", 4) == 0; }

void SealPlainPage(uint8_t* page, int pageSize) {
  page[kPageCrcValidOffset] = 1;
  StoreU32(page + kPageCrcOffset,
           Crc32(page + kDiskPageHeaderSize, static_cast<size_t>(pageSize - kDiskPageHeaderSize)));
}

bool PlainPageIntact(const uint8_t* page, int pageSize) {
  if (page[kPageCrcValidOffset] != 1) return true;
  return LoadU32(page + kPageCrcOffset) ==
         Crc32(page + kDiskPageHeaderSize, static_cast<size_t>(pageSize - kDiskPageHeaderSize));
}

}  // namespace korvel
