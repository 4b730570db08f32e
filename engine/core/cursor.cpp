/*
 * Implements the base cursor's own helpers: the visible field list, field reads and writes, saved
 * positions and record buffers. Every field access takes a visible number, checks it with FieldOf,
 * and maps it through TableFieldNo to a table field. That table field's offset and size then
 * address FRecordBuffer, which holds a record in table layout. FRecordBuffer is the state shared
 * by these helpers: SetRecordBuffer installs it, and FreeRecordBuffer clears it when the buffer it
 * frees is the current one.
 */
#include "engine/core/cursor.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/common/memory_manager.h"
#include "engine/core/record_layout.h"
#include "platform/text/case_mapping.h"

namespace korvel {

TKRVCursor::~TKRVCursor() = default;

void TKRVCursor::RenameField(std::string_view oldName, std::string_view newName) {
  const int index = FFieldDefs.IndexOfName(oldName);
  if (index < 0) throw KRVError(30345, oldName);
  const int taken = FFieldDefs.IndexOfName(newName);
  // IndexOfName matches without regard to case ("sinif" finds "SINIF"). A hit at the field's own
  // position is therefore let through, which allows a rename that only changes case.
  if (taken >= 0 && taken != index) throw KRVError(30346, oldName, newName);
  // Only the visible entry is renamed; the table field keeps its name, and TableFieldNo still
  // points at it.
  FFieldDefs.GetItem(index).SetName(newName);
}

TKRVIndexDefs& TKRVCursor::GetIndexDefs() { return FIndexDefs; }

void TKRVCursor::FreeRecordBuffer(uint8_t*& buffer) {
  // The cursor must not keep reading or freeing BLOBs through a buffer that is gone.
  if (buffer != nullptr && buffer == FRecordBuffer) FRecordBuffer = nullptr;
  // FreeAndNil also empties the caller's pointer, so the fixture's pointer reads nullptr after
  // TearDown.
  TKRVMemoryManager::Instance().FreeAndNil(buffer);
}

void TKRVCursor::SetProjection(std::span<const std::string> fieldNames, std::span<const std::string> aliasNames) {
  if (fieldNames.size() != aliasNames.size())
    throw KRVError(10321, static_cast<int64_t>(fieldNames.size()), static_cast<int64_t>(aliasNames.size()));
  if (fieldNames.empty()) throw KRVError(10322);
  // New entries are built aside and swapped in only after every name has resolved, so a 10323
  // leaves the previous visible list intact.
  std::vector<std::unique_ptr<TKRVFieldDef>> entries;
  // Clashes are looked for only among the names placed by this call, compared as identifiers, not
  // in the list being replaced.
  auto taken = [&entries](std::string_view name) {
    for (const auto& e : entries)
      if (platform::SameIdentifier(e->Name(), name)) return true;
    return false;
  };
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    const int tableFieldNo = FTableFieldDefs.IndexOfName(fieldNames[i]);
    if (tableFieldNo < 0) throw KRVError(10323, fieldNames[i]);
    auto entry = std::make_unique<TKRVFieldDef>();
    entry->Assign(FTableFieldDefs.GetItem(tableFieldNo));
    entry->SetTableFieldNo(tableFieldNo);
    // Visible names are unique: "_1", "_2", ... follow a name already taken.
    const std::string base = aliasNames[i].empty() ? entry->Name() : aliasNames[i];
    std::string name = base;
    // The suffix is always added to the base, never to a suffixed name: three "DERS" give "DERS",
    // "DERS_1", "DERS_2".
    for (int suffix = 1; taken(name); ++suffix) name = base + "_" + std::to_string(suffix);
    entry->SetName(name);
    entries.push_back(std::move(entry));
  }
  FFieldDefs.Clear();
  for (auto& entry : entries) FFieldDefs.Add(std::move(entry));
}

const TKRVFieldDef& TKRVCursor::FieldOf(int fieldNo, bool fromTable, int errorCode) const {
  const TKRVFieldDefs& list = fromTable ? FTableFieldDefs : FFieldDefs;
  // The caller picks the error code; the message carries the bad number and the list's count.
  if (fieldNo < 0 || fieldNo >= list.Count()) throw KRVError(errorCode, fieldNo, list.Count());
  return list.GetItem(fieldNo);
}

