#include "engine/core/types.h"

#include <limits>

#include "engine/common/exception.h"

namespace korvel {

using namespace platform;

namespace {

constexpr std::array<TSQLFieldType, 60> kSQLFieldTypes = {{
    {"CHAR", dtChar, stFixedChar, ftFixedChar},
    {"FIXEDCHAR", dtChar, stFixedChar, ftFixedChar},
    {"STRING", dtString, stString, ftString},
    {"VARCHAR", dtString, stString, ftString},
    {"VARCHAR2", dtString, stString, ftString},
    {"WIDECHAR", dtWideChar, stFixedWideChar, ftWideString},
    {"FIXEDWIDECHAR", dtWideChar, stFixedWideChar, ftWideString},
    {"WIDESTRING", dtWideString, stWideString, ftWideString},
    {"WIDEVARCHAR", dtWideString, stWideString, ftWideString},
    {"SMALLINT", dtSmallInt, stSmallInt, ftSmallint},
    {"SIGNEDINT16", dtSmallInt, stSmallInt, ftSmallint},
    {"SHORTINT", dtShortInt, stShortInt, ftSmallint},
    {"SIGNEDINT8", dtShortInt, stShortInt, ftSmallint},
    {"INTEGER", dtInteger, stInteger, ftInteger},
    {"SIGNEDINT32", dtInteger, stInteger, ftInteger},
    {"LARGEINT", dtLargeInt, stLargeInt, ftLargeint},
    {"INT64", dtLargeInt, stLargeInt, ftLargeint},
    {"SIGNEDINT64", dtLargeInt, stLargeInt, ftLargeint},
    {"WORD", dtWord, stWord, ftWord},
    {"UNSIGNEDINT16", dtWord, stWord, ftWord},
    {"BYTE", dtByte, stByte, ftWord},
    {"UNSIGNEDINT8", dtByte, stByte, ftWord},
    {"CARDINAL", dtCardinal, stCardinal, ftLargeint},
    {"UNSIGNEDINT32", dtCardinal, stCardinal, ftLargeint},
    {"AUTOINC", dtAutoInc, stInteger, ftAutoInc},
    {"AUTOINCSHORTINT", dtAutoIncShortInt, stShortInt, ftAutoInc},
    {"AUTOINCSMALLINT", dtAutoIncSmallInt, stSmallInt, ftAutoInc},
    {"AUTOINCINTEGER", dtAutoIncInteger, stInteger, ftAutoInc},
    {"AUTOINCLARGEINT", dtAutoIncLargeInt, stLargeInt, ftLargeint},
    {"AUTOINCBYTE", dtAutoIncByte, stByte, ftAutoInc},
    {"AUTOINCWORD", dtAutoIncWord, stWord, ftAutoInc},
    {"AUTOINCCARDINAL", dtAutoIncCardinal, stCardinal, ftAutoInc},
    {"FLOAT", dtFloat, stDouble, ftFloat},
    {"FLOAT", dtFloat, stDouble, ftBCD},
    {"SINGLE", dtSingle, stSingle, ftFloat},
    {"DOUBLE", dtFloat, stDouble, ftFloat},
    {"EXTENDED", dtExtended, stExtended, ftFloat},
    {"LOGICAL", dtLogical, stBoolean, ftBoolean},
    {"BOOLEAN", dtLogical, stBoolean, ftBoolean},
    {"BOOL", dtLogical, stBoolean, ftBoolean},
    {"BIT", dtLogical, stBoolean, ftBoolean},
    {"CURRENCY", dtCurrency, stCurrency, ftCurrency},
    {"MONEY", dtCurrency, stCurrency, ftCurrency},
    {"DATE", dtDate, stDate, ftDate},
    {"TIME", dtTime, stTime, ftTime},
    {"DATETIME", dtDateTime, stDateTime, ftDateTime},
    {"TIMESTAMP", dtTimeStamp, stDateTime, ftTimeStamp},
    {"BYTES", dtBytes, stBytes, ftBytes},
    {"VARBYTES", dtVarBytes, stVarBytes, ftVarBytes},
    {"BLOB", dtBlob, stBlob, ftBlob},
    {"BLOB", dtBlob, stBlob, ftParadoxOle},
    {"BLOB", dtBlob, stBlob, ftTypedBinary},
    {"BLOB", dtBlob, stBlob, ftDBaseOle},
    {"GRAPHIC", dtGraphic, stBlob, ftGraphic},
    {"MEMO", dtMemo, stMemo, ftMemo},
    {"CLOB", dtMemo, stMemo, ftMemo},
    {"FORMATTEDMEMO", dtFormattedMemo, stMemo, ftFmtMemo},
    {"WIDEMEMO", dtWideMemo, stWideMemo, ftBlob},
    {"WIDECLOB", dtWideMemo, stWideMemo, ftMemo},
    {"GUID", dtGuid, stFixedChar, ftGuid},
}};

template <class Pred>
const TSQLFieldType* FindRow(Pred pred) noexcept {
  for (const TSQLFieldType& row : kSQLFieldTypes)
    if (pred(row)) return &row;
  return nullptr;
}

}  // namespace

const std::array<TSQLFieldType, 60>& SQLFieldTypes() noexcept { return kSQLFieldTypes; }

const TSQLFieldType* FindSQLFieldType(std::string_view name) noexcept {
  return FindRow([&](const TSQLFieldType& r) {
    if (r.Name.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != r.Name[i]) return false;
    }
    return true;
  });
}

