// TKRVIndexDef: one index of a table with its key columns, and TKRVIndexDefs, the table's
// index list, which also finds an index that can serve a search or an ordering.
//
// Stream form of an index: header; IndexKind (byte); Unique (byte); Primary (byte); column
// count (int32); RootPageNo (int32); then per column: name length (byte), the name's
// characters, Descending (byte), CaseInsensitive (byte), MaxIndexedSize (int32).
// A list stores only the indexes that are not Temporary (the count counts only those), and
// is read all or nothing.
// Temporary, SessionID, Version and Rebuilding are never stored.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/field_def.h"
#include "engine/core/meta_object_def.h"

namespace korvel {

inline constexpr int32_t kDefaultMaxIndexedSize = 20;

struct TKRVIndexColumn {
  std::string FieldName;
  bool Descending = false;
  bool CaseInsensitive = false;
  // For string-like fields: how many bytes of the value the key keeps when the field's slot
  // is larger.
  int32_t MaxIndexedSize = kDefaultMaxIndexedSize;

  friend bool operator==(const TKRVIndexColumn&, const TKRVIndexColumn&) = default;
};

class TKRVIndexDef : public TKRVMetaObjectDef {
 public:
  void Assign(const TKRVMetaObjectDef& source) override;
  // 40014 for a column count that the rest of the stream cannot hold; the columns change
  // only once all of them are read.
  void LoadFromStream(TKRVStream& stream) override;
  void SaveToStream(TKRVStream& stream) const override;
  std::string_view ClassName() const override { return "TKRVIndexDef"; }

  uint8_t IndexKind() const noexcept { return FIndexKind; }
  void SetIndexKind(uint8_t v) noexcept { FIndexKind = v; }
  int ColumnCount() const noexcept { return static_cast<int>(FColumns.size()); }
  // Grows with default columns or drops the surplus ones.
  void SetColumnCount(int count);
  // 40011 for an index outside 0..ColumnCount-1.
  const TKRVIndexColumn& Column(int index) const;
  TKRVIndexColumn& Column(int index);
  const std::vector<TKRVIndexColumn>& Columns() const noexcept { return FColumns; }
  // Three lists of equal length (else 10278 for names and directions, 10279 for names and
  // case options): a direction "DESC" sets Descending, a case option "NO_CASE" sets
  // CaseInsensitive (both without regard to case), every MaxIndexedSize becomes 20.
  void SetColumns(std::span<const std::string> names, std::span<const std::string> directions,
                  std::span<const std::string> caseOptions);

  bool Unique() const noexcept { return FUnique; }
  void SetUnique(bool v) noexcept { FUnique = v; }
  bool Primary() const noexcept { return FPrimary; }
  void SetPrimary(bool v) noexcept { FPrimary = v; }
  int32_t RootPageNo() const noexcept { return FRootPageNo; }
  void SetRootPageNo(int32_t v) noexcept { FRootPageNo = v; }
  bool Temporary() const noexcept { return FTemporary; }
  void SetTemporary(bool v) noexcept { FTemporary = v; }
  int32_t SessionID() const noexcept { return FSessionID; }
  void SetSessionID(int32_t v) noexcept { FSessionID = v; }
  int32_t Version() const noexcept { return FVersion; }
  void SetVersion(int32_t v) noexcept { FVersion = v; }
  bool Rebuilding() const noexcept { return FRebuilding; }
  void SetRebuilding(bool v) noexcept { FRebuilding = v; }

 private:
  uint8_t FIndexKind = 0;
  std::vector<TKRVIndexColumn> FColumns;
  bool FUnique = false;
  bool FPrimary = false;
  int32_t FRootPageNo = -1;
  bool FTemporary = false;
  int32_t FSessionID = -1;
  int32_t FVersion = 0;
  bool FRebuilding = false;
};

class TKRVIndexDefs : public TKRVTypedMetaObjectDefs<TKRVIndexDef> {
 public:
  // Writes only the indexes that are not Temporary.
  void SaveToStream(TKRVStream& stream) const override;
  std::string_view ClassName() const override { return "TKRVIndexDefs"; }

  // The object id of the first index that can serve a search or an ordering on
  // `fieldNames`, or -1. An index qualifies when it has at least as many columns as names,
  // is not a temporary index of another session, and for every position i its column i has
  // field name i (without regard to case) and: direction "ASC" needs an ascending column,
  // "DESC" a descending one; for a string field (looked up in `tableFieldDefs`) case option
  // "CASE" needs a case-sensitive column, and "NO_CASE" a case-insensitive one; any other
  // text accepts either. An empty `directions` or `caseOptions` list accepts either at every
  // position; a non-empty one must have as many entries as the names (10276 for directions,
  // 10277 for case options). Keywords are matched without regard to case.
  int32_t FindIndex(std::span<const std::string> fieldNames, std::span<const std::string> directions,
                    const TKRVFieldDefs& tableFieldDefs, int32_t sessionID,
                    std::span<const std::string> caseOptions) const;
  bool HasIndex(std::span<const std::string> fieldNames, std::span<const std::string> directions,
                const TKRVFieldDefs& tableFieldDefs, int32_t sessionID,
                std::span<const std::string> caseOptions) const;

 protected:
  std::unique_ptr<TKRVMetaObjectDef> CreateItem() const override;
  // Header, flags, count and root page.
  int64_t MinStoredItemSize() const override { return 16; }

 private:
  // The position of the index FindIndex answers, or -1.
  int FindIndexPosition(std::span<const std::string> fieldNames, std::span<const std::string> directions,
                        const TKRVFieldDefs& tableFieldDefs, int32_t sessionID,
                        std::span<const std::string> caseOptions) const;
};

}  // namespace korvel
