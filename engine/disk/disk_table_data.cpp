/*
 * Ties one table of a disk database to its three files (metadata, most-updated counters and lock
 * slots), which are found through the table list entry. It also owns the table's disk record
 * manager and BLOB manager. Open reads metadata before counters, because reading metadata creates
 * the record manager that the counters are loaded into. Every write path (insert, update, delete,
 * empty) stores or frees BLOB values around the base-class step, then writes the counters and
 * commits; on failure, AbandonChange either discards the session's changes or takes back the
 * stored values inside a transaction. Read paths hold a TKRVDiskRead on the database for the
 * length of the base-class call.
 */
#include "engine/disk/disk_table_data.h"

#include <algorithm>
#include <vector>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/common/memory_stream.h"
#include "engine/core/record_layout.h"
#include "engine/disk/disk_database.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/free_space_manager.h"
#include "engine/disk/page_types.h"

namespace korvel {

namespace {

// Passed to WriteFile for the metadata file only. The most-updated file is written with 0 for
// both.
constexpr int kZlibMode = 1;
constexpr uint8_t kZlibAlgorithm = 1;

// Runs a step after a failure without letting its own failure hide the first one.
template <class Step>
void Quietly(Step step) noexcept {
  // The catch-all swallows every exception, so the function can stay noexcept and the caller's
  // pending exception is the one that propagates.
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

// The three files are bound to the database's page manager with their own page types. They stay
// unopened until Create or Open gives them a first page.
TKRVDiskTableData::TKRVDiskTableData(TKRVDiskDatabaseData& database, std::string_view tableName)
    : TKRVTableData(database, tableName),
      temporaryPages_(false),
      metadata_(database.File().PageManager(), ptTableMetaData),
      mostUpdated_(database.File().PageManager(), ptTableMostUpdated),
      locks_(database.File().PageManager(), ptTableLocks) {
  SetPageManager(&database.File().PageManager());
}

TKRVDiskTableData::~TKRVDiskTableData() = default;

TKRVDiskDatabase& TKRVDiskTableData::File() const { return DiskDatabase().File(); }
TKRVDiskPageManager& TKRVDiskTableData::Pages() const { return File().PageManager(); }
// The cast relies on Database() being the TKRVDiskDatabaseData passed to the constructor.
TKRVDiskDatabaseData& TKRVDiskTableData::DiskDatabase() const { return static_cast<TKRVDiskDatabaseData&>(Database()); }

// A closed table has no record manager, so this getter throws 20135 instead of dereferencing a
// null manager.
TKRVDiskRecordManager& TKRVDiskTableData::DiskRecordManager() const {
  if (!HasRecordManager()) throw KRVError(20135);
  return static_cast<TKRVDiskRecordManager&>(RecordManager());
}

TKRVDiskBlobManager& TKRVDiskTableData::BlobManager() const {
  if (blobs_ == nullptr) throw KRVError(20161);
  return *blobs_;
}

// Both managers are rebuilt together from the current FieldDefs and tableID_, replacing any
// earlier pair. For this reason field definitions must already be set.
void TKRVDiskTableData::CreateRecordManager() {
  SetRecordManager(std::make_unique<TKRVDiskRecordManager>(Pages(), FieldDefs(), tableID_));
  blobs_ = std::make_unique<TKRVDiskBlobManager>(Pages(), FieldDefs(), tableID_);
}

// ---- the files ----

void TKRVDiskTableData::WriteMetadata(int32_t sessionID) {
  TKRVMemoryStream stream;
  FieldDefs().SaveToStream(stream);
  TKRVIndexDefs persistent;
  for (int i = 0; i < IndexManager().IndexDefs().Count(); ++i) {
    const TKRVIndexDef& def = IndexManager().IndexDefs().GetItem(i);
    // Temporary indexes are copied out rather than saved, so they never reach the file and
    // disappear when the table closes.
    if (def.Temporary()) continue;
    auto copy = std::make_unique<TKRVIndexDef>();
    copy->Assign(def);
    persistent.Add(std::move(copy));
  }
  persistent.SaveToStream(stream);
  ConstraintManager().SaveToStream(stream);
  DiskRecordManager().SaveToStream(stream);
  BlobManager().SaveToStream(stream);
  metadata_.WriteFile(sessionID, stream.Memory(), kZlibMode, kZlibAlgorithm, static_cast<int32_t>(stream.Size()));
}

void TKRVDiskTableData::ReadMetadata(int32_t sessionID) {
  // The whole file is read into memory and replayed from position 0 through a memory stream.
  std::vector<uint8_t> content = metadata_.ReadAll(sessionID);
  TKRVMemoryStream stream;
  stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
  stream.SetPosition(0);
  TKRVFieldDefs fields;
  fields.LoadFromStream(stream);
  // A metadata file with no fields is rejected with the same error CreateTable gives for an empty
  // definition.
  if (fields.Count() == 0) throw KRVError(20128);
  FieldManager().SetFieldDefs(fields);
  // The index manager exists once definitions were given; its own stream form follows.
  TKRVTableData::SetIndexDefs(TKRVIndexDefs{});
  IndexManager().LoadFromStream(stream);
  ConstraintManager().LoadFromStream(stream);
  // The record manager is created only after SetFieldDefs, because it takes its record sizes from
  // the fields just loaded.
  CreateRecordManager();
  DiskRecordManager().LoadFromStream(stream);
  BlobManager().LoadFromStream(stream);
}

void TKRVDiskTableData::WriteMostUpdated(int32_t sessionID) {
  const TKRVAutoincCounters& counters = FieldManager().AutoincCounters();
  const int32_t n = FieldDefs().Count();
  // The layout is the field count n, then n eight-byte autoinc counters, then the version and the
  // record count. Example with n = 3: 36 bytes, counters at 4, 12 and 20, version at 28, count at
  // 32.
  std::vector<uint8_t> content(static_cast<size_t>(12 + 8 * n));
  StoreI32(content.data(), n);
  // Fields beyond the counters' Count() are written as 0.
  for (int32_t i = 0; i < n; ++i) StoreI64(content.data() + 4 + 8 * i, i < counters.Count() ? counters.Counter(i) : 0);
  StoreI32(content.data() + 4 + 8 * n, RecordManager().Version());
  StoreI32(content.data() + 8 + 8 * n, static_cast<int32_t>(RecordManager().RecordCount()));
  mostUpdated_.WriteFile(sessionID, content.data(), 0, 0, static_cast<int32_t>(content.size()));
}

void TKRVDiskTableData::ReadMostUpdated(int32_t sessionID) {
  const std::vector<uint8_t> content = mostUpdated_.ReadAll(sessionID);
  const int32_t n = FieldDefs().Count();
  // The file must match both its own leading count and the current field count. A table whose
  // fields changed since the last write fails here with 20164.
  if (content.size() != static_cast<size_t>(12 + 8 * n) || LoadI32(content.data()) != n) throw KRVError(20164);
  TKRVAutoincCounters& counters = FieldManager().AutoincCounters();
  counters.Reset(FieldDefs());
  for (int32_t i = 0; i < n; ++i) counters.SetCounter(i, LoadI64(content.data() + 4 + 8 * i));
  // SetCounters takes the count first, read from 8 + 8n, and the version second, read from 4 + 8n.
  DiskRecordManager().SetCounters(LoadI32(content.data() + 8 + 8 * n), LoadI32(content.data() + 4 + 8 * n));
}

// ---- create, open, close ----

void TKRVDiskTableData::CreateTable(TKRVTableCursor& cursor, const TKRVFieldDefs& fieldDefs,
                                    const TKRVIndexDefs& indexDefs, const TKRVConstraintDefs& constraintDefs) {
  // TAccess is held for the whole creation, including the Close at the end.
  TAccess access(*this);
  if (fieldDefs.Count() == 0) throw KRVError(20128);
  SetTableName(cursor.TableName());
  TKRVTableListFile::CheckName(TableName());
  TKRVDiskDatabase& file = File();
  // The new id is taken before LockTables and used by the managers and the table list entry.
  tableID_ = file.GetNextTableID();
  file.LockTables();
  // creating_ keeps DetachCursor from closing the table while creation is still under way.
  creating_ = true;
  auto& database = DiskDatabase();
  try {
    // The lock file has kLockBytesPerSlot bytes for each slot of the database file.
    locks_.Create(kLockBytesPerSlot * file.SlotCount());
    metadata_.Create(kSystemSessionID);
    mostUpdated_.Create(kSystemSessionID);
    SetFieldDefs(fieldDefs);
    SetIndexDefs(indexDefs);
    SetConstraintDefs(constraintDefs);
    CreateRecordManager();
    // The counters are written before the index root exists. The record count is 0 at this point.
    WriteMostUpdated(kSystemSessionID);
    DiskRecordManager().CreateStructures(kSystemSessionID);
    if (FieldManager().HasBlobFields()) BlobManager().CreateStructures(kSystemSessionID);
    IndexManager().CreateIndexes(kSystemSessionID);
    WriteMetadata(kSystemSessionID);
    // The entry records the first pages of the three files, and Open later finds them again
    // through GetTableInfo.
    file.AddTable(TKRVTableListEntry{TableName(), tableID_, metadata_.FirstPage(), mostUpdated_.FirstPage(),
                                     locks_.FirstPage()});
    // Everything above is made durable in a single system commit, and RollbackSystem undoes the
    // partial creation on failure.
    database.CommitSystem();
  } catch (...) {
    database.RollbackSystem();
    creating_ = false;
    // The table is always closed after creating, whether or not it succeeded. A cursor later opens
    // it through AttachCursor.
    Close();
    Quietly([&] { file.UnlockTables(); });
    throw;
  }
  creating_ = false;
  Close();
  file.UnlockTables();
}

void TKRVDiskTableData::Open(int32_t sessionID) {
  TKRVDiskDatabase& file = File();
  const TKRVTableListEntry entry = file.GetTableInfo(TableName());
  tableID_ = entry.TableID;
  try {
    // The files are reopened from the first pages stored in the table list entry.
    metadata_.Open(entry.MetadataPageNo);
    mostUpdated_.Open(entry.MostUpdatedPageNo);
    locks_.Open(entry.LocksPageNo);
    ReadMetadata(sessionID);
    // Repair mode always rebuilds the index and skips CheckRecordCount.
    bool rebuild = Pages().FreeSpace().RepairMode();
    try {
      ReadMostUpdated(sessionID);
      if (!rebuild) DiskRecordManager().CheckRecordCount(sessionID);
    } catch (const EKRVException&) {
      // A read-only file cannot be repaired, so unreadable or inconsistent counters end the open
      // there. Otherwise a rebuild is tried.
      if (file.ReadOnly()) throw;
      rebuild = true;
    }
    if (rebuild && !file.ReadOnly()) {
      // The rebuilt RecordCount is written straight back and committed outside any transaction.
      DiskRecordManager().RebuildPageIndex(sessionID, TableName());
      WriteMostUpdated(sessionID);
      TKRVTableData::CommitChanges(sessionID, false);
    }
  } catch (...) {
    // Changes made during a failed open, such as a partial rebuild, are discarded before the table
    // is closed.
    Quietly([&] { Pages().DiscardChanges(sessionID); });
    Close();
    throw;
  }
}

void TKRVDiskTableData::Close() noexcept {
  // The BLOB and record managers go before the files. Only the lock file's close may throw, and it
  // is run quietly, which lets Close stay noexcept.
  blobs_.reset();
  SetRecordManager(nullptr);
  metadata_.Close();
  mostUpdated_.Close();
  Quietly([&] { locks_.Close(); });
}

void TKRVDiskTableData::AttachCursor(TKRVTableCursor& cursor) {
  TAccess access(*this);
  // A cursor that has the table to itself shuts every other cursor of the process out, and
  // one that asks for it is refused while any other has the table open.
  const bool heldExclusively =
      std::any_of(Cursors().begin(), Cursors().end(), [](const TKRVTableCursor* c) { return c->Exclusive(); });
  // Example: with one shared cursor attached, a new exclusive cursor is refused with 20242. With
  // an exclusive cursor attached, every new cursor is refused.
  if (!Cursors().empty() && (cursor.Exclusive() || heldExclusively)) throw KRVError(20242, TableName());
  if (!IsOpen()) {
    // No table lock is taken while busy_ is set (DeleteTable already holds it) or on a read-only
    // file.
    const bool lock = !busy_ && !File().ReadOnly();
    if (lock) File().LockTables();
    try {
      Open(cursor.SessionID());
    } catch (...) {
      if (lock) Quietly([&] { File().UnlockTables(); });
      throw;
    }
    if (lock) File().UnlockTables();
  }
  TKRVTableData::AttachCursor(cursor);
}

void TKRVDiskTableData::DetachCursor(TKRVTableCursor& cursor) {
  TAccess access(*this);
  // BLOB values held in the cursor's record buffer are freed before the cursor leaves.
  if (blobs_ != nullptr && cursor.RecordBuffer() != nullptr) FreeRecordBlobs(cursor.RecordBuffer());
  TKRVTableData::DetachCursor(cursor);
  // The last cursor closes the table, except during a delete or a create, which close it
  // themselves.
  if (Cursors().empty() && !busy_ && !creating_) {
    const bool cacheLeft = blobs_ != nullptr && blobs_->CachedValueCount() != 0;
    Close();
    // The error is raised only after Close, so the table is closed even when values were left in
    // the BLOB cache.
    if (cacheLeft) throw KRVError(20150);
  }
}

// ---- drop, empty, rename ----

void TKRVDiskTableData::DeleteTable(int32_t sessionID, bool force) {
  // Not TAccess: the object is gone before the lock is left.
  platform::RecursiveLockGuard guard(Database().Lock());
  // The base class handles its part first. The disk structures go only if the table list still
  // names this table.
  TKRVTableData::DeleteTable(sessionID, force);
  auto& database = DiskDatabase();
  TKRVDiskDatabase& file = File();
  if (file.TableList().Exists(TableName())) {
    file.LockTables();
    busy_ = true;
    std::exception_ptr failure;
    try {
      if (!IsOpen()) Open(kSystemSessionID);
      TKRVIndexDefs& defs = IndexManager().IndexDefs();
      // Ids are gathered before any drop, so the loop never walks the definitions while DropIndex
      // may change them. Temporary indexes are not dropped here.
      std::vector<int32_t> ids;
      for (int i = 0; i < defs.Count(); ++i)
        if (!defs.GetItem(i).Temporary()) ids.push_back(defs.GetItem(i).ObjectID());
      for (int32_t id : ids) IndexManager().DropIndex(kSystemSessionID, id);
      if (FieldManager().HasBlobFields()) {
        // Every record's BLOB values are deleted before the BLOB structures are dropped, because
        // the records hold the references to them.
        ForEachRecord(kSystemSessionID, [&](const TKRVRecordID&, const uint8_t* record) { DeleteBlobsOf(kSystemSessionID, record); });
        BlobManager().DropStructures(kSystemSessionID);
      }
      DiskRecordManager().DropStructures(kSystemSessionID);
      locks_.Delete();
      metadata_.Delete(kSystemSessionID);
      mostUpdated_.Delete(kSystemSessionID);
    } catch (...) {
      // The failure is kept rather than thrown, so Close, the busy_ reset and the removal of the
      // entry still run.
      failure = std::current_exception();
    }
    Close();
    busy_ = false;
    try {
      // The entry goes whatever happened above: pages that could not be freed are leaked,
      // never left reachable from a table that is half gone.
      if (failure) {
        // On failure the partial system changes are rolled back before the entry is deleted and
        // committed on its own.
        database.RollbackSystem();
      }
      file.DeleteTable(TableName());
      database.CommitSystem();
    } catch (...) {
      // Only the first failure is rethrown, and a later one from this block never replaces it.
      if (!failure) failure = std::current_exception();
    }
    Quietly([&] { file.UnlockTables(); });
    if (failure) std::rethrow_exception(failure);
  }
  // With force set and cursors still attached, the object is kept, because those cursors still
  // reference it.
  if (force && !Cursors().empty()) return;
  // After FreeTable the object must not be used any further.
  database.FreeTable(*this);
}

void TKRVDiskTableData::EmptyTable(TKRVTableCursor& cursor) {
  TAccess access(*this);
  // A cursor that is not attached is attached only for this call and detached again on both paths.
  const bool attached = std::find(Cursors().begin(), Cursors().end(), &cursor) != Cursors().end();
  if (!attached) AttachCursor(cursor);
  try {
    const int32_t session = cursor.SessionID();
    // The version is read before the base step, so the bump below counts from the value before
    // emptying.
    const int32_t version = RecordManager().Version();
    TKRVTableData::EmptyTable(cursor);
    // BLOB values are deleted while the records that reference them still exist, that is, before
    // Clear.
    if (FieldManager().HasBlobFields())
      ForEachRecord(session, [&](const TKRVRecordID&, const uint8_t* record) { DeleteBlobsOf(session, record); });
    DiskRecordManager().Clear(session);
    // The count restarts; the change counter moves on, so that caches see the change.
    DiskRecordManager().SetCounters(0, static_cast<int32_t>(static_cast<uint32_t>(version) + 1u));
    FinishChange(cursor);
  } catch (...) {
    // A rollback that fails is swallowed so that the original error reaches the caller.
    Quietly([&] { RollbackChanges(cursor.SessionID(), cursor.InTransaction()); });
    if (!attached) DetachCursor(cursor);
    throw;
  }
  if (!attached) DetachCursor(cursor);
}

void TKRVDiskTableData::RenameTable(std::string_view newName) {
  TAccess access(*this);
  // The old name is copied before the in-memory rename changes TableName().
  const std::string oldName = TableName();
  TKRVTableListFile::CheckName(newName);
  TKRVTableData::RenameTable(newName);
  auto& database = DiskDatabase();
  TKRVDiskDatabase& file = File();
  file.LockTables();
  try {
    file.RenameTable(oldName, newName);
    database.CommitSystem();
  } catch (...) {
    database.RollbackSystem();
    // On failure the in-memory name goes back to the old one, because the table list file kept it.
    Quietly([&] { TKRVTableData::RenameTable(oldName); });
    Quietly([&] { file.UnlockTables(); });
    throw;
  }
  file.UnlockTables();
}

// ---- definitions ----

void TKRVDiskTableData::RenameField(std::string_view oldName, std::string_view newName) {
  TAccess access(*this);
  TKRVTableData::RenameField(oldName, newName);
  try {
    // The new field name reaches the file through the metadata stream. If writing or committing
    // fails, the in-memory rename is reversed.
    WriteMetadata(kSystemSessionID);
    DiskDatabase().CommitSystem();
  } catch (...) {
    Quietly([&] { TKRVTableData::RenameField(newName, oldName); });
    throw;
  }
}

int32_t TKRVDiskTableData::AddIndex(const TKRVIndexDef& indexDef, TKRVTableCursor& cursor) {
  TAccess access(*this);
  const int32_t id = TKRVTableData::AddIndex(indexDef, cursor);
  // A temporary index changes nothing on disk, since WriteMetadata leaves temporary definitions
  // out.
  if (!indexDef.Temporary()) {
    WriteMetadata(cursor.SessionID());
    TKRVTableData::CommitChanges(cursor.SessionID(), cursor.InTransaction());
  }
  return id;
}

void TKRVDiskTableData::DeleteIndex(int32_t indexID, TKRVTableCursor& cursor) {
  TAccess access(*this);
  // Whether the index is persistent is read before the base delete, since its definition is gone
  // afterwards.
  const TKRVIndexDef* def = IndexManager().IndexDefs().FindByObjectID(indexID);
  const bool persistent = def != nullptr && !def->Temporary();
  TKRVTableData::DeleteIndex(indexID, cursor);
  if (persistent) {
    WriteMetadata(cursor.SessionID());
    TKRVTableData::CommitChanges(cursor.SessionID(), cursor.InTransaction());
  }
}

// ---- counts and numbers ----

int64_t TKRVDiskTableData::GetRecordCount(int32_t) { return DiskRecordManager().RecordCount(); }

int64_t TKRVDiskTableData::PhysicalPositionCount() {
  TAccess access(*this);
  const int32_t last = DiskRecordManager().LastPage(0);
  // Numbers run from 0 to (last page + 1) × records per page − 1. Example with last page 4 and 8
  // per page: 40 positions. A table with no pages reports 1.
  return last < 0 ? 1 : (int64_t{last} + 1) * DiskRecordManager().RecordsPerPage();
}

int64_t TKRVDiskTableData::RecordIDToNumber(const TKRVRecordID& recordID) {
  // Number = page × records per page + slot. With 8 per page, page 4 slot 5 is 37.
  return int64_t{recordID.Number} * DiskRecordManager().RecordsPerPage() + recordID.Slot;
}

TKRVRecordID TKRVDiskTableData::NumberToRecordID(int64_t number) {
  const int32_t perPage = DiskRecordManager().RecordsPerPage();
  // This is the inverse of RecordIDToNumber: 37 with 8 per page gives page 4, slot 5.
  return TKRVRecordID{static_cast<int32_t>(number / perPage), static_cast<uint16_t>(number % perPage)};
}

void TKRVDiskTableData::SetPhysicalRecNo(TKRVTableCursor& cursor, int64_t recNo) {
  TAccess access(*this);
  TKRVRecordID id;
  // A record number below 1 is treated as 1. A number beyond the record count leaves the cursor
  // where it was.
  if (DiskRecordManager().GetRecordByOrdinal(cursor.SessionID(), std::max<int64_t>(recNo, 1), id)) cursor.SetRecordID(id);
}

int64_t TKRVDiskTableData::GetPhysicalRecNo(TKRVTableCursor& cursor) {
  TAccess access(*this);
  // The answer is -1 when the cursor's record no longer exists or its page is no longer indexed.
  return DiskRecordManager().GetOrdinal(cursor.SessionID(), cursor.RecordID());
}

// ---- commits ----

void TKRVDiskTableData::CommitChanges(int32_t sessionID, bool inTransaction) {
  // Inside a transaction nothing is applied here.
  if (!inTransaction) Database().ApplyChanges(sessionID);
}

void TKRVDiskTableData::RollbackChanges(int32_t sessionID, bool inTransaction) {
  // Inside a transaction the session's changes are left in place.
  if (inTransaction) return;
  Database().DiscardChanges(sessionID);
}

void TKRVDiskTableData::AfterRollback(int32_t sessionID) {
  TAccess access(*this);
  if (!IsOpen()) return;
  // The counters as the file has them now.
  ReadMostUpdated(sessionID);
  TKRVTableData::AfterRollback(sessionID);
}

void TKRVDiskTableData::FinishChange(TKRVTableCursor& cursor) {
  // The counters are written before the commit, so they go out in the same apply as the change.
  WriteMostUpdated(cursor.SessionID());
  CommitChanges(cursor.SessionID(), cursor.InTransaction());
}

void TKRVDiskTableData::AbandonChange(TKRVTableCursor& cursor, const std::function<void()>& takeBack) noexcept {
  // Outside a transaction the whole session's changes are discarded. Inside one, takeBack undoes
  // only what this call stored, and the counters are then written again. Every step runs quietly,
  // so the caller's exception survives.
  if (!cursor.InTransaction()) {
    Quietly([&] { RollbackChanges(cursor.SessionID(), false); });
    return;
  }
  if (!takeBack) return;
  Quietly(takeBack);
  Quietly([&] { FinishChange(cursor); });
}

// ---- records ----

void TKRVDiskTableData::DeleteBlobsOf(int32_t sessionID, const uint8_t* record) {
  const TKRVFieldDefs& fields = FieldDefs();
  for (int i = 0; i < fields.Count(); ++i) {
    // Null fields and non-BLOB fields have no value to delete.
    if (!IsBlobType(fields.GetItem(i).StorageType()) || IsFieldNull(record, i)) continue;
    BlobManager().DeleteValue(sessionID, BlobManager().Reference(record, i));
  }
}

bool TKRVDiskTableData::InsertRecord(TKRVTableCursor& cursor) {
  TAccess access(*this);
  if (!HasRecordManager()) throw KRVError(20136);
  uint8_t* buffer = cursor.RecordBuffer();
  if (buffer == nullptr) throw KRVError(20137);
  const int32_t session = cursor.SessionID();
  // changeSession_ lets RecordUpdated and RecordDeleted, which get no session, delete values under
  // the session that started the change.
  changeSession_ = session;
  bool done = false;
  try {
    // BLOB values are stored first, so the record that goes in already carries their references.
    BlobManager().StoreRecordBlobs(session, buffer);
    done = InsertRecordSteps(cursor);
  } catch (...) {
    // The values stored for a record that did not go in are taken back.
    AbandonChange(cursor, [&] { DeleteBlobsOf(session, buffer); });
    throw;
  }
  if (!done) {
    // A refused insert keeps no values it stored. The counters are still written and committed.
    DeleteBlobsOf(session, buffer);
    FinishChange(cursor);
  }
  return done;
}

bool TKRVDiskTableData::UpdateRecord(TKRVTableCursor& cursor) {
  TAccess access(*this);
  if (!HasRecordManager()) throw KRVError(20138);
  uint8_t* buffer = cursor.RecordBuffer();
  if (buffer == nullptr) throw KRVError(20139);
  const int32_t session = cursor.SessionID();
  changeSession_ = session;
  // The fields whose new values this update stores (the old ones go once it is done).
  std::vector<int> stored;
  for (int i = 0; i < FieldDefs().Count(); ++i)
    if (IsBlobType(FieldDefs().GetItem(i).StorageType()) && BlobManager().Modified(buffer, i)) stored.push_back(i);
  KRVBuffer before = NewRecordBuffer();
  std::copy(buffer, buffer + before.size(), before.data());
  // takeBack deletes only the newly stored values. The old ones are removed in RecordUpdated once
  // the update has gone through.
  auto takeBack = [&] {
    for (int i : stored)
      if (!IsFieldNull(buffer, i)) BlobManager().DeleteValue(session, BlobManager().Reference(buffer, i));
  };
  bool done = false;
  try {
    BlobManager().StoreRecordBlobs(session, buffer);
    done = UpdateRecordSteps(cursor);
  } catch (...) {
    AbandonChange(cursor, takeBack);
    throw;
  }
  if (!done) {
    takeBack();
    FinishChange(cursor);
  }
  return done;
}

void TKRVDiskTableData::RecordUpdated(const uint8_t* oldRecord, const uint8_t* newRecord) {
  if (!FieldManager().HasBlobFields()) return;
  const TKRVFieldDefs& fields = FieldDefs();
  for (int i = 0; i < fields.Count(); ++i) {
    if (!IsBlobType(fields.GetItem(i).StorageType()) || IsFieldNull(oldRecord, i)) continue;
    const TKRVBlobReference old = BlobManager().Reference(oldRecord, i);
    const TKRVBlobReference now = BlobManager().Reference(newRecord, i);
    // An old value is deleted when the field became null or now points to another value (page or
    // id differs). An unchanged reference keeps its value.
    if (IsFieldNull(newRecord, i) || old.PageNo != now.PageNo || old.ID != now.ID)
      BlobManager().DeleteValue(changeSession_, old);
  }
}

bool TKRVDiskTableData::DeleteRecord(TKRVTableCursor& cursor) {
  TAccess access(*this);
  if (!HasRecordManager()) throw KRVError(20138);
  changeSession_ = cursor.SessionID();
  try {
    return DeleteRecordSteps(cursor);
  } catch (...) {
    // Nothing was stored beforehand, so there is nothing to take back. Inside a transaction only
    // the counters are written again.
    AbandonChange(cursor, {});
    throw;
  }
}

// The deleted record's BLOB values go under the session recorded by DeleteRecord.
void TKRVDiskTableData::RecordDeleted(uint8_t* oldRecord) { DeleteBlobsOf(changeSession_, oldRecord); }

// ---- reads ----

void TKRVDiskTableData::Reload(int32_t sessionID) {
  TAccess access(*this);
  if (!IsOpen()) return;
  // Metadata comes first, because ReadMostUpdated needs the field definitions and record manager
  // it recreates.
  ReadMetadata(sessionID);
  ReadMostUpdated(sessionID);
}

int TKRVDiskTableData::GetRecord(TKRVTableCursor& cursor, TKRVGetRecordMode mode) {
  TKRVDiskRead read(DiskDatabase());
  return TKRVTableData::GetRecord(cursor, mode);
}

bool TKRVDiskTableData::LocateRecord(TKRVTableCursor& cursor, TKRVScanSearchConditionArray& conditions) {
  TKRVDiskRead read(DiskDatabase());
  return TKRVTableData::LocateRecord(cursor, conditions);
}

bool TKRVDiskTableData::FindKey(TKRVTableCursor& cursor, bool exclusive) {
  TKRVDiskRead read(DiskDatabase());
  return TKRVTableData::FindKey(cursor, exclusive);
}

void TKRVDiskTableData::SetRecNo(TKRVTableCursor& cursor, int64_t recNo) {
  TKRVDiskRead read(DiskDatabase());
  TKRVTableData::SetRecNo(cursor, recNo);
}

int64_t TKRVDiskTableData::GetRecNo(TKRVTableCursor& cursor) {
  TKRVDiskRead read(DiskDatabase());
  return TKRVTableData::GetRecNo(cursor);
}

int64_t TKRVDiskTableData::GetCursorRecordCount(TKRVTableCursor& cursor) {
  TKRVDiskRead read(DiskDatabase());
  // Called only for its check: a closed table fails with 20135 before the base class counts.
  DiskRecordManager();
  return TKRVTableData::GetCursorRecordCount(cursor);
}

// ---- BLOB values ----

void TKRVDiskTableData::WriteBlob(TKRVTableCursor& cursor, int fieldNo, TKRVFieldBlobStream& stream) {
  TAccess access(*this);
  // The stream is finished in every case, but the record is only changed when the stream was
  // modified.
  const TKRVBlobHeader header = stream.Finish();
  if (!stream.Modified()) return;
  uint8_t* record = cursor.RecordBuffer();
  if (record == nullptr) throw KRVError(20137);
  BlobManager().SetValue(record, fieldNo, header, &stream.StoredBytes(), nullptr);
}

void TKRVDiskTableData::SetBlobData(TKRVTableCursor&, int fieldNo, const TKRVBlobData& data, uint8_t* recordBuffer) {
  TAccess access(*this);
  if (recordBuffer == nullptr) throw KRVError(20137);
  // When a stored size is given, the data must hold at least that many bytes, or 40300 is raised
  // with the header's sizes.
  if (data.Header.StoredSize > 0 && data.Data.size() < static_cast<size_t>(data.Header.StoredSize))
    throw KRVError(40300, data.Header.BlockCount, data.Header.UncompressedSize, data.Header.StoredSize);
  BlobManager().SetValue(recordBuffer, fieldNo, data.Header, nullptr, data.Data.data());
}

void TKRVDiskTableData::FreeBlob(uint8_t* recordBuffer, int fieldNo) {
  // A null buffer or a closed table leaves nothing to free.
  if (recordBuffer == nullptr || blobs_ == nullptr) return;
  blobs_->FreeEntry(recordBuffer, fieldNo);
}

void TKRVDiskTableData::DiscardRecordBlobs(TKRVTableCursor& cursor) {
  TAccess access(*this);
  uint8_t* record = cursor.RecordBuffer();
  if (record == nullptr || blobs_ == nullptr || !FieldManager().HasBlobFields()) return;
  const TKRVFieldDefs& fields = FieldDefs();
  for (int i = 0; i < fields.Count(); ++i) {
    // Only values changed in the buffer since loading are dropped, and those fields become null.
    if (!IsBlobType(fields.GetItem(i).StorageType()) || !blobs_->Modified(record, i)) continue;
    blobs_->FreeEntry(record, i);
    SetFieldNull(record, i, true);
  }
}

std::unique_ptr<TKRVFieldBlobStream> TKRVDiskTableData::OpenBlobStream(TKRVTableCursor& cursor, bool, bool loadData,
                                                                       int fieldNo) {
  TAccess access(*this);
  TKRVDiskRead read(DiskDatabase());
  const TKRVFieldDef& f = CheckedBlobField(FieldDefs(), fieldNo, 10110);
  const uint8_t* record = cursor.RecordBuffer();
  // Without loadData or a record buffer, an empty stream is returned. A value with uncompressed
  // size 0 also gives an empty stream.
  if (!loadData || record == nullptr) return std::make_unique<TKRVFieldBlobStream>(fieldNo, f, true);
  const TKRVBlobData value = BlobManager().LoadValue(cursor.SessionID(), record, fieldNo);
  if (value.Header.UncompressedSize == 0) return std::make_unique<TKRVFieldBlobStream>(fieldNo, f, true);
  return std::make_unique<TKRVFieldBlobStream>(fieldNo, f, true, &value.Header, value.Data.data());
}

TKRVBlobData TKRVDiskTableData::GetBlobData(TKRVTableCursor& cursor, int fieldNo, const uint8_t* recordBuffer) {
  TAccess access(*this);
  TKRVDiskRead read(DiskDatabase());
  // A null buffer gives empty BLOB data rather than an error.
  if (recordBuffer == nullptr) return TKRVBlobData{};
  return BlobManager().LoadValue(cursor.SessionID(), recordBuffer, fieldNo);
}

}  // namespace korvel
