/*
 * Implements the table object's base behavior, which subclasses extend through virtual hooks:
 * definitions, renames, indexes, record changes and posting. Record changes run in fixed steps.
 * First PrepareChange, then the index keys and the record through the record and index managers,
 * with each one undone if the other fails, then the cursor's filter bitmap. Last comes
 * FinishChange, which applies the session's page changes at once unless the cursor is in a
 * transaction. Posting wraps an insert in a snapshot of the autoincrement state, which is put back
 * when the insert fails.
 */
#include "engine/core/table_data.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/common/exception.h"
#include "engine/core/database_data.h"
#include "engine/core/page_manager.h"
#include "engine/core/record_layout.h"
#include "engine/core/session.h"
#include "platform/text/case_mapping.h"

namespace korvel {

// Only the field and constraint managers exist from the start; the index manager is made by
// SetIndexDefs, and the record manager is set later.
TKRVTableData::TKRVTableData(TKRVDatabaseData& database, std::string_view tableName)
    : FDatabase(database),
      FTableName(tableName),
      FFieldManager(std::make_unique<TKRVBaseFieldManager>()),
      FConstraintManager(std::make_unique<TKRVBaseConstraintManager>(*this)) {}

TKRVTableData::~TKRVTableData() = default;

// A table has no lock of its own: it takes its database's lock.
void TKRVTableData::LockTable() { FDatabase.LockDatabase(); }
void TKRVTableData::UnlockTable() { FDatabase.UnlockDatabase(); }

// The buffer is at least one byte. Example: a record size of 0 still gives a one-byte buffer.
KRVBuffer TKRVTableData::NewRecordBuffer() const {
  return KRVBuffer(static_cast<size_t>(std::max(FieldDefs().MemoryRecordSize(), 1)));
}

void TKRVTableData::SetRecordManager(std::unique_ptr<TKRVBaseRecordManager> recordManager) {
  FRecordManager = std::move(recordManager);
}

namespace {

// Names of tables, fields and indexes are kept to 254 characters: the stream forms of NOT
// NULL and CHECK constraints store a table's or field's name with its length plus one in a
// byte. 40015 for a longer one.
void CheckNameLength(std::string_view name) {
  if (name.size() > static_cast<size_t>(kMaxConstraintNameLength))
    throw KRVError(40015, name, static_cast<int64_t>(name.size()), kMaxConstraintNameLength);
}

template <class Defs>
void CheckNameLengths(const Defs& defs) {
  for (int i = 0; i < defs.Count(); ++i) CheckNameLength(defs.GetItem(i).Name());
}

}  // namespace

// ---- definitions ----

void TKRVTableData::SetFieldDefs(const TKRVFieldDefs& fieldDefs) {
  // The caller's definitions are copied, and each field in the copy gets a new object id from the
  // database.
  TAccess access(*this);
  TKRVFieldDefs copy;
  copy.Assign(fieldDefs);
  for (int i = 0; i < copy.Count(); ++i) copy.GetItem(i).SetObjectID(FDatabase.NextObjectID());
  FFieldManager->SetFieldDefs(copy);
}

void TKRVTableData::SetIndexDefs(const TKRVIndexDefs& indexDefs) {
  TAccess access(*this);
  TKRVIndexDefs copy;
  copy.Assign(indexDefs);
  for (int i = 0; i < copy.Count(); ++i) copy.GetItem(i).SetObjectID(FDatabase.NextObjectID());
  // The index manager is made on first use, and the page manager must be set by then because it is
  // dereferenced here.
  if (FIndexManager == nullptr)
    FIndexManager = std::make_unique<TKRVBaseIndexManager>(*this, *FPageManager, TemporaryIndexPageManager());
  FIndexManager->Assign(copy);
}

void TKRVTableData::SetConstraintDefs(const TKRVConstraintDefs& constraintDefs) {
  TAccess access(*this);
  TKRVConstraintDefs copy;
  TKRVBaseConstraintManager::CopyDefinitions(constraintDefs, copy, 30058);
  for (int i = 0; i < copy.Count(); ++i) copy.GetItem(i).SetObjectID(FDatabase.NextObjectID());
  FConstraintManager->Assign(copy, 30058);
}

TKRVRecordLayout TKRVTableData::GetRecordLayout() const {
  return TKRVRecordLayout{FieldDefs().MemoryRecordSize(), FieldDefs().NullBitmapSize()};
}

// Inside a transaction, the session's page changes wait for its commit; outside one, they apply at
// once. RollbackChanges follows the same rule for discarding them.
void TKRVTableData::CommitChanges(int32_t sessionID, bool inTransaction) {
  if (!inTransaction && FPageManager != nullptr) FPageManager->ApplyChanges(sessionID);
}

void TKRVTableData::RollbackChanges(int32_t sessionID, bool inTransaction) {
  if (!inTransaction && FPageManager != nullptr) FPageManager->DiscardChanges(sessionID);
}

void TKRVTableData::CreateStructures(TKRVTableCursor& cursor, const TKRVFieldDefs& fieldDefs,
                                     const TKRVIndexDefs& indexDefs, const TKRVConstraintDefs& constraintDefs,
                                     int unknownConstraintCode) {
  // Every name is checked before anything is set, so a name that is too long leaves the table
  // without structures.
  CheckNameLength(FTableName);
  CheckNameLengths(fieldDefs);
  CheckNameLengths(indexDefs);
  SetFieldDefs(fieldDefs);
  SetIndexDefs(indexDefs);
  TKRVConstraintDefs constraints;
  // This copies the constraints directly, not through SetConstraintDefs, so that the caller's code
  // for an unknown constraint kind is used instead of 30058.
  TKRVBaseConstraintManager::CopyDefinitions(constraintDefs, constraints, unknownConstraintCode);
  for (int i = 0; i < constraints.Count(); ++i) constraints.GetItem(i).SetObjectID(FDatabase.NextObjectID());
  FConstraintManager->Assign(constraints, unknownConstraintCode);
  CreateRecordManager();
  GetRecordLayout();
  // The indexes are created last, after the field definitions and the record manager exist, under
  // the cursor's session.
  FIndexManager->CreateIndexes(cursor.SessionID());
}

void TKRVTableData::DeleteAndFreeSelf(int32_t sessionID, bool force) {
  // Not TAccess: the object is gone before the lock is left.
  platform::RecursiveLockGuard guard(FDatabase.Lock());
  // The qualified call skips subclass overrides and runs only the base check. Without force, open
  // cursors raise 20017 here, before the table is freed.
  TKRVTableData::DeleteTable(sessionID, force);
  // A forced delete with cursors still attached leaves the object alive.
  if (force && !FCursors.empty()) return;
  FDatabase.FreeTable(*this);
}

// ---- table operations ----

void TKRVTableData::DeleteTable(int32_t, bool force) {
  TAccess access(*this);
  if (!force && !FCursors.empty()) throw KRVError(20017, FTableName);
}

void TKRVTableData::EmptyTable(TKRVTableCursor& cursor) {
  TAccess access(*this);
  FFieldManager->AutoincCounters().Reset(FieldDefs());
  if (FIndexManager != nullptr) FIndexManager->EmptyAllIndexes(cursor.SessionID());
}

void TKRVTableData::RenameTable(std::string_view newName) {
  TAccess access(*this);
  // A rename is refused while any cursor has the table attached.
  if (!FCursors.empty()) throw KRVError(10150, FTableName);
  CheckNameLength(newName);
  FTableName = newName;
  FConstraintManager->RenameTable(newName);
}

void TKRVTableData::AttachCursor(TKRVTableCursor& cursor) {
  TAccess access(*this);
  // Attaching the same cursor twice adds it only once; its filter bitmap is bound to this table
  // either way.
  if (std::find(FCursors.begin(), FCursors.end(), &cursor) == FCursors.end()) FCursors.push_back(&cursor);
  cursor.FilterBitmap().SetTableData(this);
}

void TKRVTableData::DetachCursor(TKRVTableCursor& cursor) {
  TAccess access(*this);
  // Detaching a cursor that is not attached does nothing.
  std::erase(FCursors, &cursor);
}

void TKRVTableData::RenameField(std::string_view oldName, std::string_view newName) {
  TAccess access(*this);
  TKRVFieldDefs& fields = FFieldManager->FieldDefs();
  const int index = fields.IndexOfName(oldName);
  if (index < 0) throw KRVError(30343, oldName);
  const int taken = fields.IndexOfName(newName);
  // Renaming a field to its own name is allowed, because then taken equals index.
  if (taken >= 0 && taken != index) throw KRVError(30344, oldName, newName);
  CheckNameLength(newName);
  // The old name is copied before SetName changes the field, because it is still needed for the
  // indexes and constraints.
  const std::string oldCopy(fields.GetItem(index).Name());
  fields.GetItem(index).SetName(newName);
  if (FIndexManager != nullptr) FIndexManager->RenameFieldInIndexes(oldCopy, newName);
  FConstraintManager->RenameField(oldCopy, newName);
}

int32_t TKRVTableData::AddIndex(const TKRVIndexDef& indexDef, TKRVTableCursor& cursor) {
  TAccess access(*this);
  CheckNameLength(indexDef.Name());
  const TKRVCursorPosition position = cursor.SavePosition();
  int32_t id = -1;
  try {
    id = FIndexManager->AddIndex(cursor.SessionID(), indexDef);
    // A read-only cursor adds the index without a unique or primary constraint, and so does a
    // temporary index.
    if (!indexDef.Temporary() && !cursor.ReadOnly() && (indexDef.Unique() || indexDef.Primary()))
      FConstraintManager->AddIndexConstraint(*FIndexManager->IndexDefs().FindByObjectID(id));
  } catch (...) {
    // The index is dropped only if it was created. A failure of the drop is swallowed, so the
    // first error is the one raised.
    if (id >= 0) {
      try {
        FIndexManager->DropIndex(cursor.SessionID(), id);
      } catch (...) {
      }
    }
    cursor.RestorePosition(position);
    // A failed add still restores the position and commits, so the drop's page changes apply
    // outside a transaction.
    FinishChange(cursor);
    throw;
  }
  cursor.RestorePosition(position);
  FinishChange(cursor);
  return id;
}

void TKRVTableData::DeleteIndex(int32_t indexID, TKRVTableCursor& cursor) {
  TAccess access(*this);
  const TKRVIndexDef* def = FIndexManager->IndexDefs().FindByObjectID(indexID);
  if (def == nullptr) throw KRVError(20018);
  // The constraint of a non-temporary index goes before the index itself.
  if (!def->Temporary()) FConstraintManager->DropIndexConstraint(indexID);
  FIndexManager->DropIndex(cursor.SessionID(), indexID);
  FinishChange(cursor);
}

// In the base class, no field holds BLOB storage to free.
void TKRVTableData::FreeBlob(uint8_t*, int) {}

void TKRVTableData::FreeRecordBlobs(uint8_t* recordBuffer) {
  if (recordBuffer == nullptr || !FFieldManager->HasBlobFields()) return;
  const TKRVFieldDefs& fields = FieldDefs();
  for (int i = 0; i < fields.Count(); ++i) {
    const TKRVFieldDef& f = fields.GetItem(i);
    if (!IsBlobType(f.StorageType())) continue;
    // A BLOB field with block size 0 raises 10421 partway through the loop, after the earlier
    // fields are already freed.
    if (f.BlobBlockSize() == 0) throw KRVError(10421, f.Name());
    FreeBlob(recordBuffer, i);
  }
}

void TKRVTableData::ReleaseBlobData(TKRVTableCursor&, int, TKRVBlobData& data) {
  data.Data.Reset();
  data.Header = TKRVBlobHeader{};
}

void TKRVTableData::DiscardRecordBlobs(TKRVTableCursor&) {}

int64_t TKRVTableData::GetLastAutoincValue(int fieldNo, const TKRVBaseSession& session) {
  TAccess access(*this);
  return FFieldManager->GetLastAutoincValue(session, fieldNo);
}

void TKRVTableData::AfterRollback(int32_t sessionID) {
  TAccess access(*this);
  if (FIndexManager == nullptr) return;
  // Nothing is rebuilt unless a cursor of the rolled-back session has this table attached.
  if (std::none_of(FCursors.begin(), FCursors.end(), [&](TKRVTableCursor* c) { return c->SessionID() == sessionID; }))
    return;
  FIndexManager->RebuildStaleTemporaryIndexes(sessionID);
  // Temporary indexes are the session's own and outside its transaction: their pages apply.
  TemporaryIndexPageManager().ApplyChanges(sessionID);
}

void TKRVTableData::ApplyDefaults(TKRVTableCursor& cursor, uint8_t* recordBuffer) {
  TAccess access(*this);
  FFieldManager->ApplyDefaults(cursor.Session(), recordBuffer);
}

// ---- records ----

bool TKRVTableData::ReadRecord(int32_t sessionID, const TKRVRecordID& recordID, uint8_t* buffer) {
  TKRVRecordRequest request;
  request.Mode = grmCurrent;
  request.RecordID = recordID;
  request.Buffer = buffer;
  FRecordManager->GetRecord(sessionID, request);
  return request.Result == grrOK;
}

// The request is reused, so each grmNext call continues from the RecordID of the last one. The
// buffer is also reused, so the record pointer passed to visit is valid only during that call.
void TKRVTableData::ForEachRecord(int32_t sessionID,
                                  const std::function<void(const TKRVRecordID&, const uint8_t*)>& visit) {
  KRVBuffer buffer = NewRecordBuffer();
  TKRVRecordRequest request;
  request.Mode = grmNext;
  request.AtBOF = true;
  request.Buffer = buffer.data();
  for (;;) {
    FRecordManager->GetRecord(sessionID, request);
    if (request.Result != grrOK) break;
    visit(request.RecordID, buffer.data());
  }
}

void TKRVTableData::PrepareChange(TKRVTableCursor&) {}

// This is the commit step of every change: see CommitChanges.
void TKRVTableData::FinishChange(TKRVTableCursor& cursor) { CommitChanges(cursor.SessionID(), cursor.InTransaction()); }

void TKRVTableData::RecordUpdated(const uint8_t*, const uint8_t*) {}

void TKRVTableData::RecordDeleted(uint8_t* oldRecord) { FreeRecordBlobs(oldRecord); }

namespace {

// Runs a commit after a failed change without letting its own failure hide the first one.
template <class Finish>
void FinishQuietly(Finish finish) noexcept {
  try {
    finish();
  } catch (...) {
  }
}

}  // namespace

bool TKRVTableData::InsertRecordSteps(TKRVTableCursor& cursor) {
  const int32_t session = cursor.SessionID();
  uint8_t* buffer = cursor.RecordBuffer();
  PrepareChange(cursor);
  const int32_t versionBefore = FRecordManager->Version();
  TKRVRecordID id;
  // The record is written before its keys, so a refused insert touches no index.
  if (!FRecordManager->InsertRecord(session, buffer, id)) return false;
  try {
    FIndexManager->InsertKeys(TKRVIndexRow{session, buffer, nullptr, id});
  } catch (...) {
    // When the keys cannot be inserted, the record is taken out again before the error goes on, so
    // table and indexes agree.
    FRecordManager->UndoInsert(session, id);
    FinishQuietly([&] { FinishChange(cursor); });
    throw;
  }
  cursor.SetRecordID(id);
  // versionBefore lets the bitmap update tell whether other changes came in between.
  UpdateBitmapBit(cursor, id, buffer, true, versionBefore);
  cursor.SetBof(false);
  cursor.SetEof(false);
  FinishChange(cursor);
  return true;
}

bool TKRVTableData::UpdateRecordSteps(TKRVTableCursor& cursor) {
  const int32_t session = cursor.SessionID();
  const TKRVRecordID id = cursor.RecordID();
  uint8_t* buffer = cursor.RecordBuffer();
  KRVBuffer old = NewRecordBuffer();
  // The stored row is needed because the index manager replaces the old keys with the new ones; if
  // it cannot be read, the update is false.
  if (!ReadRecord(session, id, old.data())) return false;
  PrepareChange(cursor);
  const int32_t versionBefore = FRecordManager->Version();
  const TKRVIndexRow row{session, buffer, old.data(), id};
  try {
    // Keys change before the record, so a failure in the indexes leaves the record unwritten.
    FIndexManager->UpdateKeys(row);
  } catch (...) {
    FinishQuietly([&] { FinishChange(cursor); });
    throw;
  }
  if (!FRecordManager->UpdateRecord(session, buffer, id)) {
    // The record was not written: its old keys go back, so that table and indexes agree.
    FinishQuietly([&] { FIndexManager->UndoUpdateKeys(row); });
    FinishChange(cursor);
    return false;
  }
  RecordUpdated(old.data(), buffer);
  UpdateBitmapBit(cursor, id, buffer, true, versionBefore);
  FinishChange(cursor);
  return true;
}

bool TKRVTableData::DeleteRecordSteps(TKRVTableCursor& cursor) {
  const int32_t session = cursor.SessionID();
  // With no current record, there is nothing to delete.
  if (cursor.Bof() || cursor.Eof()) return false;
  const TKRVRecordID id = cursor.RecordID();
  KRVBuffer old = NewRecordBuffer();
  if (!ReadRecord(session, id, old.data())) return false;

  // Where the cursor goes afterwards: the next record in its order, else the prior one.
  std::optional<TKRVRecordID> neighbour;
  {
    const TKRVCursorPosition position = cursor.SavePosition();
    KRVBuffer saved = NewRecordBuffer();
    // GetRecordUnlocked moves the cursor and overwrites its buffer, so both are saved here and put
    // back after the neighbour is found.
    std::memcpy(saved.data(), cursor.RecordBuffer(), saved.size());
    if (GetRecordUnlocked(cursor, grmNext) == grrOK) {
      neighbour = cursor.RecordID();
    } else {
      cursor.RestorePosition(position);
      if (GetRecordUnlocked(cursor, grmPrior) == grrOK) neighbour = cursor.RecordID();
    }
    cursor.RestorePosition(position);
    std::memcpy(cursor.RecordBuffer(), saved.data(), saved.size());
  }

  PrepareChange(cursor);
  const int32_t versionBefore = FRecordManager->Version();
  const TKRVIndexRow row{session, old.data(), nullptr, id};
  try {
    // Keys go before the record, and if the record manager refuses the delete, the keys are
    // inserted again.
    FIndexManager->DeleteKeys(row);
  } catch (...) {
    FinishQuietly([&] { FinishChange(cursor); });
    throw;
  }
  TKRVRecordID deleted = id;
  if (!FRecordManager->DeleteRecord(session, deleted)) {
    FinishQuietly([&] { FIndexManager->InsertKeys(row); });
    FinishChange(cursor);
    return false;
  }
  // Only now, with the delete done, do the record's BLOB values go.
  FinishQuietly([&] { RecordDeleted(old.data()); });
  UpdateBitmapBit(cursor, id, old.data(), false, versionBefore);
  // After the delete, the cursor sits on the neighbour; with no neighbour, or if moving there
  // fails, it goes to BOF.
  if (!neighbour || !MoveTo(cursor, *neighbour)) {
    cursor.SetBof(true);
    cursor.SetEof(false);
  }
  FinishChange(cursor);
  return true;
}

// ---- posting ----

namespace {

// The autoincrement state a failed post puts back: the table's counters, the session's
// last values of the table's sequences, and the record buffer the values were written to.
class TAutoincSnapshot {
 public:
  // The snapshot copies the counters and the record bytes, plus, for each autoincrement field, the
  // session's last sequence value when the session has one.
  TAutoincSnapshot(TKRVBaseFieldManager& fields, TKRVBaseSession* session, const uint8_t* record, size_t recordSize)
      : fields_(fields), session_(session), counters_(fields.AutoincCounters()), record_(record, record + recordSize) {
    if (session_ == nullptr) return;
    const TKRVFieldDefs& defs = fields.FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
      const TKRVFieldDef& f = defs.GetItem(i);
      int64_t value = 0;
      if (IsAutoincType(f.DeclaredType()) && session_->FindSequenceLastValue(f.ObjectID(), f.Name(), value))
        lastValues_.push_back({i, value});
    }
  }

