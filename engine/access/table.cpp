/*
 * Opens a table by name through its database's local session, mirrors the cursor's index
 * definitions into the platform index list, and drives key searches, ranges and master-detail
 * links on that cursor. Key editing works on work buffers kept per purpose: lookup, range start,
 * range end, a saved copy and the current-range pair. EnterKeyState picks one as keyIndex_, and
 * GetStateRecordBuffer routes field access to it while the state is dsSetKey. Each buffer holds a
 * record image followed by a modified flag at RecordSize, an exclusive flag at RecordSize+1 and a
 * 32-bit key field count at RecordSize+2.
 */
#include "engine/access/table.h"

#include <algorithm>
#include <cstring>

#include "engine/access/database.h"
#include "engine/access/local_session.h"
#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/core/temporary_database.h"
#include "platform/db/data_source.h"
#include "platform/db/db_errors.h"
#include "platform/db/field.h"

namespace korvel {

namespace texts {
constexpr std::string_view kMissingTableName = "Missing TableName property";
}  // namespace texts

namespace {

// Strips leading and trailing spaces, tabs and line breaks: "  Orders\r\n" gives "Orders", and
// text made only of these gives an empty string.
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

TKRVTable::TKRVTable(platform::TComponent* owner) : TKRVDataSet(owner), indexDefs_(this), masterLink_(this) {
  // The link's callbacks refilter the detail when the master record changes and drop the range
  // when the master is disabled; both do nothing while the table is closed.
  masterLink_.OnMasterChange = [this](platform::TObject*) { MasterChanged(); };
  masterLink_.OnMasterDisable = [this](platform::TObject*) { MasterDisabled(); };
}

TKRVTable::~TKRVTable() {
  CloseForDestruction();
  // Detaching after closing means no master notification reaches the lambdas bound to this table
  // once it is gone.
  masterLink_.SetDataSource(nullptr);
}

// ---- properties --------------------------------------------------------------------------

void TKRVTable::SetTableName(std::string name) {
  // Properties that shape the cursor can change only while the table is closed.
  CheckInactive();
  tableName_ = std::move(name);
}

void TKRVTable::SetExclusive(bool value) {
  CheckInactive();
  exclusive_ = value;
}

void TKRVTable::SetTemporaryTable(bool value) {
  CheckInactive();
  temporary_ = value;
  // A temporary table also moves to the temporary database by name; turning it off leaves
  // DatabaseName as it is.
  if (value) SetDatabaseName(std::string(TKRVTemporaryDatabaseData::kDatabaseName));
}

void TKRVTable::SetRepairMode(bool value) {
  CheckInactive();
  repair_ = value;
}

void TKRVTable::SetMasterSource(platform::TDataSource* source) {
  // Refuses a source whose link chain already leads back to this table.
  if (source != nullptr && IsLinkedTo(source)) platform::DatabaseError(platform::texts::kCircularDataLink, this);
  masterLink_.SetDataSource(source);
}

// ---- opening -----------------------------------------------------------------------------

void TKRVTable::CreateCursor() {
  // A name that is blank after trimming fails before any database is opened.
  const std::string name = Trimmed(tableName_);
  if (name.empty()) platform::DatabaseError(texts::kMissingTableName, this);
  TKRVDatabase& database = RequireDatabase();
  TKRVLocalSession* session = database.LocalSession();
  // A database without a local session raises 20001.
  if (session == nullptr) throw KRVError(20001);
  TKRVLocalCursorOptions options;
  options.TableName = name;
  options.Exclusive = exclusive_;
  // The cursor opens read-only when either the table or its database asks for it.
  options.ReadOnly = ReadOnly() || database.ReadOnly();
  options.InMemory = InMemory();
  options.TemporaryDatabase = temporary_;
  // Temporary data stays in memory for an in-memory table or when the database disables temporary
  // files.
  options.KeepTemporaryInMemory = InMemory() || database.DisableTempFiles();
  options.Repair = repair_;
  auto cursor = std::make_unique<TKRVLocalCursor>(*session);
  cursor->SetOptions(options);
  cursor->OpenTable();
  SetOwnCursor(std::move(cursor));
  // Index definitions are refreshed before ResolveIndex, which looks up names and field lists in
  // them.
  RefreshIndexDefs();
  Cursor()->SwitchToIndex(ResolveIndex());
  SetReadOnlyGranted(options.ReadOnly);
}

void TKRVTable::InternalOpen() {
  TKRVDataSet::InternalOpen();
  // After the base open, an active master link with fields at once restricts the detail to the
  // matching records.
  if (masterLink_.Active() && !masterLink_.Fields().empty()) ApplyMasterRange();
}

void TKRVTable::RefreshIndexDefs() {
  indexDefs_.Clear();
  const TKRVIndexDefs& defs = Cursor()->GetIndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TKRVIndexDef& def = defs.GetItem(i);
    // Temporary indexes are left out of the published list.
    if (def.Temporary()) continue;
    std::string fields, descending, caseInsensitive;
    // These flags start true only for an index with columns; for example, columns A (descending)
    // and B give fields "A;B", DescFields "A" and no ixDescending.
    bool allDescending = def.ColumnCount() > 0, allCaseInsensitive = def.ColumnCount() > 0;
    for (const TKRVIndexColumn& column : def.Columns()) {
      fields += (fields.empty() ? "" : ";") + column.FieldName;
      if (column.Descending) descending += (descending.empty() ? "" : ";") + column.FieldName;
      if (column.CaseInsensitive) caseInsensitive += (caseInsensitive.empty() ? "" : ";") + column.FieldName;
      allDescending = allDescending && column.Descending;
      allCaseInsensitive = allCaseInsensitive && column.CaseInsensitive;
    }
    platform::TIndexOptions options = 0;
    if (def.Primary()) options |= platform::ixPrimary;
    // A primary index is always reported as unique too.
    if (def.Unique() || def.Primary()) options |= platform::ixUnique;
    if (allDescending) options |= platform::ixDescending;
    if (allCaseInsensitive) options |= platform::ixCaseInsensitive;
    platform::TIndexDef& item = indexDefs_.Add(def.Name(), fields, options);
    item.SetDescFields(descending);
    item.SetCaseInsFields(caseInsensitive);
  }
}

std::string TKRVTable::ResolveIndex() {
  // An empty text selects the cursor's default order by the empty name.
  if (indexText_.empty()) return {};
  // As field names, the text picks the index whose fields match it.
  if (indexFieldNames_) return indexDefs_.FindIndexForFields(indexText_).Name();
  // As an index name, the text must name one of the cursor's indexes, else 10325 with the name.
  if (Cursor()->IndexDefs().FindByName(indexText_) == nullptr) throw KRVError(10325, indexText_);
  return indexText_;
}

void TKRVTable::SwitchIndex() {
  // On a closed table only the text is stored; CreateCursor applies it at open.
  if (!Active()) return;
  CheckBrowseMode();
  RefreshIndexDefs();
  Cursor()->SwitchToIndex(ResolveIndex());
  UpdateIndexFieldNos();
  // The master range is rebuilt because its key is filled through the new index's fields.
  if (masterLink_.Active() && !masterLink_.Fields().empty()) ApplyMasterRange();
  CursorPosChanged();
  First();
}

void TKRVTable::SetIndexText(std::string text, bool fieldNames) {
  const std::string oldText = indexText_;
  const bool oldFieldNames = indexFieldNames_;
  indexText_ = std::move(text);
  indexFieldNames_ = fieldNames;
  try {
    // On failure the previous text and mode come back, so the stored setting keeps matching the
    // open index.
    SwitchIndex();
  } catch (...) {
    indexText_ = oldText;
    indexFieldNames_ = oldFieldNames;
    throw;
  }
}

// ---- keys and ranges ---------------------------------------------------------------------

uint8_t* TKRVTable::GetStateRecordBuffer(platform::TDataSetState state) const {
  // In key state, field reads and writes land in the key buffer chosen by EnterKeyState.
  if (state == platform::dsSetKey) return WorkBuffer(keyIndex_);
  return TKRVDataSet::GetStateRecordBuffer(state);
}

void TKRVTable::EnterKeyState(int key, bool clear) {
  CheckBrowseMode();
  CheckCursor(10034);
  TKRVLocalCursor& cursor = *Cursor();
  keyIndex_ = key;
  // The whole buffer, trailing flags included, is saved to kiSave so Cancel can restore it.
  std::memcpy(WorkBuffer(kiSave), WorkBuffer(key), static_cast<size_t>(cursor.BufferSize()));
  if (clear) {
    cursor.InitRecord(WorkBuffer(key), false);
    // Clearing also zeroes the bytes after the record image, starting with the modified flag.
    std::memset(WorkBuffer(key) + cursor.RecordSize(), 0, kRecordIDSize + 1);
  }
  SetState(platform::dsSetKey);
  DataEvent(platform::deDataSetChange);
}

// The Set forms start from an empty key; the Edit forms keep the previous key for changes.
void TKRVTable::SetKey() { EnterKeyState(kiLookup, true); }
void TKRVTable::EditKey() { EnterKeyState(kiLookup, false); }
void TKRVTable::SetRangeStart() { EnterKeyState(kiRangeStart, true); }
void TKRVTable::SetRangeEnd() { EnterKeyState(kiRangeEnd, true); }
void TKRVTable::EditRangeStart() { EnterKeyState(kiRangeStart, false); }
void TKRVTable::EditRangeEnd() { EnterKeyState(kiRangeEnd, false); }

void TKRVTable::SetKeyExclusive(bool exclusive) {
  if (State() != platform::dsSetKey) platform::DatabaseError(platform::texts::kNotEditing, this);
  // The exclusive flag can only be set while a key is being edited.
  WorkBuffer(keyIndex_)[Cursor()->RecordSize() + 1] = exclusive ? 1 : 0;
}

void TKRVTable::SetKeyFieldCount(int32_t count) {
  if (State() != platform::dsSetKey) platform::DatabaseError(platform::texts::kNotEditing, this);
  // Stores how many index fields the key uses; SearchKey and ApplyRange read it back.
  StoreI32(WorkBuffer(keyIndex_) + Cursor()->RecordSize() + 2, count);
}

bool TKRVTable::KeyModified(int key) const { return WorkBuffer(key)[Cursor()->RecordSize()] != 0; }

void TKRVTable::Post() {
  if (State() != platform::dsSetKey) {
    TKRVDataSet::Post();
    return;
  }
  // Posting in key state only writes pending field edits into the key buffer; no record is
  // written.
  UpdateRecord();
  SetState(platform::dsBrowse);
  DataEvent(platform::deDataSetChange);
}

void TKRVTable::Cancel() {
  if (State() != platform::dsSetKey) {
    TKRVDataSet::Cancel();
    return;
  }
  // Cancel restores the key saved by EnterKeyState.
  std::memcpy(WorkBuffer(keyIndex_), WorkBuffer(kiSave), static_cast<size_t>(Cursor()->BufferSize()));
  SetState(platform::dsBrowse);
  DataEvent(platform::deDataSetChange);
}

void TKRVTable::SetKeyValues(const std::vector<platform::Variant>& values) {
  const std::vector<int>& fields = IndexFieldNos();
  for (size_t i = 0; i < values.size(); ++i) {
    // More values than index fields is an error; fewer leave the remaining key fields as they
    // were, which SetKey has cleared.
    if (i >= fields.size()) platform::DatabaseError(platform::texts::kFieldIndexError, this);
    FieldByNumber(fields[i])->SetAsVariant(values[i]);
  }
}

bool TKRVTable::SearchKey(bool nearest) {
  CheckBrowseMode();
  TKRVLocalCursor& cursor = *Cursor();
  const uint8_t* key = WorkBuffer(kiLookup);
  // The field count comes from the lookup buffer's trailing bytes.
  cursor.SetSearchKey(key, LoadI32(key + cursor.RecordSize() + 2));
  const TKRVCursorPosition position = cursor.SavePosition();
  // The search reads into TempBuffer, so the visible buffers change only through Resync.
  cursor.SetRecordBuffer(TempBuffer());
  bool found = false;
  try {
    found = cursor.FindKey(nearest);
  } catch (...) {
    // A failing search restores the position before the error passes on.
    cursor.RestorePosition(position);
    CursorPosChanged();
    throw;
  }
  CursorPosChanged();
  // When no key is found the position is restored and no scroll events fire.
  if (!found) {
    cursor.RestorePosition(position);
    return false;
  }
  DoBeforeScroll();
  Resync(platform::rmExact | platform::rmCenter);
  DoAfterScroll();
  return true;
}

bool TKRVTable::GotoKey() { return SearchKey(false); }

void TKRVTable::GotoNearest() {
  // When nothing is found, the nearest search ends on the last record.
  if (!SearchKey(true)) Last();
}

bool TKRVTable::FindKey(const std::vector<platform::Variant>& values) {
  SetKey();
  SetKeyValues(values);
  return GotoKey();
}

void TKRVTable::FindNearest(const std::vector<platform::Variant>& values) {
  SetKey();
  SetKeyValues(values);
  GotoNearest();
}

void TKRVTable::ApplyRange() {
  CheckBrowseMode();
  TKRVLocalCursor& cursor = *Cursor();
  const size_t size = static_cast<size_t>(cursor.BufferSize());
  // An unchanged, still active range is left alone, without moving to the first record.
  if (std::memcmp(WorkBuffer(kiRangeStart), WorkBuffer(kiCurRangeStart), size) == 0 &&
      std::memcmp(WorkBuffer(kiRangeEnd), WorkBuffer(kiCurRangeEnd), size) == 0 && cursor.Range().Active())
    return;
  std::memcpy(WorkBuffer(kiCurRangeStart), WorkBuffer(kiRangeStart), size);
  std::memcpy(WorkBuffer(kiCurRangeEnd), WorkBuffer(kiRangeEnd), size);
  const int32_t idAt = cursor.RecordSize();
  const uint8_t* start = WorkBuffer(kiCurRangeStart);
  const uint8_t* end = WorkBuffer(kiCurRangeEnd);
  // An end whose key was not modified passes nullptr and leaves the range open at that side; for
  // example, editing only the start gives the records from the start key to the end of the index.
  cursor.SetRange(KeyModified(kiCurRangeStart) ? start : nullptr, LoadI32(start + idAt + 2), start[idAt + 1] != 0,
                  KeyModified(kiCurRangeEnd) ? end : nullptr, LoadI32(end + idAt + 2), end[idAt + 1] != 0);
  CursorPosChanged();
  First();
}

void TKRVTable::CancelRange() {
  CheckBrowseMode();
  TKRVLocalCursor& cursor = *Cursor();
  cursor.ClearRange();
  // Resetting the current-range buffers makes the next ApplyRange compare against empty keys and
  // apply the range anew.
  cursor.InitRecord(WorkBuffer(kiCurRangeStart), false);
  cursor.InitRecord(WorkBuffer(kiCurRangeEnd), false);
  CursorPosChanged();
  First();
}

void TKRVTable::SetRange(const std::vector<platform::Variant>& startValues,
                         const std::vector<platform::Variant>& endValues) {
  SetRangeStart();
  SetKeyValues(startValues);
  SetRangeEnd();
  SetKeyValues(endValues);
  ApplyRange();
}

// ---- master and detail -------------------------------------------------------------------

void TKRVTable::ApplyMasterRange() {
  TKRVLocalCursor& cursor = *Cursor();
  const std::vector<platform::TField*>& masters = masterLink_.Fields();
  const std::vector<int>& fields = IndexFieldNos();
  // The master key is built directly in the current-range start buffer.
  uint8_t* key = WorkBuffer(kiCurRangeStart);
  cursor.InitRecord(key, false);
  {
    const int saved = keyIndex_;
    keyIndex_ = kiCurRangeStart;
    // With keyIndex_ pointed there and the temporary dsSetKey state, SetAsVariant writes master
    // values into the key buffer rather than into a record.
    TTempState setting(*this, platform::dsSetKey);
    for (size_t i = 0; i < masters.size(); ++i) {
      if (i >= fields.size()) {
        // keyIndex_ is restored before each error, since the error leaves the scope early.
        keyIndex_ = saved;
        platform::DatabaseError(platform::texts::kFieldIndexError, this);
      }
      platform::TField* field = FieldByNumber(fields[i]);
      try {
        field->SetAsVariant(masters[i]->AsVariant());
      } catch (const std::exception&) {
        keyIndex_ = saved;
        // A master value that the index field cannot take is reported as kIndexFieldMissing,
        // naming the detail field.
        platform::DatabaseErrorFmt(platform::texts::kIndexFieldMissing, {field->FieldName()}, this);
      }
    }
    keyIndex_ = saved;
  }
  const int32_t count = static_cast<int32_t>(masters.size());
  std::memcpy(WorkBuffer(kiCurRangeEnd), key, static_cast<size_t>(cursor.BufferSize()));
  // The same key at both ends, inclusive over `count` fields, keeps exactly the records matching
  // the master values; for example, master CustNo 7 keeps the details whose first index field is
  // 7.
  cursor.SetRange(key, count, false, WorkBuffer(kiCurRangeEnd), count, false);
  CursorPosChanged();
}

void TKRVTable::MasterChanged() {
  if (!Active()) return;
  ApplyMasterRange();
  First();
}

void TKRVTable::MasterDisabled() {
  if (!Active()) return;
  // A disabled master shows every detail record.
  Cursor()->ClearRange();
  CursorPosChanged();
  First();
}

void TKRVTable::DoOnNewRecord() {
  if (masterLink_.Active() && !masterLink_.Fields().empty()) {
    const std::vector<int>& fields = IndexFieldNos();
    const std::vector<platform::TField*>& masters = masterLink_.Fields();
    // A new detail record takes the master values into its index fields, up to the shorter of the
    // two lists.
    for (size_t i = 0; i < masters.size() && i < fields.size(); ++i)
      FieldByNumber(fields[i])->SetAsVariant(masters[i]->AsVariant());
  }
  TKRVDataSet::DoOnNewRecord();
}

// ---- the rest ----------------------------------------------------------------------------

bool TKRVTable::Exists() {
  if (Active()) return true;
  const std::string name = Trimmed(tableName_);
  if (name.empty()) return false;
  // The maintenance use reason is held only for the look-up and removed on both the normal and the
  // error path.
  AddUseReason(urMaintenance);
  bool exists = false;
  try {
    TKRVDatabase& database = RequireDatabase();
    // A database without a local session reports the table as missing.
    exists = database.LocalSession() != nullptr && database.LocalSession()->TableExists(name);
  } catch (...) {
    RemoveUseReason(urMaintenance);
    throw;
  }
  RemoveUseReason(urMaintenance);
  return exists;
}

int64_t TKRVTable::GetLastAutoincValue(int fieldIndex) {
  CheckCursor(10034);
  // Field numbers are 1-based, while the cursor takes 0-based positions.
  return Cursor()->GetLastAutoincValue(Fields()[fieldIndex]->FieldNo() - 1);
}

int64_t TKRVTable::GetLastAutoincValue(std::string_view fieldName) {
  CheckCursor(10034);
  return Cursor()->GetLastAutoincValue(FieldByName(fieldName)->FieldNo() - 1);
}

}  // namespace korvel
