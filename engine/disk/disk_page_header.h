// The 40-byte header of every page of a database file, and the rules for its stamp and its
// data checksum.
//
//   0 "KRVP"  4 stamp i32  8 type u16  10 next page i32 (-1 = none)  14 data CRC u32
//   18 reserved  19 CRC-valid flag  20 cipher number  21 reserved  22 owner id i32
//   26 reserved i32 (-1)  30 reserved u16  32 8 reserved bytes
//
// Stamp: a page added in a session gets a random value in 0 .. 0x3FFFFFFE; every write
// adds 1, and 0x7FFFFFFC + 1 gives 0, so a written page carries 0 .. 0x7FFFFFFC.
// 0x7FFFFFFF marks a freed page. A write of a page whose stamp is outside 0 .. 0x7FFFFFFC
// (a failure marker, or damage) starts again from a fresh random value.
//
// Data CRC: an enciphered page keeps the CRC-32 of its plain data area at 14. Plain pages
// that are always written whole carry it too, with byte 19 = 1 to say so, which lets a read
// tell a torn or damaged page from a good one. Pages of direct-access files, which are
// written in pieces, and pages written by other engines have byte 19 = 0 and no check.
#pragma once

#include <cstdint>

namespace korvel {

inline constexpr int kDiskPageHeaderSize = 40;

inline constexpr int kPageSignatureOffset = 0;
inline constexpr int kPageStampOffset = 4;
inline constexpr int kPageTypeOffset = 8;
inline constexpr int kPageNextOffset = 10;
inline constexpr int kPageCrcOffset = 14;
inline constexpr int kPageCrcValidOffset = 19;
inline constexpr int kPageCipherOffset = 20;
inline constexpr int kPageOwnerOffset = 22;

inline constexpr int32_t kFreedPageStamp = 0x7FFFFFFF;
inline constexpr int32_t kHighestWrittenStamp = 0x7FFFFFFC;
inline constexpr int32_t kHighestNewPageStamp = 0x3FFFFFFE;

// The stamp a write gives a page that carries `stamp`.
int32_t NextPageStamp(int32_t stamp);

bool HasPageSignature(const uint8_t* page);
// Sets the data CRC and byte 19 of a plain page of `pageSize` bytes.
void SealPlainPage(uint8_t* page, int pageSize);
// False only for a page whose byte 19 promises a CRC that its data does not have.
bool PlainPageIntact(const uint8_t* page, int pageSize);

}  // namespace korvel