  // Restore puts back the counters, the record bytes and the session's last values, in that order.
  // A failure to set a last value is ignored so that Restore cannot raise.
  void Restore(uint8_t* record) noexcept {
    fields_.AutoincCounters() = counters_;
    std::memcpy(record, record_.data(), record_.size());
    if (session_ == nullptr) return;
    const TKRVFieldDefs& defs = fields_.FieldDefs();
    for (const auto& [fieldNo, value] : lastValues_) {
      const TKRVFieldDef& f = defs.GetItem(fieldNo);
      try {
        session_->SetSequenceLastValue(f.ObjectID(), f.Name(), value);
      } catch (...) {
      }
    }
  }

 private:
  TKRVBaseFieldManager& fields_;
  TKRVBaseSession* session_;
  TKRVAutoincCounters counters_;
  std::vector<uint8_t> record_;
  std::vector<std::pair<int, int64_t>> lastValues_;
};

}  // namespace

bool TKRVTableData::PostInsert(TKRVTableCursor& cursor) {
  TAccess access(*this);
  uint8_t* buffer = cursor.RecordBuffer();
  // The snapshot is taken before any autoincrement value is assigned, so Restore gives the buffer
  // back its values from before the post.
  TAutoincSnapshot snapshot(*FFieldManager, cursor.Session(), buffer, static_cast<size_t>(FieldDefs().MemoryRecordSize()));
  try {
    FFieldManager->AssignAutoincValues(cursor.Session(), buffer);
    // Constraints are checked only for non-temporary tables, and only after the autoincrement
    // values are in the buffer.
    if (!IsTemporary()) CheckConstraints(cursor, true, true);
    if (InsertRecord(cursor)) return true;
  } catch (...) {
    snapshot.Restore(buffer);
    throw;
  }
  // A refused insert, with no exception, also rolls the counters and the buffer back.
  snapshot.Restore(buffer);
  return false;
}

bool TKRVTableData::PostUpdate(TKRVTableCursor& cursor) {
  TAccess access(*this);
  // No snapshot is taken here because an update assigns no autoincrement values.
  if (!IsTemporary()) CheckConstraints(cursor, false, true);
  return UpdateRecord(cursor);
}

bool TKRVTableData::CheckConstraints(TKRVTableCursor& cursor, bool isInsert, bool raiseErrors) {
  TAccess access(*this);
  return FConstraintManager->CheckConstraints(cursor.SessionID(), cursor.RecordBuffer(), raiseErrors,
                                              cursor.RecordID(), isInsert);
}

}  // namespace korvel
