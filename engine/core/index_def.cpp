#include "engine/core/index_def.h"

#include "engine/common/exception.h"
#include "platform/text/case_mapping.h"

namespace korvel {

namespace {

// Keywords of directions and case options, without regard to case.
bool IsKeyword(const std::string& text, std::string_view keyword) { return platform::SameIdentifier(text, keyword); }

}  // namespace

void TKRVIndexDef::Assign(const TKRVMetaObjectDef& source) {
  TKRVMetaObjectDef::Assign(source);
  const auto* d = dynamic_cast<const TKRVIndexDef*>(&source);
  if (!d || d == this) return;
  FIndexKind = d->FIndexKind;
  FColumns = d->FColumns;
  FUnique = d->FUnique;
  FPrimary = d->FPrimary;
  FRootPageNo = d->FRootPageNo;
  FTemporary = d->FTemporary;
  FSessionID = d->FSessionID;
  FVersion = d->FVersion;
  FRebuilding = d->FRebuilding;
}

void TKRVIndexDef::LoadFromStream(TKRVStream& stream) {
  TKRVMetaObjectDef::LoadFromStream(stream);
  FIndexKind = stream.ReadByte();
  FUnique = stream.ReadByte() != 0;
  FPrimary = stream.ReadByte() != 0;
  const int32_t count = stream.ReadItemCount(7);  // every column takes at least 7 bytes (an empty name)
  FRootPageNo = stream.ReadInt32();
  std::vector<TKRVIndexColumn> columns(static_cast<size_t>(count));
  for (TKRVIndexColumn& c : columns) {
    c.FieldName = ReadShortString(stream);
    c.Descending = stream.ReadByte() != 0;
    c.CaseInsensitive = stream.ReadByte() != 0;
    c.MaxIndexedSize = stream.ReadInt32();
  }
  FColumns = std::move(columns);
}

void TKRVIndexDef::SaveToStream(TKRVStream& stream) const {
  TKRVMetaObjectDef::SaveToStream(stream);
  stream.WriteByte(FIndexKind);
  stream.WriteByte(FUnique ? 1 : 0);
  stream.WriteByte(FPrimary ? 1 : 0);
  stream.WriteItemCount(FColumns.size());
  stream.WriteInt32(FRootPageNo);
  for (const TKRVIndexColumn& c : FColumns) {
    WriteShortString(stream, c.FieldName);
    stream.WriteByte(c.Descending ? 1 : 0);
    stream.WriteByte(c.CaseInsensitive ? 1 : 0);
    stream.WriteInt32(c.MaxIndexedSize);
  }
}

void TKRVIndexDef::SetColumnCount(int count) {
  if (count < 0) throw KRVError(40011, count);
  FColumns.resize(static_cast<size_t>(count));
}

const TKRVIndexColumn& TKRVIndexDef::Column(int index) const {
  if (index < 0 || index >= ColumnCount()) throw KRVError(40011, index);
  return FColumns[static_cast<size_t>(index)];
}

TKRVIndexColumn& TKRVIndexDef::Column(int index) {
  if (index < 0 || index >= ColumnCount()) throw KRVError(40011, index);
  return FColumns[static_cast<size_t>(index)];
}

void TKRVIndexDef::SetColumns(std::span<const std::string> names, std::span<const std::string> directions,
                              std::span<const std::string> caseOptions) {
  if (names.size() != directions.size())
    throw KRVError(10278, static_cast<int64_t>(names.size()), static_cast<int64_t>(directions.size()));
  if (names.size() != caseOptions.size())
    throw KRVError(10279, static_cast<int64_t>(names.size()), static_cast<int64_t>(caseOptions.size()));
  FColumns.assign(names.size(), TKRVIndexColumn{});
  for (size_t i = 0; i < names.size(); ++i) {
    FColumns[i].FieldName = names[i];
    FColumns[i].Descending = IsKeyword(directions[i], "DESC");
    FColumns[i].CaseInsensitive = IsKeyword(caseOptions[i], "NO_CASE");
    FColumns[i].MaxIndexedSize = kDefaultMaxIndexedSize;
  }
}

// ---- list ----

std::unique_ptr<TKRVMetaObjectDef> TKRVIndexDefs::CreateItem() const { return std::make_unique<TKRVIndexDef>(); }

void TKRVIndexDefs::SaveToStream(TKRVStream& stream) const {
  size_t stored = 0;
  for (int i = 0; i < Count(); ++i)
    if (!GetItem(i).Temporary()) ++stored;
  stream.WriteItemCount(stored);
  for (int i = 0; i < Count(); ++i)
    if (!GetItem(i).Temporary()) GetItem(i).SaveToStream(stream);
}

int TKRVIndexDefs::FindIndexPosition(std::span<const std::string> fieldNames, std::span<const std::string> directions,
                                     const TKRVFieldDefs& tableFieldDefs, int32_t sessionID,
                                     std::span<const std::string> caseOptions) const {
  if (!directions.empty() && directions.size() != fieldNames.size())
    throw KRVError(10276, static_cast<int64_t>(fieldNames.size()), static_cast<int64_t>(directions.size()));
  if (!caseOptions.empty() && caseOptions.size() != fieldNames.size())
    throw KRVError(10277, static_cast<int64_t>(fieldNames.size()), static_cast<int64_t>(caseOptions.size()));
  for (int i = 0; i < Count(); ++i) {
    const TKRVIndexDef& index = GetItem(i);
    if (static_cast<size_t>(index.ColumnCount()) < fieldNames.size()) continue;
    if (index.Temporary() && index.SessionID() != sessionID) continue;
    bool qualifies = true;
    for (size_t k = 0; k < fieldNames.size() && qualifies; ++k) {
      const TKRVIndexColumn& column = index.Columns()[k];
      if (!platform::SameIdentifier(column.FieldName, fieldNames[k])) {
        qualifies = false;
        break;
      }
      if (!directions.empty()) {
        if (IsKeyword(directions[k], "ASC") && column.Descending) qualifies = false;
        if (IsKeyword(directions[k], "DESC") && !column.Descending) qualifies = false;
      }
      if (!caseOptions.empty()) {
        const TKRVFieldDef* field = tableFieldDefs.FindByName(fieldNames[k]);
        const bool isString = field && IsStringType(field->StorageType());
        if (isString && IsKeyword(caseOptions[k], "CASE") && column.CaseInsensitive) qualifies = false;
        if (IsKeyword(caseOptions[k], "NO_CASE") && !column.CaseInsensitive) qualifies = false;
      }
    }
    if (qualifies) return i;
  }
  return -1;
}

int32_t TKRVIndexDefs::FindIndex(std::span<const std::string> fieldNames, std::span<const std::string> directions,
                                 const TKRVFieldDefs& tableFieldDefs, int32_t sessionID,
                                 std::span<const std::string> caseOptions) const {
  const int position = FindIndexPosition(fieldNames, directions, tableFieldDefs, sessionID, caseOptions);
  return position < 0 ? -1 : GetItem(position).ObjectID();
}

bool TKRVIndexDefs::HasIndex(std::span<const std::string> fieldNames, std::span<const std::string> directions,
                             const TKRVFieldDefs& tableFieldDefs, int32_t sessionID,
                             std::span<const std::string> caseOptions) const {
  return FindIndexPosition(fieldNames, directions, tableFieldDefs, sessionID, caseOptions) >= 0;
}

}  // namespace korvel
