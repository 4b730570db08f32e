// The fixed prefix of a database file, in front of its page area: the main header (76
// bytes), the crypto header (280), the lock area (20) and the object-id counter (4). All
// positions are relative to the database's offset in its file, which is 0 for every file
// this engine creates. Integers are little-endian.
//
// Main header: 0 signature "KORVELDBDATABASE" (16 bytes, no terminator), 16 HeaderSize u16
// (76), 18 Version double (5.1), 26 PageSize u16, 28 ExtentPageCount u16, 30 TotalPageCount
// i32, 34 LastUsedPageNo i32 (-1 = none), 38 CommitCounter i32, 42 State u8 (2 consistent,
// 1 a commit is writing pages), 43 Encrypted u8 (0xFF or 0), 44 32 reserved bytes.
// Crypto header: 0 size u16 (280), 2 CryptoAlgorithm u8, 3 reserved, 4 PasswordCheckBlock
// (256 bytes), 260 PasswordCheckCRC u32, 264 16 reserved bytes.
// Lock area: 0 LockAreaSize u16 (20), then 18 bytes never read or written after creation;
// bytes 3 and 4 (file positions 359 and 360) are the targets of the tables and header locks.
// Reserved bytes are kept as they were read, so a rewrite changes only the known fields.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvel {

inline constexpr std::string_view kDatabaseSignature = "KORVELDBDATABASE";
inline constexpr int kSignatureSize = 16;
inline constexpr int kMainHeaderSize = 76;
inline constexpr int kCryptoHeaderSize = 280;
inline constexpr int kLockAreaSize = 20;
inline constexpr int kFilePrefixSize = 380;
inline constexpr int kPasswordCheckBlockSize = 256;

inline constexpr int64_t kCryptoHeaderPosition = 76;
inline constexpr int64_t kLockAreaPosition = 356;
inline constexpr int64_t kTablesLockPosition = 359;
inline constexpr int64_t kHeaderLockPosition = 360;
inline constexpr int64_t kNextObjectIDPosition = 376;
inline constexpr int64_t kPageAreaPosition = 380;

inline constexpr uint8_t kStateCommitting = 1;
inline constexpr uint8_t kStateConsistent = 2;
inline constexpr uint8_t kEncryptedMark = 0xFF;
// Exactly the double 5.1 (66 66 66 66 66 66 14 40); files below 2.99 are of an old format.
inline constexpr double kFileFormatVersion = 5.1;
inline constexpr double kOldFormatVersion = 2.99;
inline constexpr int kHighestCryptoAlgorithm = 7;

// Page sizes and extents a file may have: 512 .. 65535 bytes a page, and 1 .. 8 x (page
// size - 40) pages an extent.
bool ValidPageGeometry(int64_t pageSize, int64_t extentPageCount);

struct TKRVMainHeader {
  uint8_t Signature[kSignatureSize] = {};
  uint16_t HeaderSize = kMainHeaderSize;
  double Version = kFileFormatVersion;
  uint16_t PageSize = 0;
  uint16_t ExtentPageCount = 0;
  int32_t TotalPageCount = 0;
  int32_t LastUsedPageNo = -1;
  int32_t CommitCounter = 0;
  uint8_t State = kStateConsistent;
  uint8_t Encrypted = 0;
  uint8_t Reserved[32] = {};

  static TKRVMainHeader ForNewFile(uint16_t pageSize, uint16_t extentPageCount, bool encrypted);
  static TKRVMainHeader Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;

  bool HasSignature() const;
  // The file was left in the middle of a commit, or is of an old format.
  bool RepairNeeded() const { return State != kStateConsistent || !(Version >= kOldFormatVersion); }
  // Every field a file can be opened with: the geometry, the counts, the encryption mark,
  // and a page area that lies within `fileSize` bytes from `databaseOffset`.
  bool Sane(int64_t databaseOffset, int64_t fileSize) const;
};

struct TKRVCryptoHeader {
  uint16_t Size = kCryptoHeaderSize;
  uint8_t CryptoAlgorithm = 0;
  uint8_t Reserved1 = 0;
  uint8_t PasswordCheckBlock[kPasswordCheckBlockSize] = {};
  uint32_t PasswordCheckCRC = 0;
  uint8_t Reserved2[16] = {};

  static TKRVCryptoHeader Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;
};

}  // namespace korvel
