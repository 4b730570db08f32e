/*
 * TKRVDataSet joins the platform dataset's record-buffer protocol to a TKRVLocalCursor. Opening
 * adds a use reason, which opens the database through the session; then it creates the cursor,
 * builds field definitions and a map from dataset field numbers to table field numbers, and
 * allocates work buffers. Record buffers come from the cursor and carry the row, then a record ID
 * at RecordSize that serves as the bookmark, and a flag byte at FlagOffset. Edits keep a backup of
 * the row that Post receives as the old buffer. Filter, locate, lookup and record-number code save
 * and restore the cursor position around temporary moves, and TKRVBLOBStream wraps an engine BLOB
 * stream opened on the active row.
 */
#include "engine/access/data_set.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/local_session.h"
#include "engine/access/session.h"
#include "engine/common/engine_error.h"
#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/core/constraint_def.h"
#include "engine/core/memory_database.h"
#include "engine/core/record_layout.h"
#include "engine/core/table_data.h"
#include "engine/core/types.h"
#include "platform/db/application_exception.h"
#include "platform/db/db_errors.h"
#include "platform/db/field.h"
#include "platform/db/index_defs.h"
#include "platform/text/case_mapping.h"

namespace korvel {

using platform::TField;

namespace texts {
constexpr std::string_view kDatabaseNameBlank = "DatabaseName property is blank";
constexpr std::string_view kOpenDatabase = "Cannot perform this operation on an open database";
constexpr std::string_view kErrorAddingRecord = "Error adding record";
}  // namespace texts

namespace {

// Passed to SetBookmarkSize; GetBookmarkData fills a bookmark with kRecordIDSize bytes of record
// ID followed by one zero byte.
constexpr int kBookmarkSize = 7;
// Converts between the platform's date-time (a double count of milliseconds) and the engine's pair
// of int32 values (days, milliseconds into the day); for example 129600000 ms is day 1 plus
// 43200000 ms.
constexpr double kMillisecondsPerDay = 86400000.0;

}  // namespace

TKRVDataSet::TKRVDataSet(platform::TComponent* owner) : platform::TDataSet(owner) {}

// Teardown order: close, free the edit backup and work buffers, drop any owned cursor, then
// release every remaining use reason from the lowest bit up, so that the last one detaches from
// the database.
TKRVDataSet::~TKRVDataSet() {
  CloseForDestruction();
  FreeEditBackup();
  FreeWorkBuffers();
  ownCursor_.reset();
  while (useReasons_ != 0) RemoveUseReason(std::countr_zero(useReasons_));
}

std::string_view TKRVDataSet::CurrentVersion() const noexcept { return TKRVDatabase::kCurrentVersion; }

// ---- properties --------------------------------------------------------------------------

void TKRVDataSet::SetDatabaseName(std::string name) {
  // Setting the same name is a no-op, so it does not raise the open-database error even while
  // attached.
  if (name == databaseName_) return;
  if (database_ != nullptr) platform::DatabaseError(texts::kOpenDatabase, this);
  databaseName_ = std::move(name);
  // The in-memory flag follows the name: it is true exactly when the name matches the memory
  // database's name.
  inMemory_ = platform::SameIdentifier(databaseName_, TKRVMemoryDatabaseData::kDatabaseName);
}

void TKRVDataSet::SetSessionName(std::string name) {
  if (name == sessionName_) return;
  if (database_ != nullptr) platform::DatabaseError(texts::kOpenDatabase, this);
  sessionName_ = std::move(name);
}

// Turning it on goes through SetDatabaseName, which performs the open check and sets the flag by
// name; turning it off clears only the flag and keeps the name.
void TKRVDataSet::SetInMemory(bool value) {
  if (value == inMemory_) return;
  if (value) {
    SetDatabaseName(std::string(TKRVMemoryDatabaseData::kDatabaseName));
  } else {
    if (database_ != nullptr) platform::DatabaseError(texts::kOpenDatabase, this);
    inMemory_ = false;
  }
}

void TKRVDataSet::SetReadOnly(bool value) {
  CheckInactive();
  // readOnlyRequested_ keeps the user's setting; CloseCursor copies it back into readOnly_.
  readOnly_ = value;
  readOnlyRequested_ = value;
}

// ---- use reasons and the database --------------------------------------------------------

TKRVDatabase& TKRVDataSet::RequireDatabase() {
  if (database_ == nullptr) platform::DatabaseError(texts::kDatabaseNameBlank, this);
  return *database_;
}

void TKRVDataSet::AddUseReason(int reason) {
  // Each reason is one bit of a 16-bit mask, so reason must be below 16; adding a reason that is
  // already set changes nothing.
  const uint16_t bit = static_cast<uint16_t>(1u << reason);
  // Only the first reason opens the database; because the bit is set afterwards, a failure here
  // leaves the mask at zero and nothing attached.
  if (useReasons_ == 0) {
    if (databaseName_.empty()) platform::DatabaseError(texts::kDatabaseNameBlank, this);
    TKRVSession& session = Sessions().GetSession(sessionName_);
    TKRVDatabase& database = session.OpenDatabase(databaseName_, Owner());
    database_ = &database;
    database.AddDataSet(*this);
  }
  useReasons_ |= bit;
}

void TKRVDataSet::RemoveUseReason(int reason) noexcept {
  const uint16_t bit = static_cast<uint16_t>(1u << reason);
  // Removing a reason that is not set is a no-op.
  if ((useReasons_ & bit) == 0) return;
  useReasons_ &= static_cast<uint16_t>(~bit);
  // The database is released only when the last reason goes. database_ is cleared before the
  // release calls, so a re-entrant call finds nothing to release.
  if (useReasons_ != 0 || database_ == nullptr) return;
  TKRVDatabase* database = database_;
  database_ = nullptr;
  database->RemoveDataSet(*this);
  try {
    if (database->Session() != nullptr) database->Session()->CloseDatabase(*database);
  } catch (...) {
    // Releasing the database cannot fail the dataset's close.
  }
}

// ---- the cursor --------------------------------------------------------------------------

void TKRVDataSet::SetOwnCursor(std::unique_ptr<TKRVLocalCursor> cursor) {
  // The dataset owns this cursor; cursor_ is the raw pointer that every other method uses.
  ownCursor_ = std::move(cursor);
  cursor_ = ownCursor_.get();
}

void TKRVDataSet::SetBorrowedCursor(TKRVLocalCursor* cursor) {
  // A borrowed cursor is not owned, so any owned one is destroyed first.
  ownCursor_.reset();
  cursor_ = cursor;
}

void TKRVDataSet::CheckCursor(int code) const {
  if (cursor_ == nullptr) throw KRVError(code);
}

void TKRVDataSet::OpenCursor(bool infoQuery) {
  if (databaseName_.empty()) platform::DatabaseError(texts::kDatabaseNameBlank, this);
  // The use reason is added first so that CreateCursor has a database. On any failure below, both
  // the cursor and the reason are undone before rethrowing.
  AddUseReason(urCursorOpen);
  try {
    if (cursor_ == nullptr) CreateCursor();
    // 20001 is raised when CreateCursor leaves no cursor.
    if (cursor_ == nullptr) throw KRVError(20001);
    platform::TDataSet::OpenCursor(infoQuery);
  } catch (...) {
    ownCursor_.reset();
    cursor_ = nullptr;
    RemoveUseReason(urCursorOpen);
    throw;
  }
}

void TKRVDataSet::CloseCursor() {
  // The cursor and the use reason are released whether or not the base close throws; readOnly_ is
  // restored only on the normal path.
  try {
    platform::TDataSet::CloseCursor();
  } catch (...) {
    ownCursor_.reset();
    cursor_ = nullptr;
    RemoveUseReason(urCursorOpen);
    throw;
  }
  ownCursor_.reset();
  cursor_ = nullptr;
  readOnly_ = readOnlyRequested_;
  RemoveUseReason(urCursorOpen);
}

bool TKRVDataSet::IsCursorOpen() const { return cursor_ != nullptr && cursor_->IsOpen(); }

void TKRVDataSet::InternalInitFieldDefs() {
  CheckCursor(10034);
  cursor_->InitFieldDefs();
  platform::TFieldDefs& defs = FieldDefs();
  defs.Clear();
  const TKRVFieldDefs& fields = cursor_->FieldDefs();
  const TKRVConstraintDefs& constraints = cursor_->ConstraintDefs();
  for (int i = 0; i < fields.Count(); ++i) {
    const TKRVFieldDef& f = fields.GetItem(i);
    const TKRVFieldDef& tableField = cursor_->TableFieldDefs().GetItem(f.TableFieldNo());
    // A field is required when any NotNull constraint names its table field; the loop keeps
    // scanning after a match, which changes nothing.
    bool required = false;
    for (int c = 0; c < constraints.Count(); ++c) {
      const TKRVConstraintDef& constraint = constraints.GetItem(c);
      if (constraint.ConstraintType() == ctNotNull &&
          platform::SameIdentifier(constraint.Target.Name, tableField.Name()))
        required = true;
    }
    const platform::TFieldType type = DeclaredTypeToFieldType(f.DeclaredType());
    // Only declared types that carry a size pass it on; a GUID is always given 38 characters.
    int size = HasDeclaredSize(f.DeclaredType()) ? f.Size() : 0;
    if (f.DeclaredType() == dtGuid) size = 38;
    defs.Add(f.Name(), type, size, required);
  }
}

void TKRVDataSet::BuildFieldMap() {
  const TKRVFieldDefs& fields = cursor_->FieldDefs();
  // One entry per cursor field, indexed by dataset FieldNo - 1; DateTime marks the fields whose
  // values GetFieldData and SetFieldData convert.
  fieldMap_.assign(static_cast<size_t>(fields.Count()), TFieldMap{});
  for (int i = 0; i < fields.Count(); ++i) {
    const TKRVFieldDef& f = fields.GetItem(i);
    fieldMap_[static_cast<size_t>(i)].TableFieldNo = f.TableFieldNo();
    fieldMap_[static_cast<size_t>(i)].DateTime = f.DeclaredType() == dtDateTime || f.DeclaredType() == dtTimeStamp;
  }
}

const TKRVDataSet::TFieldMap& TKRVDataSet::MapOf(const TField& field) const {
  const int index = field.FieldNo() - 1;
  // FieldNo is 1-based, so FieldNo 0 gives index -1 and raises 10005 together with the index and
  // the map size.
  if (index < 0 || index >= static_cast<int>(fieldMap_.size()))
    throw KRVError(10005, index, static_cast<int64_t>(fieldMap_.size()));
  return fieldMap_[static_cast<size_t>(index)];
}

void TKRVDataSet::UpdateIndexFieldNos() {
  indexFieldNos_.clear();
  keySize_ = 0;
  // A negative IndexID means no active index; the list stays empty and keySize_ stays zero.
  if (cursor_ == nullptr || cursor_->IndexID() < 0) return;
  const TKRVIndexDef* index = cursor_->IndexDefs().FindByObjectID(cursor_->IndexID());
  if (index == nullptr) throw KRVError(10325, cursor_->IndexName());
  // Collects the 1-based dataset field numbers of the index columns in index order and sums their
  // memory sizes into keySize_; a column with no matching dataset field is skipped.
  for (int c = 0; c < index->ColumnCount(); ++c) {
    const std::string& name = index->Column(c).FieldName;
    for (int i = 0; i < cursor_->FieldDefs().Count(); ++i) {
      const TKRVFieldDef& f = cursor_->FieldDefs().GetItem(i);
      if (!platform::SameIdentifier(cursor_->TableFieldDefs().GetItem(f.TableFieldNo()).Name(), name)) continue;
      indexFieldNos_.push_back(i + 1);
      keySize_ += f.MemorySize();
      break;
    }
  }
}

void TKRVDataSet::InternalOpen() {
  CheckCursor(10034);
  // The order matters: field defs before the map, the map before binding, and the buffer size only
  // after binding, once CalcFieldsSize is known.
  SetBookmarkSize(kBookmarkSize);
  InternalInitFieldDefs();
  BuildFieldMap();
  UpdateIndexFieldNos();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  cursor_->SetBufferSize(cursor_->SavedRowSize() + CalcFieldsSize());
  ApplyCursorFilter();
  FreeWorkBuffers();
  // Work buffers are freed, then reallocated and initialised from the cursor.
  for (size_t i = 0; i < workBuffers_.size(); ++i) {
    workBuffers_[i] = cursor_->NewBuffer();
    cursor_->InitRecord(workBuffers_[i], false);
  }
}

void TKRVDataSet::InternalClose() {
  FreeEditBackup();
  FreeWorkBuffers();
  fieldMap_.clear();
}

void TKRVDataSet::FreeEditBackup() noexcept {
  // The pointer is cleared before the block is freed, so a repeated call frees nothing twice.
  void* block = editBackup_;
  editBackup_ = nullptr;
  if (block != nullptr) TKRVMemoryManager::Instance().FreeMemNoThrow(block);
}

void TKRVDataSet::FreeWorkBuffers() noexcept {
  for (uint8_t*& buffer : workBuffers_) {
    void* block = buffer;
    buffer = nullptr;
    if (block != nullptr) TKRVMemoryManager::Instance().FreeMemNoThrow(block);
  }
}

// ---- buffers -----------------------------------------------------------------------------

uint8_t* TKRVDataSet::AllocRecordBuffer() {
  CheckCursor(10035);
  return cursor_->NewBuffer();
}

void TKRVDataSet::FreeRecordBuffer(uint8_t*& buffer) {
  // With no cursor, the buffer goes straight back to the memory manager.
  if (cursor_ != nullptr) {
    cursor_->FreeRecordBuffer(buffer);
  } else {
    TKRVMemoryManager::Instance().FreeAndNil(buffer);
  }
}

void TKRVDataSet::GetBookmarkData(const uint8_t* buffer, void* data) const {
  auto* out = static_cast<uint8_t*>(data);
  // The record ID is copied from just past the row, then a zero byte ends the bookmark.
  std::memcpy(out, buffer + cursor_->RecordSize(), kRecordIDSize);
  out[kRecordIDSize] = 0;
}

void TKRVDataSet::SetBookmarkData(uint8_t* buffer, const void* data) {
  std::memcpy(buffer + cursor_->RecordSize(), data, kRecordIDSize);
}

platform::TBookmarkFlag TKRVDataSet::GetBookmarkFlag(const uint8_t* buffer) const {
  return static_cast<platform::TBookmarkFlag>(buffer[cursor_->FlagOffset()]);
}

void TKRVDataSet::SetBookmarkFlag(uint8_t* buffer, platform::TBookmarkFlag flag) {
  buffer[cursor_->FlagOffset()] = flag;
}

int TKRVDataSet::GetRecordSize() const { return cursor_ != nullptr ? cursor_->RecordSize() : 0; }

int TKRVDataSet::CalcFieldsOffset() const { return cursor_ != nullptr ? cursor_->CalcFieldsOffset() : 0; }

platform::TGetResult TKRVDataSet::GetRecord(uint8_t* buffer, platform::TGetMode mode, bool doCheck) {
  // The cursor fills the given buffer. On success the buffer is stamped with the record ID and the
  // current flag, and calculated fields are cleared and recomputed.
  cursor_->SetRecordBuffer(buffer);
  switch (cursor_->GetRecord(static_cast<TKRVGetRecordMode>(mode))) {
    case grrOK:
      cursor_->SetBufferRecordID(buffer, cursor_->RecordID());
      buffer[cursor_->FlagOffset()] = platform::bfCurrent;
      if (CalcFieldsSize() > 0) {
        ClearCalcFields(buffer);
        GetCalcFields(buffer);
      }
      return platform::grOK;
    case grrBOF: return platform::grBOF;
    case grrEOF: return platform::grEOF;
    default:
      // Any result other than OK, BOF or EOF raises 10026 only when doCheck is set; otherwise it
      // is reported as grError.
      if (doCheck) throw KRVError(10026);
      return platform::grError;
  }
}

void TKRVDataSet::InternalInitRecord(uint8_t* buffer) {
  cursor_->InitRecord(buffer, true);
  buffer[cursor_->FlagOffset()] = platform::bfInserted;
  // The record ID {-1, 0xFFFF} marks a buffer whose row is not yet stored.
  cursor_->SetBufferRecordID(buffer, TKRVRecordID{-1, 0xFFFF});
}

void TKRVDataSet::InternalFirst() { cursor_->First(); }

void TKRVDataSet::InternalLast() { cursor_->Last(); }

void TKRVDataSet::InternalSetToRecord(uint8_t* buffer) {
  // Positions the cursor on the buffer's row and clears BOF/EOF, so the next move is made from
  // that row.
  cursor_->SetRecordID(cursor_->BufferRecordID(buffer));
  cursor_->SetBof(false);
  cursor_->SetEof(false);
}

void TKRVDataSet::InternalGotoBookmark(const void* bookmark) {
  cursor_->SetRecordID(TKRVRecordID::Load(bookmark));
  cursor_->SetBof(false);
  cursor_->SetEof(false);
}

void TKRVDataSet::InternalRefresh() {
  // A filter callback may answer differently now.
  if (Filtered()) cursor_->RefreshFilter();
}

uint8_t* TKRVDataSet::GetStateRecordBuffer(platform::TDataSetState state) const {
  // Only the old-value state has a buffer of its own: the edit backup, which is null outside an
  // edit.
  return state == platform::dsOldValue ? editBackup_ : nullptr;
}

// ---- field data --------------------------------------------------------------------------

bool TKRVDataSet::GetFieldData(TField* field, void* buffer) {
  const uint8_t* record = ActiveRecordBuffer();
  if (record == nullptr || cursor_ == nullptr) return false;
  // Non-data (calculated) fields are read from the calculated-field area after the row.
  if (field->FieldKind() != platform::fkData) return ReadCalcField(record + CalcFieldsOffset(), *field, buffer);
  const TFieldMap& map = MapOf(*field);
  // Fields that are not date-time, and calls that test only for null (null buffer), go straight to
  // the engine.
  if (!map.DateTime || buffer == nullptr)
    return korvel::GetFieldData(map.TableFieldNo, cursor_->TableFieldDefs(), buffer, record);
  uint8_t engine[8];
  if (!korvel::GetFieldData(map.TableFieldNo, cursor_->TableFieldDefs(), engine, record)) return false;
  // The engine days and milliseconds are combined into one double; for example day 2 with 3600000
  // ms gives 2*86400000+3600000 = 176400000.
  StoreF64(buffer, static_cast<double>(LoadI32(engine)) * kMillisecondsPerDay + LoadI32(engine + 4));
  return true;
}

void TKRVDataSet::SetFieldData(TField* field, const void* buffer) {
  if (!platform::IsWriteMode(State())) throw KRVError(10007);
  uint8_t* record = ActiveRecordBuffer();
  if (record == nullptr) throw KRVError(10036);
  const bool data = field->FieldKind() == platform::fkData;
  // While a search key is being set, only data fields that belong to the active index are
  // accepted; any other field raises 20019.
  if (State() == platform::dsSetKey &&
      (!data || std::find(indexFieldNos_.begin(), indexFieldNos_.end(), field->FieldNo()) == indexFieldNos_.end()))
    throw KRVError(20019, field->FieldName());
  field->Validate(buffer);
  if (!data) {
    WriteCalcField(record + CalcFieldsOffset(), *field, buffer);
  } else {
    const TFieldMap& map = MapOf(*field);
    if (map.DateTime && buffer != nullptr) {
      const double value = LoadF64(buffer);
      // floor keeps the time of day non-negative: -1 ms splits into day -1 and 86399999 ms.
      const double days = std::floor(value / kMillisecondsPerDay);
      uint8_t engine[8];
      StoreI32(engine, static_cast<int32_t>(days));
      StoreI32(engine + 4, static_cast<int32_t>(value - days * kMillisecondsPerDay));
      korvel::SetFieldData(map.TableFieldNo, cursor_->TableFieldDefs(), engine, record);
    } else {
      korvel::SetFieldData(map.TableFieldNo, cursor_->TableFieldDefs(), buffer, record);
    }
    // A key buffer remembers that a value was set.
    if (State() == platform::dsSetKey) record[cursor_->RecordSize()] = 1;
  }
  FieldChanged(field);
}

void TKRVDataSet::ReadFieldValue(TField* field, TKRVVariant& value) {
  const uint8_t* record = ActiveRecordBuffer();
  const TFieldMap& map = MapOf(*field);
  const TKRVFieldDef& f = cursor_->TableFieldDefs().GetItem(map.TableFieldNo);
  // A missing row or a null field yields a cleared variant of the field's storage type.
  if (record == nullptr || IsFieldNull(record, map.TableFieldNo)) {
    value.Clear(f.StorageType());
    return;
  }
  if (IsBlobType(f.StorageType())) {
    TKRVBLOBStream stream(*this, field, platform::bmRead);
    // The buffer holds at least one byte even for an empty BLOB; the whole BLOB is read into it.
    KRVBuffer bytes(static_cast<size_t>(std::max<int64_t>(stream.Size(), 1)));
    stream.ReadBuffer(bytes.data(), stream.Size());
    value.SetData(bytes.data(), static_cast<int32_t>(stream.Size()), f.StorageType(), true);
    return;
  }
  // Fixed-size values are copied from the row at the field's memory offset.
  value.SetData(record + f.MemoryOffset(), f.MemorySize(), f.StorageType(), true);
}

void TKRVDataSet::WriteFieldValue(TField* field, TKRVVariant& value) {
  if (!platform::IsWriteMode(State())) throw KRVError(10007);
  const TFieldMap& map = MapOf(*field);
  const TKRVFieldDef& f = cursor_->TableFieldDefs().GetItem(map.TableFieldNo);
  if (IsBlobType(f.StorageType())) {
    // Opening the stream for writing truncates the BLOB, so a null value leaves it empty.
    TKRVBLOBStream stream(*this, field, platform::bmWrite);
    if (value.IsNull()) return;
    if (IsBlobType(value.DataType())) {
      value.ConvertTo(f.StorageType());
      stream.WriteBuffer(value.Data(), value.DataSize());
      return;
    }
    // Any other value is stored as its text (UTF-16 in a wide memo), without the terminator.
    const bool wide = f.StorageType() == stWideMemo;
    value.ConvertTo(wide ? stWideString : stString);
    const int32_t terminator = wide ? 2 : 1;
    // The trailing terminator, 2 bytes for wide text and 1 otherwise, is dropped; max keeps the
    // length from going below zero.
    stream.WriteBuffer(value.Data(), std::max(0, value.DataSize() - terminator));
    return;
  }
  uint8_t* record = ActiveRecordBuffer();
  StoreFieldValue(f, map.TableFieldNo, value, record);
  FieldChanged(field);
}

// ---- changes -----------------------------------------------------------------------------

void TKRVDataSet::InternalEdit() {
  FreeEditBackup();
  // The whole active buffer is backed up before the cursor edits the row; if Edit fails, the
  // backup is freed before the error is raised.
  editBackup_ = cursor_->NewBuffer();
  std::memcpy(editBackup_, ActiveBuffer(), static_cast<size_t>(cursor_->BufferSize()));
  cursor_->SetRecordBuffer(ActiveBuffer());
  const int code = cursor_->Edit();
  if (code != 0) {
    FreeEditBackup();
    RaiseEngineError(code, cursor_->ResultText());
  }
}

void TKRVDataSet::InternalInsert() {
  // A read-only dataset skips the engine's insert preparation.
  if (!readOnly_) cursor_->PrepareInsert();
}

void TKRVDataSet::InternalCancel() {
  // The state is read before anything else, and Cancel is told whether an insert is being undone.
  const bool inserting = State() == platform::dsInsert;
  FreeEditBackup();
  cursor_->SetRecordBuffer(ActiveBuffer());
  CheckEngineResult(cursor_->Cancel(inserting), cursor_->ResultText());
}

void TKRVDataSet::InternalPost() {
  // The base class step runs first; then only insert or edit may post, and a read-only dataset
  // raises 10032.
  platform::TDataSet::InternalPost();
  const bool inserting = State() == platform::dsInsert;
  if (!inserting && State() != platform::dsEdit) throw KRVError(10030);
  if (readOnly_) throw KRVError(10032);
  cursor_->SetRecordBuffer(ActiveBuffer());
  // Only an edit hands the backup over as the old row. The old-buffer pointer is cleared on both
  // the throwing and the normal path, so the cursor never keeps it.
  cursor_->SetOldBuffer(inserting ? nullptr : editBackup_);
  int code = 0;
  try {
    code = cursor_->Post(inserting);
  } catch (...) {
    cursor_->SetOldBuffer(nullptr);
    throw;
  }
  cursor_->SetOldBuffer(nullptr);
  CheckEngineResult(code, cursor_->ResultText());
  // After an edit the backup is freed only once the result check has passed.
  if (!inserting) FreeEditBackup();
}

void TKRVDataSet::InternalAddRecord(uint8_t* buffer, bool) {
  if (!Active()) throw KRVError(10075);
  if (State() != platform::dsInsert) throw KRVError(10076);
  if (readOnly_) throw KRVError(10077);
  cursor_->SetRecordBuffer(buffer);
  const int code = cursor_->Post(true);
  // The engine's adding error is reported with the platform error text; any other code goes
  // through CheckEngineResult.
  if (code == krvErrorAdding) platform::DatabaseError(texts::kErrorAddingRecord, this);
  CheckEngineResult(code, cursor_->ResultText());
}

void TKRVDataSet::InternalDelete() {
  if (!Active()) throw KRVError(10068);
  if (readOnly_) throw KRVError(10069);
  cursor_->SetRecordBuffer(ActiveBuffer());
  // The cursor deletes the row held in the active buffer.
  CheckEngineResult(cursor_->Delete(), cursor_->ResultText());
}

bool TKRVDataSet::GetCanModify() const { return platform::TDataSet::GetCanModify() && !readOnly_; }

// ---- record numbers and bookmarks --------------------------------------------------------

int64_t TKRVDataSet::RecNoOf(const TKRVRecordID& id) const {
  // Moves the cursor to the row only long enough to ask for its number, and restores the position
  // on both paths.
  const TKRVCursorPosition position = cursor_->SavePosition();
  cursor_->SetRecordID(id);
  cursor_->SetBof(false);
  cursor_->SetEof(false);
  int64_t recNo = -1;
  try {
    recNo = cursor_->GetRecNo();
  } catch (...) {
    cursor_->RestorePosition(position);
    throw;
  }
  cursor_->RestorePosition(position);
  return recNo;
}

int TKRVDataSet::GetRecNo() const {
  // An inserted row, or a dataset without a cursor, has no record number (-1).
  if (State() == platform::dsInsert || cursor_ == nullptr) return -1;
  const uint8_t* record = ActiveRecordBuffer();
  if (record == nullptr) return -1;
  return static_cast<int>(RecNoOf(cursor_->BufferRecordID(record)));
}

void TKRVDataSet::SetRecNoValue(int recNo) {
  CheckBrowseMode();
  // An empty dataset ignores the request, and no scroll events fire.
  if (RecordCount() <= 0) return;
  DoBeforeScroll();
  cursor_->SetRecNo(recNo);
  Resync(platform::rmExact | platform::rmCenter);
  DoAfterScroll();
}

int TKRVDataSet::GetRecordCount() const {
  if (cursor_ == nullptr || !cursor_->IsOpen()) return 0;
  return static_cast<int>(cursor_->GetRecordCount());
}

bool TKRVDataSet::BookmarkValid(const platform::TBookmark& bookmark) {
  // A bookmark is valid only when it holds a full record ID and that row can still be read into a
  // spare buffer.
  if (!IsCursorOpen() || bookmark.size() < static_cast<size_t>(kRecordIDSize)) return false;
  KRVBuffer spare(static_cast<size_t>(std::max(cursor_->RecordSize(), 1)));
  return cursor_->Table()->ReadRecord(cursor_->SessionID(), TKRVRecordID::Load(bookmark.data()), spare.data());
}

int TKRVDataSet::CompareBookmarks(const platform::TBookmark& a, const platform::TBookmark& b) {
  // Empty bookmarks, or a closed cursor, use the base comparison; otherwise the two rows are
  // ordered by record number.
  if (a.empty() || b.empty() || !IsCursorOpen()) return platform::TDataSet::CompareBookmarks(a, b);
  const int64_t first = RecNoOf(TKRVRecordID::Load(a.data()));
  const int64_t second = RecNoOf(TKRVRecordID::Load(b.data()));
  return first == second ? 0 : (first < second ? -1 : 1);
}

// ---- BLOBs -------------------------------------------------------------------------------

std::unique_ptr<TKRVStream> TKRVDataSet::CreateBlobStream(TField* field, platform::TBlobStreamMode mode) {
  // The caller owns the stream; the engine stream is closed when it is destroyed.
  auto stream = std::make_unique<TKRVBLOBStream>(*this, field, mode);
  return stream;
}

void TKRVDataSet::CloseBlob(TField* field) {
  if (cursor_ != nullptr) cursor_->CloseBlob(field->FieldNo() - 1);
}

TKRVBLOBStream::TKRVBLOBStream(TKRVDataSet& dataSet, TField* field, platform::TBlobStreamMode mode)
    : dataSet_(dataSet), field_(field) {
  // Every mode other than read counts as writing, and writing needs a writable dataset in edit or
  // insert state.
  const bool writing = mode != platform::bmRead;
  if (writing && dataSet.ReadOnly()) throw KRVError(10106);
  const platform::TDataSetState state = dataSet.State();
  if (writing && state != platform::dsEdit && state != platform::dsInsert) throw KRVError(10111);
  dataSet.CheckCursor(10107);
  uint8_t* row = dataSet.ActiveRecordBuffer();
  // No row (an empty dataset): the stream is empty.
  if (row == nullptr) return;
  // Maps the platform modes onto the engine's modes, and the dataset state onto the engine's edit
  // state; any state other than insert or edit counts as browse.
  const TKRVBlobMode engineMode = mode == platform::bmRead ? bmRead : mode == platform::bmWrite ? bmWrite : bmReadWrite;
  const TKRVDatasetEditState editState = state == platform::dsInsert ? TKRVDatasetEditState::Insert
                                         : state == platform::dsEdit ? TKRVDatasetEditState::Edit
                                                                     : TKRVDatasetEditState::Browse;
  TKRVLocalCursor& cursor = *dataSet.cursor_;
  cursor.SetRecordBuffer(row);
  stream_ = static_cast<TKRVLocalBLOBStream*>(cursor.OpenBlob(field->FieldNo() - 1, editState, engineMode));
  if (stream_ == nullptr && state == platform::dsBrowse) {
    // The row vanished: the dataset reads its rows again, once.
    dataSet.Refresh();
    cursor.SetRecordBuffer(dataSet.ActiveRecordBuffer());
    if (dataSet.ActiveRecordBuffer() != nullptr)
      stream_ = static_cast<TKRVLocalBLOBStream*>(cursor.OpenBlob(field->FieldNo() - 1, editState, engineMode));
  }
  // Write mode truncates the BLOB and marks it modified, so the field is notified even when
  // nothing is written.
  if (stream_ != nullptr && mode == platform::bmWrite) {
    stream_->SetSize(0);
    modified_ = true;
  }
}

TKRVBLOBStream::~TKRVBLOBStream() {
  // With no engine stream there is nothing to close or notify.
  if (stream_ == nullptr) return;
  // The engine stream is closed before the field is notified. Exceptions go to the application
  // handler so that nothing escapes the destructor.
  try {
    if (dataSet_.cursor_ != nullptr) dataSet_.cursor_->CloseBlobStream(*stream_);
    if (modified_) dataSet_.FieldChanged(field_);
  } catch (...) {
    platform::ApplicationHandleException();
  }
}

// Without an engine stream, reads, seeks and size report zero, while writing and resizing raise
// 10111.
int64_t TKRVBLOBStream::Read(void* buffer, int64_t count) { return stream_ != nullptr ? stream_->Read(buffer, count) : 0; }

int64_t TKRVBLOBStream::Write(const void* buffer, int64_t count) {
  if (stream_ == nullptr) throw KRVError(10111);
  const int64_t written = stream_->Write(buffer, count);
  if (written > 0) modified_ = true;
  return written;
}

int64_t TKRVBLOBStream::Seek(int64_t offset, TKRVSeekOrigin origin) {
  return stream_ != nullptr ? stream_->Seek(offset, origin) : 0;
}

int64_t TKRVBLOBStream::Size() { return stream_ != nullptr ? stream_->Size() : 0; }

void TKRVBLOBStream::SetSize(int64_t newSize) {
  if (stream_ == nullptr) throw KRVError(10111);
  stream_->SetSize(newSize);
  modified_ = true;
}

// ---- filters -----------------------------------------------------------------------------

bool TKRVDataSet::FilterCallback(const uint8_t* record) {
  const platform::TFilterRecordEvent& handler = OnFilterRecord();
  // With no handler, every record is accepted.
  if (!handler) return true;
  // The record is shown to the handler as the dsFilter buffer. If the handler throws, the
  // exception is handled and the current value of accept, true unless the handler changed it, is
  // returned.
  TTempState filtering(*this, platform::dsFilter, const_cast<uint8_t*>(record));
  bool accept = true;
  try {
    handler(this, accept);
  } catch (...) {
    InternalHandleException();
  }
  return accept;
}

void TKRVDataSet::ApplyCursorFilter() {
  if (cursor_ == nullptr || !cursor_->IsOpen()) return;
  // With filtering off, both the expression and the callback are removed.
  if (!Filtered()) {
    cursor_->ClearFilter();
    cursor_->SetFilterCallback(nullptr);
    return;
  }
  if (Filter().empty()) {
    cursor_->ClearFilter();
  } else {
    const platform::TFilterOptions options = FilterOptions();
    // foCaseInsensitive selects case-insensitive matching; partial comparison stays on unless
    // foNoPartialCompare is set.
    cursor_->SetFilter(Filter(), (options & platform::foCaseInsensitive) != 0,
                       (options & platform::foNoPartialCompare) == 0);
  }
  if (OnFilterRecord()) {
    // The callback captures this, so it is valid only while the dataset and its cursor live.
    cursor_->SetFilterCallback([this](const uint8_t* record) { return FilterCallback(record); });
  } else {
    cursor_->SetFilterCallback(nullptr);
  }
}

template <class Change>
void TKRVDataSet::ChangeFilter(Change change) {
  // Snapshots all four filter properties before the change, so that a failure to apply the new
  // filter restores and reapplies the old one before rethrowing.
  if (Active()) CheckBrowseMode();
  const std::string text = Filter();
  const bool filtered = Filtered();
  const platform::TFilterOptions options = FilterOptions();
  const platform::TFilterRecordEvent handler = OnFilterRecord();
  change();
  // An inactive dataset only stores the new value; an active one applies it and moves to the first
  // record.
  if (!Active()) return;
  try {
    ApplyCursorFilter();
  } catch (...) {
    platform::TDataSet::SetFilterText(text);
    platform::TDataSet::SetFilteredValue(filtered);
    platform::TDataSet::SetFilterOptionsValue(options);
    platform::TDataSet::SetOnFilterRecordValue(handler);
    ApplyCursorFilter();
    CursorPosChanged();
    throw;
  }
  First();
}

void TKRVDataSet::SetFilterText(std::string text) {
  ChangeFilter([&] { platform::TDataSet::SetFilterText(std::move(text)); });
}

void TKRVDataSet::SetFilteredValue(bool filtered) {
  ChangeFilter([&] { platform::TDataSet::SetFilteredValue(filtered); });
}

void TKRVDataSet::SetFilterOptionsValue(platform::TFilterOptions options) {
  ChangeFilter([&] { platform::TDataSet::SetFilterOptionsValue(options); });
}

void TKRVDataSet::SetOnFilterRecordValue(platform::TFilterRecordEvent handler) {
  ChangeFilter([&] { platform::TDataSet::SetOnFilterRecordValue(std::move(handler)); });
}

void TKRVDataSet::SetCursorFilter(std::unique_ptr<ISearchExpression> expression) {
  CheckCursor(10034);
  cursor_->SetFilterExpression(std::move(expression));
  CursorPosChanged();
}

// ---- searches ----------------------------------------------------------------------------

std::vector<TKRVVariant> TKRVDataSet::EngineValues(std::string_view keyFields,
                                                   const std::vector<platform::Variant>& keyValues,
                                                   std::vector<std::string>& names) const {
  std::vector<TKRVVariant> values;
  // Names follow the field list order; fields with no matching entry in keyValues get default
  // variants.
  for (TField* field : GetFieldList(keyFields)) {
    names.push_back(field->FieldName());
    const size_t k = values.size();
    TKRVVariant value;
    if (k < keyValues.size()) value.SetAsVariant(keyValues[k]);
    values.push_back(std::move(value));
  }
  return values;
}

bool TKRVDataSet::LocateInto(uint8_t* buffer, std::string_view keyFields,
                             const std::vector<platform::Variant>& keyValues, platform::TLocateOptions options) {
  std::vector<std::string> names;
  const std::vector<TKRVVariant> values = EngineValues(keyFields, keyValues, names);
  // The search runs with buffer shown as the dsFilter record; on success buffer is stamped as a
  // current record with the located row's ID.
  TTempState filtering(*this, platform::dsFilter, buffer);
  cursor_->SetRecordBuffer(buffer);
  const bool found = cursor_->Locate(names, values, (options & platform::loCaseInsensitive) != 0,
                                     (options & platform::loPartialKey) != 0);
  if (found) {
    cursor_->SetBufferRecordID(buffer, cursor_->RecordID());
    buffer[cursor_->FlagOffset()] = platform::bfCurrent;
  }
  return found;
}

bool TKRVDataSet::Locate(std::string_view keyFields, const std::vector<platform::Variant>& keyValues,
                         platform::TLocateOptions options) {
  if (!Active()) throw KRVError(10271);
  CheckBrowseMode();
  // If the search throws, the old position is restored. On a match the dataset resyncs around the
  // row the cursor found.
  const TKRVCursorPosition position = cursor_->SavePosition();
  bool found = false;
  try {
    found = LocateInto(TempBuffer(), keyFields, keyValues, options);
  } catch (...) {
    cursor_->RestorePosition(position);
    CursorPosChanged();
    throw;
  }
  CursorPosChanged();
  if (!found) return false;
  DoBeforeScroll();
  Resync(platform::rmExact | platform::rmCenter);
  DoAfterScroll();
  return true;
}

platform::Variant TKRVDataSet::Lookup(std::string_view keyFields, const std::vector<platform::Variant>& keyValues,
                                      std::string_view resultFields) {
  // An inactive dataset returns an empty variant. The cursor position is restored on every path.
  if (!Active()) return platform::Variant();
  CheckBrowseMode();
  const TKRVCursorPosition position = cursor_->SavePosition();
  platform::Variant result;
  try {
    if (LocateInto(TempBuffer(), keyFields, keyValues, 0)) {
      if (CalcFieldsSize() > 0) GetCalcFields(TempBuffer());
      TTempState reading(*this, platform::dsFilter, TempBuffer());
      // Only the first result field is returned.
      result = GetFieldList(resultFields).at(0)->AsVariant();
    }
  } catch (...) {
    cursor_->RestorePosition(position);
    CursorPosChanged();
    throw;
  }
  cursor_->RestorePosition(position);
  CursorPosChanged();
  return result;
}

bool TKRVDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  const bool wasFiltered = Filtered();
  // When filtering is off, it is turned on just for the search, so that only records matching the
  // filter text or callback are found.
  if (!wasFiltered) platform::TDataSet::SetFilteredValue(true);
  bool found = false;
  try {
    if (!wasFiltered) ApplyCursorFilter();
    if (restart) {
      // restart begins from the first or last row; otherwise the search starts from the current
      // record.
      goForward ? cursor_->First() : cursor_->Last();
    } else {
      UpdateCursorPos();
    }
    cursor_->SetRecordBuffer(TempBuffer());
    found = cursor_->GetRecord(goForward ? grmNext : grmPrior) == grrOK;
  } catch (...) {
    if (!wasFiltered) {
      platform::TDataSet::SetFilteredValue(false);
      ApplyCursorFilter();
    }
    CursorPosChanged();
    throw;
  }
  // Filtering is turned back off while the cursor keeps the position the search reached.
  if (!wasFiltered) {
    const TKRVCursorPosition position = cursor_->SavePosition();
    platform::TDataSet::SetFilteredValue(false);
    ApplyCursorFilter();
    cursor_->RestorePosition(position);
  }
  CursorPosChanged();
  // DoBeforeScroll has already fired, but DoAfterScroll fires only when a record is found.
  if (!found) return false;
  Resync(platform::rmExact | platform::rmCenter);
  DoAfterScroll();
  return true;
}

}  // namespace korvel
