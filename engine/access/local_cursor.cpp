/*
 * Implements a cursor over one table of a session's database, along with the BLOB stream wrapper
 * it hands out. Table definition calls (create, delete, empty, rename) run under the database's
 * recursive lock and leave the cursor closed on failure. OpenTable attaches the cursor to the
 * table's shared data, copies its field, index and constraint definitions and allocates the row
 * buffer; CloseTable releases all of these. Reads, searches, filters and ranges are passed to the
 * table object. Edit, Post, Delete and Cancel add table and row locks on a multi-user disk
 * database and report their outcome as a result code, keeping any message and native error in
 * resultText_ and resultNativeError_. Open BLOB streams are owned by blobs_: CloseBlobStream
 * writes them into their row, and FreeBlobStreams drops them.
 */
#include "engine/access/local_cursor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "engine/access/filter_compiler.h"
#include "engine/access/local_session.h"
#include "engine/access/locate_expression.h"
#include "engine/common/engine_error.h"
#include "engine/common/exception.h"
#include "engine/common/message_catalogue.h"
#include "engine/common/little_endian.h"
#include "engine/core/constraint_manager.h"
#include "engine/core/database_data.h"
#include "engine/core/record_layout.h"
#include "engine/core/table_data.h"
#include "platform/text/case_mapping.h"

