/*
 * Maps a field type to its display name through a fixed table indexed by the type's numeric value.
 */
#include "platform/db/field_type.h"

#include <array>

namespace platform {

std::string_view FieldTypeName(TFieldType type) noexcept {
  static constexpr std::array<std::string_view, 38> kNames = {
      "Unknown",   "String",     "SmallInt",   "Integer",  "Word",        "Boolean", "Float",     "Currency",
      "BCD",       "Date",       "Time",       "DateTime", "Bytes",       "VarBytes", "AutoInc",  "Blob",
      "Memo",      "Graphic",    "FmtMemo",    "ParadoxOle", "DBaseOle",  "TypedBinary", "Cursor", "FixedChar",
      "WideString", "Largeint",  "ADT",        "Array",    "Reference",   "DataSet", "OraBlob",   "OraClob",
      "Variant",   "Interface",  "IDispatch",  "Guid",     "TimeStamp",   "FMTBcd"};
  // A value past the 38 names reads as "Unknown", the table's first entry, so the function never
  // throws.
  return type < kNames.size() ? kNames[type] : kNames[0];
}

}  // namespace platform
