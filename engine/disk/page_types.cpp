/*
 * Maps each page type number to its display name by indexing a table in enum order, and throws the
 * caller's error when a page's type is not the one wanted.
 */
#include "engine/disk/page_types.h"

#include "engine/common/exception.h"
#include "engine/disk/disk_messages.h"

namespace korvel {

std::string_view PageTypeName(uint16_t type) {
  static constexpr std::string_view kNames[] = {
      "Unknown Page",         "Empty Page",       "EAM Page",        "PFS Page",
      "FileSystemDirectory Page", "ActiveSessionList Page", "TableList Page", "TableLocks Page",
      "TableMetaData Page",   "TableMostUpdated Page", "TableRecord Page", "TableBlob Page",
      "TableIndex Page",
  };
  // The table holds one name for each type from 0 to 12, so every type that passes this check
  // indexes it directly.
  if (type > kHighestPageType) throw KRVError(30382, static_cast<int>(type));
  return kNames[type];
}

void CheckPageType(uint16_t found, uint16_t wanted, int nativeError) {
  if (found == wanted) return;
  throw EKRVException(nativeError, diskmsg::kWrongPageType, {PageTypeName(found), PageTypeName(wanted)});
}

}  // namespace korvel
