/*
 * Converts the main header and the crypto header between their structs and little-endian bytes at
 * fixed positions, and judges whether a decoded main header describes a database that can be
 * opened. Decode and Encode use the same offsets, and reserved bytes are copied through unchanged.
 */
#include "engine/disk/database_header.h"

#include <cstring>

#include "engine/common/little_endian.h"

namespace korvel {

bool ValidPageGeometry(int64_t pageSize, int64_t extentPageCount) {
  // For example, a page size of 4096 allows 1 to 8 x 4056 = 32448 pages an extent.
  return pageSize >= 512 && pageSize <= 65535 && extentPageCount >= 1 && extentPageCount <= 8 * (pageSize - 40);
}

// All other fields keep their defaults: header size 76, version 5.1, page counts 0 and -1, and the
// consistent state.
TKRVMainHeader TKRVMainHeader::ForNewFile(uint16_t pageSize, uint16_t extentPageCount, bool encrypted) {
  TKRVMainHeader h;
  std::memcpy(h.Signature, kDatabaseSignature.data(), kSignatureSize);
  h.PageSize = pageSize;
  h.ExtentPageCount = extentPageCount;
  h.Encrypted = encrypted ? kEncryptedMark : 0;
  return h;
}

// Reads exactly 76 bytes (reserved 44 + 32), so `b` must hold at least kMainHeaderSize bytes. The
// signature is copied even when it is wrong, and HasSignature or Sane then tests it.
TKRVMainHeader TKRVMainHeader::Decode(const uint8_t* b) {
  TKRVMainHeader h;
  std::memcpy(h.Signature, b, kSignatureSize);
  h.HeaderSize = LoadU16(b + 16);
  h.Version = LoadF64(b + 18);
  h.PageSize = LoadU16(b + 26);
  h.ExtentPageCount = LoadU16(b + 28);
  h.TotalPageCount = LoadI32(b + 30);
  h.LastUsedPageNo = LoadI32(b + 34);
  h.CommitCounter = LoadI32(b + 38);
  h.State = b[42];
  h.Encrypted = b[43];
  std::memcpy(h.Reserved, b + 44, sizeof h.Reserved);
  return h;
}

void TKRVMainHeader::Encode(uint8_t* b) const {
  std::memcpy(b, Signature, kSignatureSize);
  StoreU16(b + 16, HeaderSize);
  StoreF64(b + 18, Version);
  StoreU16(b + 26, PageSize);
  StoreU16(b + 28, ExtentPageCount);
  StoreI32(b + 30, TotalPageCount);
  StoreI32(b + 34, LastUsedPageNo);
  StoreI32(b + 38, CommitCounter);
  b[42] = State;
  b[43] = Encrypted;
  std::memcpy(b + 44, Reserved, sizeof Reserved);
}

bool TKRVMainHeader::HasSignature() const { return std::memcmp(Signature, kDatabaseSignature.data(), kSignatureSize) == 0; }

bool TKRVMainHeader::Sane(int64_t databaseOffset, int64_t fileSize) const {
  // The format checks come first, so no size arithmetic is done with a page size or count the
  // format does not allow.
  if (!HasSignature() || HeaderSize != kMainHeaderSize || !ValidPageGeometry(PageSize, ExtentPageCount)) return false;
  // LastUsedPageNo may be -1 (no page used), which fits an empty database of TotalPageCount 0.
  if (TotalPageCount < 0 || LastUsedPageNo < -1 || LastUsedPageNo >= TotalPageCount) return false;
  if (Encrypted != 0 && Encrypted != kEncryptedMark) return false;
  // Computes in int64 so that a large page count times the page size cannot overflow. For example,
  // offset 0 with 1 page of 4096 needs a file of at least 380 + 4096 = 4476 bytes.
  return databaseOffset >= 0 &&
         databaseOffset + kPageAreaPosition + int64_t{TotalPageCount} * PageSize <= fileSize;
}

// Reads 280 bytes (264 + 16 reserved); the size field is taken as read and not checked.
TKRVCryptoHeader TKRVCryptoHeader::Decode(const uint8_t* b) {
  TKRVCryptoHeader h;
  h.Size = LoadU16(b);
  h.CryptoAlgorithm = b[2];
  h.Reserved1 = b[3];
  std::memcpy(h.PasswordCheckBlock, b + 4, kPasswordCheckBlockSize);
  h.PasswordCheckCRC = LoadU32(b + 260);
  std::memcpy(h.Reserved2, b + 264, sizeof h.Reserved2);
  return h;
}

void TKRVCryptoHeader::Encode(uint8_t* b) const {
  StoreU16(b, Size);
  b[2] = CryptoAlgorithm;
  b[3] = Reserved1;
  std::memcpy(b + 4, PasswordCheckBlock, kPasswordCheckBlockSize);
  StoreU32(b + 260, PasswordCheckCRC);
  std::memcpy(b + 264, Reserved2, sizeof Reserved2);
}

}  // namespace korvel
