// The page types of a database file (offset 8 of every page header) and their names, which
// messages show.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvel {

enum TKRVDiskPageType : uint16_t {
  ptUnknown = 0,
  ptEmpty = 1,
  ptEAM = 2,
  ptPFS = 3,
  ptFileSystemDirectory = 4,
  ptActiveSessionList = 5,
  ptTableList = 6,
  ptTableLocks = 7,
  ptTableMetaData = 8,
  ptTableMostUpdated = 9,
  ptTableRecord = 10,
  ptTableBlob = 11,
  ptTableIndex = 12,
};

inline constexpr uint16_t kHighestPageType = ptTableIndex;

// "Unknown Page" .. "TableIndex Page"; 30382 "Unknown Page Type: (%d)" above 12.
std::string_view PageTypeName(uint16_t type);

// Nothing when `found` is `wanted`; otherwise "Wrong page type. Found '%s', but wanted: '%s'"
// with the caller's native code (30382 when `found` has no name).
void CheckPageType(uint16_t found, uint16_t wanted, int nativeError);

}  // namespace korvel