bool TKRVCursor::GetFieldData(int fieldNo, void* buffer) {
  const TKRVFieldDef& entry = FieldOf(fieldNo, false, 10005);
  // The visible number is translated to the table field number, because the record buffer is laid
  // out by TableFieldDefs.
  return korvel::GetFieldData(entry.TableFieldNo(), FTableFieldDefs, buffer, FRecordBuffer);
}

void TKRVCursor::SetFieldData(int fieldNo, const void* buffer) {
  const TKRVFieldDef& entry = FieldOf(fieldNo, false, 10006);
  korvel::SetFieldData(entry.TableFieldNo(), FTableFieldDefs, buffer, FRecordBuffer);
}

void TKRVCursor::GetFieldValue(TKRVVariant& value, int fieldNo, bool fromTable) {
  const TKRVFieldDef& entry = FieldOf(fieldNo, fromTable, fromTable ? 20191 : 20192);
  // With `fromTable` the number is already a table number; otherwise the visible entry supplies
  // it, and the second lookup then checks it against the table list.
  const int tableFieldNo = fromTable ? fieldNo : entry.TableFieldNo();
  const TKRVFieldDef& f = FieldOf(tableFieldNo, true, 20191);
  // The null bit is tested before the slot is read. Clear keeps the storage type, so a NULL still
  // reports the field's type.
  if (IsFieldNull(FRecordBuffer, tableFieldNo)) {
    value.Clear(f.StorageType());
    return;
  }
  value.SetCopiedData(FRecordBuffer + f.MemoryOffset(), f.MemorySize(), f.StorageType());
}

void TKRVCursor::SetFieldValue(TKRVVariant& value, int fieldNo, uint8_t* buffer, bool fromTable) {
  const TKRVFieldDef& entry = FieldOf(fieldNo, fromTable, fromTable ? 20193 : 10317);
  const int tableFieldNo = fromTable ? fieldNo : entry.TableFieldNo();
  const TKRVFieldDef& f = FieldOf(tableFieldNo, true, 20193);
  // A null `buffer` writes into the cursor's current record buffer.
  StoreFieldValue(f, tableFieldNo, value, buffer ? buffer : FRecordBuffer);
}

void TKRVCursor::ClearStringTails(uint8_t* buffer) const { korvel::ClearStringTails(FTableFieldDefs, buffer); }

TKRVCursorPosition TKRVCursor::SavePosition() const noexcept {
  TKRVCursorPosition p{};
  p[0] = FBOF ? 1 : 0;
  p[1] = FEOF ? 1 : 0;
  // Store writes the six RecordID bytes after the two flag bytes; the test's ID {0x01020304,
  // 0x0506} becomes 4,3,2,1,6,5.
  FRecordID.Store(p.data() + 2);
  return p;
}

void TKRVCursor::RestorePosition(const TKRVCursorPosition& position) noexcept {
  FBOF = position[0] != 0;
  FEOF = position[1] != 0;
  FRecordID = TKRVRecordID::Load(position.data() + 2);
}

uint8_t* TKRVCursor::AllocRecordBuffer() const {
  // RecordBufferSize may exceed the memory record size; the test sets it 7 bytes larger.
  return static_cast<uint8_t*>(TKRVMemoryManager::Instance().GetMem(static_cast<size_t>(FRecordBufferSize)));
}

uint8_t* TKRVCursor::AllocMemoryRecordBuffer() const {
  return static_cast<uint8_t*>(
      TKRVMemoryManager::Instance().GetMem(static_cast<size_t>(FTableFieldDefs.MemoryRecordSize())));
}

void TKRVCursor::InitRecordBuffer(uint8_t* buffer) {
  // Only the memory record's bytes are cleared, then the virtual InitRecord fills in the rest
  // without default values.
  std::memset(buffer, 0, static_cast<size_t>(FTableFieldDefs.MemoryRecordSize()));
  InitRecord(buffer, false);
}

void TKRVCursor::SetIndexName(std::string_view name) {
  FIndexName = name;
  const TKRVIndexDef* index = FIndexDefs.FindByName(name);
  // The lookup ignores case ("ix" finds "IX"). The name is kept as given even when no index
  // matches.
  FIndexID = index ? index->ObjectID() : -1;
}

}  // namespace korvel