namespace korvel {

namespace {

// Lock tries and pause parameters of the multi-user row changes.
constexpr int kEditTableTries = 900;
constexpr int kRowTries = 15;
constexpr int kRowPause = 100;
// Post makes up to 2250 tries with a 40 ms pause, about 90 seconds of pauses, and gives up the
// database lock while it sleeps (see LockForChange).
constexpr int kPostTries = 2250;
constexpr int kPostPause = 40;
// Delete takes the table lock with 900 tries and 100 ms pauses, but keeps the database lock for
// the whole wait.
constexpr int kDeleteTries = 900;
constexpr int kDeletePause = 100;

// Errors of a post's autoincrement values and constraint check: they refuse the row
// (outcome -8 with the message) instead of failing the operation.
bool IsCheckFailure(int code) noexcept {
  // Only the native codes listed return true; PostUnlocked rethrows any other error of PostInsert
  // or PostUpdate.
  switch (code) {
    case 20160:  // an autoincrement sequence that cannot go on
    case 30024:  // a constraint's field no longer exists
    case 30026:  // NOT NULL
    case 30029:  // CHECK below the minimum
    case 30030:  // CHECK above the maximum
    case 30036:  // an unknown constraint
    case 30319:  // PRIMARY KEY held by another record
    case 30320:  // UNIQUE held by another record
    case 30330:  // PRIMARY KEY without a value
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- TKRVLocalBLOBStream -----------------------------------------------------------------

TKRVLocalBLOBStream::TKRVLocalBLOBStream(std::unique_ptr<TKRVFieldBlobStream> stream, int fieldNo, uint8_t* row,
                                         TKRVBlobMode mode)
    : stream_(std::move(stream)), fieldNo_(fieldNo), row_(row), mode_(mode) {}

TKRVLocalBLOBStream::~TKRVLocalBLOBStream() = default;

// A stream opened with bmRead refuses writes with an exception; in other modes the bytes go to the
// field stream, and the count it reports is returned unchanged.
int64_t TKRVLocalBLOBStream::Write(const void* buffer, int64_t count) {
  if (mode_ == bmRead) throw EKRVException(10115, msg::kCannotWriteReadOnlyStream);
  return stream_->Write(buffer, count);
}

// Resizing is refused in read mode in the same way, with a different error code.
void TKRVLocalBLOBStream::SetSize(int64_t newSize) {
  if (mode_ == bmRead) throw KRVError(10116);
  stream_->SetSize(newSize);
}

// ---- access scope ------------------------------------------------------------------------

// Holds the database lock (BeginAccess / EndAccess) for a scope.
class TKRVLocalCursor::TAccessScope {
 public:
  // The constructor takes the lock and the destructor releases it, so every return or exception in
  // between leaves the database unlocked; copying is deleted so the unlock cannot run twice.
  explicit TAccessScope(TKRVLocalCursor& cursor) : cursor_(cursor) { cursor_.BeginAccess(); }
  ~TAccessScope() { cursor_.EndAccess(); }
  TAccessScope(const TAccessScope&) = delete;
  TAccessScope& operator=(const TAccessScope&) = delete;

 private:
  TKRVLocalCursor& cursor_;
};

// ---- life --------------------------------------------------------------------------------

TKRVLocalCursor::TKRVLocalCursor(TKRVLocalSession& session) : session_(session) { SetSession(&session); }

// Closing detaches the cursor from the table and may delete a temporary table whose last cursor
// this was.
TKRVLocalCursor::~TKRVLocalCursor() {
  try {
    CloseTable();
  } catch (...) {
    // Nothing can be reported from a destructor.
  }
}

// The options decide which table OpenTable finds and how, so they are only accepted while the
// cursor is closed. They are kept whole in options_, and the table name, read-only, in-memory and
// exclusive flags are also passed to the base cursor.
void TKRVLocalCursor::SetOptions(const TKRVLocalCursorOptions& options) {
  if (IsOpen()) throw std::logic_error("the options of an open cursor cannot change");
  options_ = options;
  SetTableName(options.TableName);
  SetReadOnly(options.ReadOnly);
  SetKeepInMemory(options.KeepTemporaryInMemory);
  SetExclusive(options.Exclusive);
}

void TKRVLocalCursor::ThrowNotOpen(int code) const { throw KRVError(code); }

// The cursor counts as open exactly when table_ is set; the code argument identifies the caller's
// error.
void TKRVLocalCursor::CheckOpen(int code) const {
  if (table_ == nullptr) ThrowNotOpen(code);
}

IKRVDiskDatabase* TKRVLocalCursor::Disk() const noexcept { return session_.DiskDatabase(); }

// Locks are taken only when the session has a disk database and is multi-user; otherwise every
// lock step is skipped.
bool TKRVLocalCursor::MultiUserDisk() const noexcept { return Disk() != nullptr && session_.MultiUser(); }

bool TKRVLocalCursor::IsTemporaryTable() const noexcept { return table_ != nullptr && table_->IsTemporary(); }

TKRVDatabaseData& TKRVLocalCursor::SessionDatabase(int code) const {
  TKRVDatabaseData* database = session_.Database();
  if (database == nullptr) throw KRVError(code);
  return *database;
}

// A null result only means no table data is registered for this cursor; callers then ask
// TableExists and GetTableData.
TKRVTableData* TKRVLocalCursor::FindTable() const {
  return SessionDatabase(10113).FindTableData(const_cast<TKRVLocalCursor&>(*this));
}

// An active batch counts as a transaction, so code that tests InTransaction treats batched changes
// as pending until EndBatch commits them.
bool TKRVLocalCursor::InTransaction() const { return session_.InTransaction() || inBatch_; }

// Puts the cursor before the first row with no current record, the state each filter, range and
// table change leaves it in.
void TKRVLocalCursor::ResetPosition() noexcept {
  SetBof(true);
  SetEof(false);
  SetRecordID(TKRVRecordID{});
}

// ---- table definition --------------------------------------------------------------------

void TKRVLocalCursor::CreateTable() {
  // Any table of the same name is deleted first. The cursor is closed on every path, success
  // included, so a caller must call OpenTable afterwards.
  TKRVDatabaseData& database = SessionDatabase(20151);
  platform::RecursiveLockGuard guard(database.Lock());
  try {
    CloseTable();
    if (FindTable() != nullptr) DeleteTable();
    TKRVTableData* table = database.GetTableData(*this);
    if (table == nullptr) throw KRVError(20151);
    try {
      table->CreateTable(*this, TableFieldDefs(), IndexDefs(), ConstraintDefs());
    } catch (...) {
      // The half-created table object is deleted, with true as the second argument unlike the
      // ordinary delete, before the error goes on.
      table->DeleteTable(SessionID(), true);
      throw;
    }
  } catch (...) {
    CloseTable();
    throw;
  }
  CloseTable();
}

void TKRVLocalCursor::DeleteTable() {
  TKRVDatabaseData& database = SessionDatabase(20151);
  platform::RecursiveLockGuard guard(database.Lock());
  try {
    CloseTable();
    TKRVTableData* table = FindTable();
    if (table == nullptr) {
      // A table that exists in the database but has no registered data is loaded through
      // GetTableData so it can be deleted; a name found neither way raises 20132.
      if (!database.TableExists(TableName())) throw KRVError(20132, TableName());
      table = database.GetTableData(*this);
      if (table == nullptr) throw KRVError(20132, TableName());
    }
    // A memory or temporary table object frees itself.
    table->DeleteTable(SessionID(), false);
  } catch (...) {
    CloseTable();
    throw;
  }
}

void TKRVLocalCursor::EmptyTable() {
  TKRVDatabaseData& database = SessionDatabase(20151);
  platform::RecursiveLockGuard guard(database.Lock());
  try {
    // Unlike the other definition calls, this one keeps the cursor open on success. When the
    // cursor is open its own table is used, so its position is reset and its filter bitmap marked
    // stale afterwards.
    TKRVTableData* table = table_ != nullptr ? table_ : FindTable();
    if (table == nullptr && database.TableExists(TableName())) table = database.GetTableData(*this);
    if (table == nullptr) throw KRVError(20133, TableName());
    table->EmptyTable(*this);
    ResetPosition();
    FilterBitmap().MarkStale();
  } catch (...) {
    CloseTable();
    throw;
  }
}

void TKRVLocalCursor::RenameTable(std::string_view newName) {
  TKRVDatabaseData& database = SessionDatabase(20151);
  platform::RecursiveLockGuard guard(database.Lock());
  try {
    CloseTable();
    TKRVTableData* table = FindTable();
    if (table == nullptr && database.TableExists(TableName())) table = database.GetTableData(*this);
    if (table == nullptr) throw KRVError(20134, TableName());
    // An identical name is refused. A name that differs only in letter case skips the existence
    // test below, which would otherwise find the table itself.
    if (newName == table->TableName()) throw KRVError(30452, TableName());
    // A change of letter case alone renames the same table.
    if (!platform::SameIdentifier(newName, table->TableName()) && database.TableExists(newName))
      throw KRVError(30451, newName);
    table->RenameTable(newName);
    // Both the base cursor's name and options_ are updated, so a later OpenTable finds the renamed
    // table.
    SetTableName(newName);
    options_.TableName = std::string(newName);
  } catch (...) {
    CloseTable();
    throw;
  }
}

void TKRVLocalCursor::InitFieldDefs() {
  CheckOpen(10113);
  TAccessScope access(*this);
  RefreshDefinitions();
}

// Requires table_ to be set. Each table field is numbered by its position. The visible fields are
// replaced by a copy of the table fields unless a projection is active and non-empty, so a
// projection keeps its own field list across refreshes.
void TKRVLocalCursor::RefreshDefinitions() {
  TKRVFieldDefs& tableFields = TableFieldDefs();
  tableFields.Assign(table_->FieldDefs());
  tableFields.ComputeOffsets();
  for (int i = 0; i < tableFields.Count(); ++i) tableFields.GetItem(i).SetTableFieldNo(i);
  if (!projected_ || FieldDefs().Count() == 0) {
    FieldDefs().Assign(tableFields);
    for (int i = 0; i < FieldDefs().Count(); ++i) FieldDefs().GetItem(i).SetTableFieldNo(i);
  }
  // The record buffer size only grows: it is raised to SavedRowSize but never lowered when fields
  // go away.
  recordSize_ = tableFields.MemoryRecordSize();
  if (RecordBufferSize() < SavedRowSize()) SetRecordBufferSize(SavedRowSize());
  TKRVBaseConstraintManager::CopyDefinitions(table_->ConstraintManager().ConstraintDefs(), ConstraintDefs(), 30036);
  IndexDefs().Assign(table_->IndexManager().IndexDefs());
}

// ---- open and close ----------------------------------------------------------------------

void TKRVLocalCursor::OpenTable() {
  // Opening an open cursor does nothing.
  if (table_ != nullptr) return;
  TKRVDatabaseData& database = SessionDatabase(10113);
  platform::RecursiveLockGuard guard(database.Lock());
  TKRVTableData* table = FindTable();
  if (table == nullptr) {
    // Without a disk database the table lives in memory. A missing table is then created from the
    // cursor's own definitions, but only if CreateIfMissing is set; with a disk database,
    // GetTableData alone must supply the table.
    const bool builtIn = Disk() == nullptr;
    if (builtIn && !options_.CreateIfMissing) throw KRVError(10028, TableName());
    table = database.GetTableData(*this);
    if (table == nullptr) throw KRVError(10028, TableName());
    if (builtIn) {
      try {
        table->CreateTable(*this, TableFieldDefs(), IndexDefs(), ConstraintDefs());
      } catch (...) {
        table->DeleteTable(SessionID(), true);
        throw;
      }
    }
  }
  // The cursor is attached before table_ is set, so a failure below goes through CloseTable, which
  // detaches it and resets the partly built state.
  table->AttachCursor(*this);
  table_ = table;
  database_ = &database;
  try {
    RefreshDefinitions();
    // The buffer is at least one byte long even for a row size of zero; the record buffer points
    // into it until CloseTable resets it.
    ownBuffer_ = KRVBuffer(static_cast<size_t>(std::max(SavedRowSize(), 1)));
    InitRecordBuffer(ownBuffer_.data());
  } catch (...) {
    CloseTable();
    throw;
  }
  SetRecordBuffer(ownBuffer_.data());
  // Setting the current index name again resolves it against the freshly loaded index definitions.
  SetIndexName(IndexName());
  ResetPosition();
  ClearFilterState();
}

void TKRVLocalCursor::CloseTable() {
  if (table_ == nullptr) return;
  TKRVTableData* table = table_;
  // The guard is built from database_ before that field is cleared below, so the lock stays held
  // until the function returns.
  platform::RecursiveLockGuard guard(database_->Lock());
  // Every open BLOB stream is dropped without being passed to WriteBlob.
  FreeBlobStreams(false, -1);
  table->DetachCursor(*this);
  table_ = nullptr;
  database_ = nullptr;
  ClearFilterState();
  Range() = TKRVCursorRange{};
  SetRecordBuffer(nullptr);
  SetOldBuffer(nullptr);
  ownBuffer_.Reset();
  // A temporary table lives while a cursor uses it; tables of the in-memory database live
  // until they are deleted.
  if (table->IsTemporary() && table->Cursors().empty()) table->DeleteTable(SessionID(), false);
}

// Drops both the compiled filter and the callback and deactivates the bitmap; it is noexcept so
// CloseTable can run it after detaching.
void TKRVLocalCursor::ClearFilterState() noexcept {
  filterExpression_.reset();
  filterCallback_ = nullptr;
  FilterBitmap().SetActive(false);
  FilterBitmap().MarkStale();
}

void TKRVLocalCursor::BeginAccess() { SessionDatabase(10114).LockDatabase(); }

void TKRVLocalCursor::EndAccess() { SessionDatabase(10114).UnlockDatabase(); }

bool TKRVLocalCursor::LockTable(int lockKind, int tries, int pause, bool upgrade) {
  CheckOpen(10119);
  // Without a disk database there is nothing to lock, and the lock counts as taken.
  if (Disk() == nullptr) return true;
  return Disk()->LockTable(*table_, session_, lockKind, tries, pause, upgrade);
}

bool TKRVLocalCursor::UnlockTable(int lockKind, bool) {
  CheckOpen(10119);
  if (Disk() == nullptr) return true;
  return Disk()->UnlockTable(*table_, session_, lockKind);
}

// ---- fields and indexes ------------------------------------------------------------------

void TKRVLocalCursor::RenameField(std::string_view oldName, std::string_view newName) {
  CheckOpen(10120);
  TAccessScope access(*this);
  // The old name is looked up among the visible fields and mapped to the table field's own name,
  // which the table needs and which a projection's visible name may not match.
  const TKRVFieldDef* visible = FieldDefs().FindByName(oldName);
  if (visible == nullptr) throw KRVError(30345, oldName);
  const std::string tableName = TableFieldDefs().GetItem(visible->TableFieldNo()).Name();
  table_->RenameField(tableName, newName);
  // With a projection the visible field list is renamed too, because RefreshDefinitions leaves a
  // non-empty projection untouched.
  if (projected_) {
    TKRVCursor::RenameField(oldName, newName);
    projected_ = true;
  }
  RefreshDefinitions();
}

TKRVIndexDefs& TKRVLocalCursor::GetIndexDefs() {
  // A closed cursor returns its cached definitions without reloading them.
  if (table_ != nullptr) {
    TAccessScope access(*this);
    IndexDefs().Assign(table_->IndexManager().IndexDefs());
  }
  return IndexDefs();
}

void TKRVLocalCursor::AddIndex(const TKRVIndexDef& indexDef) {
  CheckOpen(10121);
  TAccessScope access(*this);
  // The definitions are reloaded first, so the duplicate-name test sees the table's current
  // indexes.
  GetIndexDefs();
  if (IndexDefs().FindByName(indexDef.Name()) != nullptr) throw KRVError(20022, indexDef.Name());
  table_->AddIndex(indexDef, *this);
  RefreshDefinitions();
}

void TKRVLocalCursor::DeleteIndex(std::string_view indexName) {
  CheckOpen(10121);
  TAccessScope access(*this);
  GetIndexDefs();
  const TKRVIndexDef* def = IndexDefs().FindByName(indexName);
  if (def == nullptr) throw KRVError(20021, indexName);
  // Whether the deleted index is the current one is decided before deletion, while def still
  // points into definitions that RefreshDefinitions replaces; the cursor then falls back to the
  // empty index name.
  const bool current = def->ObjectID() == IndexID();
  table_->DeleteIndex(def->ObjectID(), *this);
  RefreshDefinitions();
  if (current) SwitchToIndex("");
}

void TKRVLocalCursor::DeleteAllIndexes() {
  CheckOpen(10121);
  TAccessScope access(*this);
  GetIndexDefs();
  // Deletes the last index and reloads the list after each deletion, until the list is empty.
  while (IndexDefs().Count() > 0) {
    table_->DeleteIndex(IndexDefs().GetItem(IndexDefs().Count() - 1).ObjectID(), *this);
    GetIndexDefs();
  }
  RefreshDefinitions();
  SwitchToIndex("");
}

std::string TKRVLocalCursor::CreateTemporaryIndex(std::span<const std::string> fieldNames,
                                                  std::span<const std::string> directions,
                                                  std::span<const std::string> caseOptions) {
  CheckOpen(10121);
  // Visible names are mapped to table field names before the lock is taken, so an unknown name
  // throws 10323 without locking.
  std::vector<std::string> names;
  for (const std::string& name : fieldNames) {
    const TKRVFieldDef* visible = FieldDefs().FindByName(name);
    if (visible == nullptr) throw KRVError(10323, name);
    names.push_back(TableFieldDefs().GetItem(visible->TableFieldNo()).Name());
  }
  TAccessScope access(*this);
  bool created = false;
  // An existing matching index may be returned instead of a new one; created tells which, and only
  // a new index is committed.
  const int32_t id = table_->IndexManager().FindOrCreateIndex(SessionID(), names, directions, caseOptions, created);
  // A temporary index belongs to the session, outside any transaction: its pages apply.
  if (created) table_->CommitChanges(SessionID(), false);
  GetIndexDefs();
  const TKRVIndexDef* def = IndexDefs().FindByObjectID(id);
  // The returned ID must appear in the reloaded definitions, otherwise 20221 is raised.
  if (def == nullptr) throw KRVError(20221);
  return def->Name();
}

bool TKRVLocalCursor::HasIndex(std::span<const std::string> fieldNames, std::span<const std::string> directions,
                               std::span<const std::string> caseOptions) {
  CheckOpen(10121);
  std::vector<std::string> names;
  for (const std::string& name : fieldNames) {
    const TKRVFieldDef* visible = FieldDefs().FindByName(name);
    // An unknown field means no index can match, so false is returned instead of an error.
    if (visible == nullptr) return false;
    names.push_back(TableFieldDefs().GetItem(visible->TableFieldNo()).Name());
  }
  return GetIndexDefs().HasIndex(names, directions, TableFieldDefs(), SessionID(), caseOptions);
}

void TKRVLocalCursor::SwitchToIndex(std::string_view indexName) {
  GetIndexDefs();
  // An empty name is accepted without a lookup; any other name must be a known index.
  if (!indexName.empty() && IndexDefs().FindByName(indexName) == nullptr) throw KRVError(10325, indexName);
  SetIndexName(indexName);
  // The key field count comes from the selected index's column count, or is 0 when the ID is
  // negative or not found. The position cache and any range belonged to the previous index, so
  // both are dropped.
  const TKRVIndexDef* def = IndexID() >= 0 ? IndexDefs().FindByObjectID(IndexID()) : nullptr;
  keyFieldCount_ = def != nullptr ? def->ColumnCount() : 0;
  PositionCache() = TKRVIndexPositionCache{};
  ClearRange();
}

void TKRVLocalCursor::SortByFields(std::span<const std::string> fieldNames, std::span<const std::string> directions,
                                   std::span<const std::string> caseOptions) {
  const std::string name = CreateTemporaryIndex(fieldNames, directions, caseOptions);
  SwitchToIndex(name);
  // The count is replaced by the number of sort fields: sorting by two fields gives keyFieldCount_
  // 2, whatever column count the found or created index has.
  keyFieldCount_ = static_cast<int32_t>(fieldNames.size());
}

// fromTable selects whether fieldNo counts table fields or visible fields; a visible number is
// translated through its TableFieldNo. A number out of range, such as 5 with 5 fields, throws the
// given code with the number and the count.
int TKRVLocalCursor::VisibleToTableField(int fieldNo, bool fromTable, int code) const {
  const int count = fromTable ? TableFieldDefs().Count() : FieldDefs().Count();
  if (fieldNo < 0 || fieldNo >= count) throw KRVError(code, fieldNo, count);
  return fromTable ? fieldNo : FieldDefs().GetItem(fieldNo).TableFieldNo();
}

void TKRVLocalCursor::CopyFieldValue(int fieldNo, bool fromTable, TKRVCursor& target, int targetFieldNo) {
  CheckOpen(10260);
  const int from = VisibleToTableField(fieldNo, fromTable, 10501);
  // The target must be another open local cursor, and fromTable applies to both field numbers.
  auto* local = dynamic_cast<TKRVLocalCursor*>(&target);
  if (local == nullptr || !local->IsOpen()) throw KRVError(10261);
  const int to = local->VisibleToTableField(targetFieldNo, fromTable, 10502);
  const TKRVFieldDef& source = TableFieldDefs().GetItem(from);
  const TKRVFieldDef& dest = local->TableFieldDefs().GetItem(to);
  uint8_t* row = local->RecordBuffer();
  // A null source makes the target null. A BLOB target is instead given empty BLOB data through
  // its table, which manages that field's storage.
  if (IsFieldNull(RecordBuffer(), from)) {
    if (IsBlobType(dest.StorageType())) {
      local->table_->SetBlobData(*local, to, TKRVBlobData{}, row);
    } else {
      SetFieldNull(row, to, true);
    }
    return;
  }
  // BLOB to BLOB goes through the source table's BLOB data, which is released only after the
  // target has stored it.
  if (IsBlobType(source.StorageType()) && IsBlobType(dest.StorageType())) {
    TKRVBlobData data = table_->GetBlobData(*this, from, RecordBuffer());
    local->table_->SetBlobData(*local, to, data, row);
    table_->ReleaseBlobData(*this, from, data);
    return;
  }
  // The same non-BLOB type and memory size allow a raw byte copy into the target row, after which
  // the target's null bit is cleared.
  if (source.StorageType() == dest.StorageType() && source.MemorySize() == dest.MemorySize() &&
      !IsBlobType(source.StorageType())) {
    std::memcpy(row + dest.MemoryOffset(), RecordBuffer() + source.MemoryOffset(),
                static_cast<size_t>(source.MemorySize()));
    SetFieldNull(row, to, false);
    return;
  }
  // Any other pair of types is converted through a variant.
  TKRVVariant value;
  GetFieldValue(value, from, true);
  local->SetFieldValue(value, to, row, true);
}

void TKRVLocalCursor::InitRecord(uint8_t* buffer, bool withDefaults) {
  const TKRVFieldDefs& fields = TableFieldDefs();
  // The whole row is zeroed, then every byte of the null bitmap at its start is set. Defaults are
  // applied only when asked for and only for an open, non-temporary table.
  std::memset(buffer, 0, static_cast<size_t>(fields.MemoryRecordSize()));
  std::memset(buffer, 0xFF, static_cast<size_t>(fields.NullBitmapSize()));
  if (withDefaults && table_ != nullptr && !IsTemporaryTable()) table_->ApplyDefaults(*this, buffer);
}

// ---- reading -----------------------------------------------------------------------------

TKRVRecordID TKRVLocalCursor::BufferRecordID(const uint8_t* buffer) const noexcept {
  // Each row buffer keeps the record ID right after the recordSize_ bytes of field data, so the
  // buffer must extend past recordSize_ by the ID's stored size.
  return TKRVRecordID::Load(buffer + recordSize_);
}

void TKRVLocalCursor::SetBufferRecordID(uint8_t* buffer, const TKRVRecordID& id) const noexcept {
  id.Store(buffer + recordSize_);
}

int64_t TKRVLocalCursor::GetRecordCount() {
  CheckOpen(10113);
  return table_->GetCursorRecordCount(*this);
}

int TKRVLocalCursor::GetRecord(TKRVGetRecordMode mode) {
  CheckOpen(10113);
  return table_->GetRecord(*this, mode);
}

void TKRVLocalCursor::SetRecNo(int64_t recNo) {
  CheckOpen(10113);
  table_->SetRecNo(*this, recNo);
}

int64_t TKRVLocalCursor::GetRecNo() {
  CheckOpen(10113);
  return table_->GetRecNo(*this);
}

void TKRVLocalCursor::First() {
  // First and Last only mark the cursor before the first row or after the last one; the next
  // GetRecord moves it from there.
  SetBof(true);
  SetEof(false);
}

void TKRVLocalCursor::Last() {
  SetBof(false);
  SetEof(true);
}

bool TKRVLocalCursor::ReadStoredRow(uint8_t* buffer) {
  // Reads the current record's stored row into buffer and returns false when it cannot be read.
  return table_->ReadRecord(SessionID(), RecordID(), buffer);
}

// ---- row changes -------------------------------------------------------------------------

int TKRVLocalCursor::Edit() {
  CheckOpen(10113);
  TAccessScope access(*this);
  // The previous outcome is cleared; the code returned is also kept in resultCode_.
  resultCode_ = 0;
  resultText_.clear();
  resultNativeError_ = 0;
  if (IsTemporaryTable()) return resultCode_ = krvCannotUpdateTemporary;
  // Without multi-user disk access, editing needs no locks and succeeds at once.
  if (!MultiUserDisk()) return resultCode_;
  // Inside a transaction the transaction lock kind is used, and UnlockAfterChange then leaves the
  // table lock in place.
  const int kind = session_.InTransaction() ? lkTransaction : lkEdit;
  if (!Disk()->LockTable(*table_, session_, kind, kEditTableTries, kRowPause, false))
    return resultCode_ = krvTableLocked;
  editTableLocked_ = true;
  const TKRVRecordID id = BufferRecordID(RecordBuffer());
  // The row is identified by the ID stored in the buffer, not by the cursor's position.
  if (!Disk()->LockRecord(*table_, session_, id, kRowTries, kRowPause)) {
    UnlockAfterChange(false);
    return resultCode_ = krvRecordLocked;
  }
  rowLocked_ = true;
  // The stored row is compared with the buffer. A missing row returns krvUpdateDeletedByOther and
  // a differing one krvUpdateModifiedByOther, and both release the locks. On success both locks
  // stay held for Post or Cancel.
  KRVBuffer stored(static_cast<size_t>(std::max(recordSize_, 1)));
  if (!table_->ReadRecord(SessionID(), id, stored.data())) {
    resultCode_ = krvUpdateDeletedByOther;
  } else if (!RecordsEqual(TableFieldDefs(), stored.data(), RecordBuffer())) {
    resultCode_ = krvUpdateModifiedByOther;
  }
  if (resultCode_ != 0) UnlockAfterChange(true);
  return resultCode_;
}

bool TKRVLocalCursor::LockForChange(int tries, int pause, bool sleepUnlocked) {
  const int kind = session_.InTransaction() ? lkTransaction : lkWrite;
  // Without sleepUnlocked, the disk lock makes all the tries itself while this thread keeps the
  // database lock.
  if (!sleepUnlocked) return Disk()->LockTable(*table_, session_, kind, tries, pause, false);
  // One try at a time, giving up the database lock while sleeping between them.
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (Disk()->LockTable(*table_, session_, kind, 1, pause, false)) return true;
    // The release lasts only for the sleep, so each try runs with the database lock held again;
    // with Post's values that is up to 2250 single tries with 40 ms sleeps.
    platform::RecursiveLockRelease release(database_->Lock());
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  }
  return false;
}

void TKRVLocalCursor::UnlockAfterChange(bool releaseRow) noexcept {
  IKRVDiskDatabase* disk = Disk();
  // The flags are cleared whenever a disk database and an open table exist, even when nothing
  // needs unlocking; the method is noexcept so it can run on error paths.
  if (disk == nullptr || table_ == nullptr) return;
  try {
    if (releaseRow && rowLocked_) disk->UnlockRecord(*table_, session_, BufferRecordID(RecordBuffer()));
    rowLocked_ = false;
    // Inside a transaction the edit table lock is not released here; only the flag is cleared.
    if (editTableLocked_ && !session_.InTransaction()) disk->UnlockTable(*table_, session_, lkEdit);
    editTableLocked_ = false;
  } catch (...) {
    // A lock that cannot be released is the lock manager's to report.
  }
}

int TKRVLocalCursor::Post(bool isInsert) {
  CheckOpen(10113);
  TAccessScope access(*this);
  resultCode_ = 0;
  resultText_.clear();
  resultNativeError_ = 0;
  const bool multiUser = MultiUserDisk();
  // The write lock is taken before anything else, while the database lock is given up during each
  // pause.
  if (multiUser && !LockForChange(kPostTries, kPostPause, true)) return resultCode_ = krvTableLocked;
  try {
    resultCode_ = PostUnlocked(isInsert);
  } catch (...) {
    if (multiUser) {
      // On an exception, an update releases the row and edit locks taken by Edit (an insert holds
      // no row lock). Outside a transaction the write lock is dropped too.
      UnlockAfterChange(!isInsert);
      if (!session_.InTransaction()) Disk()->UnlockTable(*table_, session_, lkWrite);
    }
    throw;
  }
  if (multiUser) {
    // A failed check on an update keeps the row and edit locks, so the same edit can be posted
    // again; every other update outcome releases them.
    if (!isInsert && resultCode_ != krvCheckFailed) UnlockAfterChange(true);
    if (!session_.InTransaction()) Disk()->UnlockTable(*table_, session_, lkWrite);
  }
  return resultCode_;
}

int TKRVLocalCursor::PostUnlocked(bool isInsert) {
  uint8_t* buffer = RecordBuffer();
  // What written streams held is in the row already.
  FreeBlobStreams(true, -1);
  if (isInsert) {
    bool inserted = false;
    try {
      inserted = table_->PostInsert(*this);
    } catch (const EKRVException& error) {
      // Only the listed check failures become krvCheckFailed, with their message and native code
      // kept; any other exception goes on to Post.
      if (!IsCheckFailure(error.NativeError())) throw;
      resultText_ = error.Message();
      resultNativeError_ = error.NativeError();
      return krvCheckFailed;
    }
    if (!inserted) return krvErrorAdding;
    // The cursor's record ID is written into the buffer's ID slot and the flag byte is set to 3.
    // Cancel and CloseBlobStream treat a buffer with that flag like one being inserted.
    SetBufferRecordID(buffer, RecordID());
    buffer[FlagOffset()] = 3;
    return 0;
  }
  // An update moves the cursor onto the buffer's row. The stored row is compared with oldBuffer_
  // only when one is set.
  const TKRVRecordID id = BufferRecordID(buffer);
  SetRecordID(id);
  SetBof(false);
  SetEof(false);
  KRVBuffer stored(static_cast<size_t>(std::max(recordSize_, 1)));
  if (!table_->ReadRecord(SessionID(), id, stored.data())) return krvUpdateDeletedByOther;
  if (oldBuffer_ != nullptr && !RecordsEqual(TableFieldDefs(), stored.data(), oldBuffer_))
    return krvUpdateModifiedByOther;
  bool updated = false;
  try {
    updated = table_->PostUpdate(*this);
  } catch (const EKRVException& error) {
    if (!IsCheckFailure(error.NativeError())) throw;
    resultText_ = error.Message();
    resultNativeError_ = error.NativeError();
    return krvCheckFailed;
  }
  // A false result from PostUpdate, without an exception, becomes krvErrorUpdating.
  return updated ? 0 : krvErrorUpdating;
}

int TKRVLocalCursor::Delete() {
  CheckOpen(10113);
  TAccessScope access(*this);
  resultCode_ = 0;
  resultText_.clear();
  resultNativeError_ = 0;
  const bool multiUser = MultiUserDisk();
  if (multiUser) {
    // The table is locked first, then the row. If the row lock fails, the table lock is released
    // again outside a transaction.
    if (!LockForChange(kDeleteTries, kDeletePause, false)) return resultCode_ = krvTableLocked;
    if (!Disk()->LockRecord(*table_, session_, BufferRecordID(RecordBuffer()), kRowTries, kRowPause)) {
      if (!session_.InTransaction()) Disk()->UnlockTable(*table_, session_, lkWrite);
      return resultCode_ = krvRecordLocked;
    }
    rowLocked_ = true;
  }
  try {
    resultCode_ = DeleteUnlocked();
  } catch (...) {
    if (multiUser) {
      UnlockAfterChange(true);
      if (!session_.InTransaction()) Disk()->UnlockTable(*table_, session_, lkWrite);
    }
    throw;
  }
  if (multiUser) {
    UnlockAfterChange(true);
    if (!session_.InTransaction()) Disk()->UnlockTable(*table_, session_, lkWrite);
  }
  return resultCode_;
}

int TKRVLocalCursor::DeleteUnlocked() {
  // Temporary tables refuse deletion before anything is read.
  if (IsTemporaryTable()) return krvCannotDeleteTemporary;
  uint8_t* buffer = RecordBuffer();
  const TKRVRecordID id = BufferRecordID(buffer);
  SetRecordID(id);
  SetBof(false);
  SetEof(false);
  KRVBuffer stored(static_cast<size_t>(std::max(recordSize_, 1)));
  if (!table_->ReadRecord(SessionID(), id, stored.data())) return krvDeleteDeletedByOther;
  // Unlike PostUnlocked, which compares with oldBuffer_, this compares the stored row with the
  // record buffer itself. Any difference in the buffer, including unposted values, refuses the
  // delete.
  if (!RecordsEqual(TableFieldDefs(), stored.data(), buffer)) return krvDeleteModifiedByOther;
  return table_->DeleteRecord(*this) ? 0 : krvErrorDeleting;
}

int TKRVLocalCursor::Cancel(bool wasInserting) {
  CheckOpen(10113);
  TAccessScope access(*this);
  resultCode_ = 0;
  resultText_.clear();
  resultNativeError_ = 0;
  // Only writing streams are dropped; reading streams stay open.
  FreeBlobStreams(true, -1);
  uint8_t* buffer = RecordBuffer();
  if (buffer != nullptr) {
    // The values the buffer holds and its stored row does not are dropped: the cursor
    // stands on that row (an inserted buffer has none).
    const TKRVCursorPosition position = SavePosition();
    // A row being inserted, or one flagged 3 by an insert post, puts the cursor before the first
    // row; otherwise the cursor stands on the row whose ID the buffer holds. The saved position is
    // restored whether or not the discard throws.
    if (wasInserting || buffer[FlagOffset()] == 3) {
      SetBof(true);
      SetEof(false);
    } else {
      SetRecordID(BufferRecordID(buffer));
      SetBof(false);
      SetEof(false);
    }
    try {
      table_->DiscardRecordBlobs(*this);
    } catch (...) {
      RestorePosition(position);
      throw;
    }
    RestorePosition(position);
  }
  // After an edit on a multi-user disk database, the row and edit locks taken by Edit are
  // released; a cancelled insert held none.
  if (!wasInserting && MultiUserDisk()) UnlockAfterChange(true);
  return resultCode_;
}

bool TKRVLocalCursor::CheckConstraints(bool isInsert) {
  CheckOpen(10113);
  return table_->CheckConstraints(*this, isInsert, false);
}

int64_t TKRVLocalCursor::GetLastAutoincValue(int fieldNo) {
  CheckOpen(10113);
  return table_->GetLastAutoincValue(VisibleToTableField(fieldNo, false, 10110), session_);
}

void TKRVLocalCursor::BeginBatch() {
  // A batch starts only outside a session transaction; called inside one, this does nothing.
  if (!session_.InTransaction()) inBatch_ = true;
}

void TKRVLocalCursor::EndBatch() {
  // Nothing happens while a session transaction is active or no batch is running. Without a disk
  // database nothing is committed; only the flag is cleared.
  if (session_.InTransaction() || !inBatch_) return;
  inBatch_ = false;
  if (table_ != nullptr && Disk() != nullptr) table_->CommitChanges(SessionID(), false);
}

void TKRVLocalCursor::AbortBatch() {
  if (session_.InTransaction() || !inBatch_) return;
  inBatch_ = false;
  // Under the same conditions as EndBatch, the batch's changes are rolled back on a disk database.
  if (table_ != nullptr && Disk() != nullptr) table_->RollbackChanges(SessionID(), false);
}

// ---- filters and ranges ------------------------------------------------------------------

void TKRVLocalCursor::ActivateBitmap() noexcept {
  // The bitmap is used only while a filter or a range is active, and it is marked stale so earlier
  // results are not reused.
  FilterBitmap().SetActive(HasFilter() || Range().Active());
  FilterBitmap().MarkStale();
}

bool TKRVLocalCursor::RecordPassesFilter(const uint8_t* record) {
  // Both the compiled expression and the callback must accept the row; a missing one accepts every
  // row.
  if (filterExpression_ != nullptr && !filterExpression_->Matches(record)) return false;
  return !filterCallback_ || filterCallback_(record);
}

void TKRVLocalCursor::SetFilter(std::string_view text, bool caseInsensitive, bool partialCompare) {
  CheckOpen(10113);
  IKRVFilterCompiler* compiler = FilterCompiler();
  // Without a compiler, filter text cannot be compiled, and 40500 is raised with the text.
  if (compiler == nullptr) throw KRVError(40500, text);
  std::unique_ptr<ISearchExpression> expression = compiler->CompileFilter(text, *this, caseInsensitive, partialCompare);
  SetFilterExpression(std::move(expression));
}

void TKRVLocalCursor::SetFilterExpression(std::unique_ptr<ISearchExpression> expression) {
  filterExpression_ = std::move(expression);
  ActivateBitmap();
  ResetPosition();
}

void TKRVLocalCursor::ClearFilter() {
  filterExpression_.reset();
  ActivateBitmap();
  ResetPosition();
}

void TKRVLocalCursor::SetFilterCallback(std::function<bool(const uint8_t* record)> callback) {
  filterCallback_ = std::move(callback);
  ActivateBitmap();
  ResetPosition();
}

void TKRVLocalCursor::RefreshFilter() { FilterBitmap().MarkStale(); }

void TKRVLocalCursor::SetRange(const uint8_t* startKey, int32_t startFields, bool startExclusive, const uint8_t* endKey,
                               int32_t endFields, bool endExclusive) {
  CheckOpen(10113);
  // Each key is copied into a buffer the cursor owns, so the caller's key need not outlive the
  // call. A non-null key must hold recordSize_ bytes; a null key leaves that end of the range
  // unset.
  auto copy = [this](KRVBuffer& to, const uint8_t* key) -> const uint8_t* {
    if (key == nullptr) {
      to.Reset();
      return nullptr;
    }
    to = KRVBuffer(static_cast<size_t>(std::max(recordSize_, 1)));
    std::memcpy(to.data(), key, to.size());
    return to.data();
  };
  TKRVCursorRange& range = Range();
  range.StartKey = copy(rangeStart_, startKey);
  // A field count of 0 or less uses the current index's key field count: with a three-column index
  // and startFields 0, the start key compares 3 fields.
  range.StartKeyFieldCount = startFields > 0 ? startFields : keyFieldCount_;
  range.StartExclusive = startExclusive;
  range.EndKey = copy(rangeEnd_, endKey);
  range.EndKeyFieldCount = endFields > 0 ? endFields : keyFieldCount_;
  range.EndExclusive = endExclusive;
  ActivateBitmap();
  ResetPosition();
}

void TKRVLocalCursor::ClearRange() {
  // Clears the range together with the cursor's copies of its keys.
  Range() = TKRVCursorRange{};
  rangeStart_.Reset();
  rangeEnd_.Reset();
  ActivateBitmap();
  ResetPosition();
}

void TKRVLocalCursor::SetSearchKey(const uint8_t* keyRecord, int32_t fieldCount) {
  // keyRecord must hold recordSize_ bytes. The copy lives in searchKey_, and KeySearch points at
  // it until the next call. A field count of 0 or less means every key field of the current index.
  searchKey_ = KRVBuffer(static_cast<size_t>(std::max(recordSize_, 1)));
  std::memcpy(searchKey_.data(), keyRecord, searchKey_.size());
  TKRVScanSearchCondition& key = KeySearch();
  key.KeyBuffer = searchKey_.data();
  key.KeySize = static_cast<int32_t>(searchKey_.size());
  key.KeyFieldCount = fieldCount > 0 ? fieldCount : keyFieldCount_;
}

// ---- searches ----------------------------------------------------------------------------

bool TKRVLocalCursor::Locate(std::span<const std::string> fieldNames, std::span<const TKRVVariant> values,
                             bool caseInsensitive, bool partialKey) {
  CheckOpen(10113);
  std::vector<int> fields;
  for (const std::string& name : fieldNames) {
    // Names are matched against the visible fields and translated to table field numbers, because
    // the expression reads rows in the table's layout.
    const int visible = FieldDefs().IndexOfName(name);
    if (visible < 0) throw KRVError(10323, name);
    fields.push_back(FieldDefs().GetItem(visible).TableFieldNo());
  }
  std::vector<TKRVVariant> wanted(values.begin(), values.end());
  // The expression lives on the stack and conditions keep only its address, so it is valid only
  // for the LocateRecord call.
  TKRVLocateExpression expression(TableFieldDefs(), std::move(fields), std::move(wanted), sopEqual, caseInsensitive,
                                  partialKey);
  TKRVScanSearchConditionArray conditions;
  conditions.AddExpression(&expression);
  return table_->LocateRecord(*this, conditions);
}

bool TKRVLocalCursor::LocateValue(std::string_view fieldName, int comparison, const TKRVVariant& value) {
  CheckOpen(10113);
  const int visible = FieldDefs().IndexOfName(fieldName);
  if (visible < 0) throw KRVError(10323, fieldName);
  // Matches one field with the given comparison, case-sensitive and on whole values.
  TKRVLocateExpression expression(TableFieldDefs(), {FieldDefs().GetItem(visible).TableFieldNo()}, {value},
                                  comparison, false, false);
  TKRVScanSearchConditionArray conditions;
  conditions.AddExpression(&expression);
  return table_->LocateRecord(*this, conditions);
}

bool TKRVLocalCursor::FindKey(bool nearest) {
  CheckOpen(10113);
  // nearest turns the exact key search into greater-or-equal; the key comes from SetSearchKey.
  KeySearch().Operator = nearest ? sopGreaterOrEqual : sopEqual;
  return table_->FindKey(*this, false);
}

// ---- BLOBs -------------------------------------------------------------------------------

TKRVStream* TKRVLocalCursor::OpenBlob(int fieldNo, TKRVDatasetEditState state, TKRVBlobMode mode) {
  CheckOpen(10113);
  TAccessScope access(*this);
  const int tableFieldNo = VisibleToTableField(fieldNo, false, 10110);
  if (tableFieldNo < 0 || tableFieldNo >= TableFieldDefs().Count())
    throw KRVError(10110, tableFieldNo, TableFieldDefs().Count());
  const bool writing = mode != bmRead;
  bool locked = false;
  if (MultiUserDisk()) {
    // In multi-user mode a read table lock is taken; if it cannot be had, null is returned rather
    // than an error.
    if (!Disk()->LockTable(*table_, session_, lkRead, kPostTries, kPostPause, false)) return nullptr;
    locked = true;
    // A row being browsed may have changed since it was read.
    if (state == TKRVDatasetEditState::Browse && blobs_.empty()) {
      // Only the first stream opened on a browsed row re-reads it into the record buffer. If the
      // row can no longer be read, the lock is released and null returned.
      SetRecordID(BufferRecordID(RecordBuffer()));
      SetBof(false);
      SetEof(false);
      if (!ReadStoredRow(RecordBuffer())) {
        Disk()->UnlockTable(*table_, session_, lkRead);
        return nullptr;
      }
    }
  }
  // Releases the read lock on every exit below, including the throw for a second writing stream on
  // the same field.
  struct TReadUnlock {
    TKRVLocalCursor& cursor;
    bool locked;
    ~TReadUnlock() {
      if (locked) cursor.Disk()->UnlockTable(*cursor.table_, cursor.session_, lkRead);
    }
  } unlock{*this, locked};
  // At most one writing stream per field may be open at a time.
  if (writing)
    for (const auto& open : blobs_)
      if (open->FieldNo() == tableFieldNo && open->Writing())
        throw KRVError(10115, tableFieldNo, TableFieldDefs().GetItem(tableFieldNo).Name());
  std::unique_ptr<TKRVFieldBlobStream> stream = table_->OpenBlobStream(*this, writing, mode != bmWrite, tableFieldNo);
  // The stream keeps the record buffer address current at the time it was opened; CloseBlobStream
  // writes into that row later.
  blobs_.push_back(std::make_unique<TKRVLocalBLOBStream>(std::move(stream), tableFieldNo, RecordBuffer(), mode));
  return blobs_.back().get();
}

void TKRVLocalCursor::CloseBlobStream(TKRVLocalBLOBStream& stream) {
  // A stream not found in blobs_ is ignored. The stream is taken out of blobs_ before writing and
  // destroyed when this method returns, even if WriteBlob throws.
  auto it = std::find_if(blobs_.begin(), blobs_.end(), [&](const auto& s) { return s.get() == &stream; });
  if (it == blobs_.end()) return;
  std::unique_ptr<TKRVLocalBLOBStream> closing = std::move(*it);
  blobs_.erase(it);
  // Reading streams, and streams of a closed cursor, are discarded without being written.
  if (!closing->Writing() || table_ == nullptr) return;
  TAccessScope access(*this);
  // The row's stored values decide which of its BLOB values are new: the cursor stands on
  // the row while the stream is stored (an inserted row has none).
  uint8_t* row = closing->Row();
  uint8_t* saved = RecordBuffer();
  const TKRVCursorPosition position = SavePosition();
  // The cursor uses the stream's row as its record buffer while WriteBlob runs; the buffer and
  // position are restored on both the success and the exception path.
  SetRecordBuffer(row);
  if (row[FlagOffset()] == 3) {
    SetBof(true);
    SetEof(false);
  } else {
    SetRecordID(BufferRecordID(row));
    SetBof(false);
    SetEof(false);
  }
  try {
    table_->WriteBlob(*this, closing->FieldNo(), closing->Stream());
  } catch (...) {
    SetRecordBuffer(saved);
    RestorePosition(position);
    throw;
  }
  SetRecordBuffer(saved);
  RestorePosition(position);
}

void TKRVLocalCursor::CloseBlob(int fieldNo) {
  const int tableFieldNo = VisibleToTableField(fieldNo, false, 10110);
  // Pointers are collected first because CloseBlobStream erases from blobs_, which would
  // invalidate a loop running over it.
  std::vector<TKRVLocalBLOBStream*> streams;
  for (const auto& s : blobs_)
    if (s->FieldNo() == tableFieldNo) streams.push_back(s.get());
  for (TKRVLocalBLOBStream* s : streams) CloseBlobStream(*s);
}

void TKRVLocalCursor::FreeBlobs(bool writingOnly) { FreeBlobStreams(writingOnly, -1); }

// A fieldNo of -1 matches every field, and writingOnly false drops reading streams too. Dropped
// streams are not passed to WriteBlob.
void TKRVLocalCursor::FreeBlobStreams(bool writingOnly, int fieldNo) noexcept {
  std::erase_if(blobs_, [&](const std::unique_ptr<TKRVLocalBLOBStream>& s) {
    return (!writingOnly || s->Writing()) && (fieldNo < 0 || s->FieldNo() == fieldNo);
  });
}

}  // namespace korvel