TKRVStorageType DeclaredTypeToStorageType(uint8_t declaredType) noexcept {
  const auto* row = FindRow([&](const TSQLFieldType& r) { return r.DeclaredType == declaredType; });
  return row ? row->StorageType : stNone;
}

TKRVDeclaredType StorageTypeToDeclaredType(uint8_t storageType) noexcept {
  const auto* row = FindRow([&](const TSQLFieldType& r) { return r.StorageType == storageType; });
  return row ? row->DeclaredType : dtNone;
}

TKRVDeclaredType FieldTypeToDeclaredType(uint8_t fieldType) {
  const auto* row = FindRow([&](const TSQLFieldType& r) { return r.FieldType == fieldType; });
  if (!row) throw KRVError(30289, std::to_string(fieldType));
  return row->DeclaredType;
}

TFieldType DeclaredTypeToFieldType(uint8_t declaredType) noexcept {
  const auto* row = FindRow([&](const TSQLFieldType& r) { return r.DeclaredType == declaredType; });
  return row ? row->FieldType : ftUnknown;
}

std::string_view DeclaredTypeName(uint8_t declaredType) noexcept {
  const auto* row = FindRow([&](const TSQLFieldType& r) { return r.DeclaredType == declaredType; });
  return row ? row->Name : std::string_view("Unknown");
}

std::string_view StorageTypeName(uint8_t storageType) noexcept {
  const auto* row = FindRow([&](const TSQLFieldType& r) { return r.StorageType == storageType; });
  return row ? row->Name : std::string_view("Unknown");
}

int32_t GetStorageTypeBufferSize(uint8_t storageType, int32_t declaredSize) {
  if (storageType < stFixedChar || storageType > stVarBytes) throw KRVError(30050, StorageTypeName(storageType));
  // Sized types: a slot must fit in 32 bits (wide text doubles the size).
  const bool sized = IsStringType(storageType) || storageType == stBytes || storageType == stVarBytes;
  if (sized && (declaredSize < 0 || declaredSize > std::numeric_limits<int32_t>::max() / 2 - 1))
    throw KRVError(40013, declaredSize, StorageTypeName(storageType));
  switch (storageType) {
    case stFixedChar:
    case stString:
    case stBytes:
    case stVarBytes:
      return declaredSize + 1;
    case stFixedWideChar:
    case stWideString:
      return (declaredSize + 1) * 2;
    default: {
      const int32_t fixed = FixedStorageTypeSize(storageType);
      return fixed > 0 ? fixed : kBlobMemorySize;  // the rest are BLOB handles
    }
  }
}

int32_t GetStorageTypeStoredSize(uint8_t storageType, int32_t declaredSize) {
  const int32_t memorySize = GetStorageTypeBufferSize(storageType, declaredSize);
  return IsBlobType(storageType) ? kBlobStorageSize : memorySize;
}

}  // namespace korvel
