#include "engine/core/memory_table_data.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/common/memory_manager.h"
#include "engine/core/database_data.h"
#include "engine/core/record_layout.h"
#include "engine/core/session.h"

namespace korvel {

namespace {

// Memory a change may need per index for copies of pages it grows beyond their size: one
// page and one entry (at most a quarter page) per level.
constexpr int64_t kCopyBytesPerLevel = TKRVMemoryPageManager::kMemoryPageSize * 5 / 4;

}  // namespace

TKRVMemoryTableData::TKRVMemoryTableData(TKRVDatabaseData& database, std::string_view tableName, int32_t growth)
    : TKRVTableData(database, tableName), FGrowth(growth > 0 ? growth : kGrowth) {
  SetPageManager(&FPageManager);
  SetTemporaryFlag(1);
}

TKRVMemoryTableData::~TKRVMemoryTableData() {
  for (TKRVTransactionJournal* journal : journals_) journal->ForgetTable(*this);
  FreeAllBlobs();
}

TKRVMemoryRecordManager& TKRVMemoryTableData::MemoryRecordManager() const {
  if (!HasRecordManager()) throw KRVError(10009);
  return static_cast<TKRVMemoryRecordManager&>(RecordManager());
}

void TKRVMemoryTableData::CreateRecordManager() {
  auto manager = std::make_unique<TKRVMemoryRecordManager>(FieldDefs().MemoryRecordSize(), FGrowth);
  // A freed slot takes a new record only when no cursor stands on it.
  manager->SetSlotReusable([this](int32_t slot) {
    for (const TKRVTableCursor* cursor : Cursors())
      if (cursor->RecordID().Number == slot) return false;
    return true;
  });
  SetRecordManager(std::move(manager));
}

void TKRVMemoryTableData::SetConstraintDefs(const TKRVConstraintDefs& constraintDefs) {
  TAccess access(*this);
  TKRVConstraintDefs copy;
  TKRVBaseConstraintManager::CopyDefinitions(constraintDefs, copy, 30040);
  for (int i = 0; i < copy.Count(); ++i) copy.GetItem(i).SetObjectID(Database().NextObjectID());
  ConstraintManager().Assign(copy, 30040);
}

void TKRVMemoryTableData::CreateTable(TKRVTableCursor& cursor, const TKRVFieldDefs& fieldDefs,
                                      const TKRVIndexDefs& indexDefs, const TKRVConstraintDefs& constraintDefs) {
  TAccess access(*this);
  if (fieldDefs.Count() == 0) throw KRVError(10025);
  SetTableName(cursor.TableName());
  CreateStructures(cursor, fieldDefs, indexDefs, constraintDefs, 30040);
  FinishChange(cursor);
}

void TKRVMemoryTableData::DeleteTable(int32_t sessionID, bool force) { DeleteAndFreeSelf(sessionID, force); }

void TKRVMemoryTableData::FreeStoredBlocks(const uint8_t* record) noexcept {
  const TKRVFieldDefs& fields = FieldDefs();
  for (int i = 0; i < fields.Count(); ++i) {
    const TKRVFieldDef& f = fields.GetItem(i);
    if (!IsBlobType(f.StorageType()) || IsFieldNull(record, i)) continue;
    void* block = BlobBlock(record, f);
    TKRVMemoryManager::Instance().FreeMemNoThrow(block);
  }
}

void TKRVMemoryTableData::FreeAllBlobs() noexcept {
  if (!HasRecordManager() || !FieldManager().HasBlobFields()) return;
  static_cast<TKRVMemoryRecordManager&>(RecordManager())
      .ForEachLiveSlot([this](int32_t, const uint8_t* record) { FreeStoredBlocks(record); });
}

void TKRVMemoryTableData::EmptyTable(TKRVTableCursor& cursor) {
  TAccess access(*this);
  TKRVTransactionJournal* journal = JournalOf(cursor);
  if (journal == nullptr) {
    TKRVTableData::EmptyTable(cursor);
    FreeAllBlobs();
    MemoryRecordManager().Clear(cursor.SessionID());
    FinishChange(cursor);
    return;
  }
  // Every record becomes a journaled delete; the copies are made before anything changes.
  struct TRemoved {
    TKRVRecordID ID;
    KRVBuffer Record;
    std::vector<void*> Blocks;
  };
  std::vector<TRemoved> removed;
  removed.reserve(static_cast<size_t>(MemoryRecordManager().RecordCount()));
  MemoryRecordManager().ForEachLiveSlot([&](int32_t slot, const uint8_t* record) {
    KRVBuffer copy(static_cast<size_t>(MemoryRecordManager().RecordSize()));
    std::memcpy(copy.data(), record, copy.size());
    removed.push_back(TRemoved{TKRVRecordID{slot, 0}, std::move(copy), ReplacedBlocks(record, nullptr)});
  });
  journal->Reserve(*this, removed.size());
  TKRVTableData::EmptyTable(cursor);
  MemoryRecordManager().Clear(cursor.SessionID());
  for (TRemoved& r : removed)
    journal->Record(*this, TKRVTransactionJournal::TChange::Deleted, r.ID, std::move(r.Record), std::move(r.Blocks));
  FinishChange(cursor);
}

int64_t TKRVMemoryTableData::GetRecordCount(int32_t) { return MemoryRecordManager().RecordCount(); }

int64_t TKRVMemoryTableData::GetCursorRecordCount(TKRVTableCursor& cursor) {
  MemoryRecordManager();
  return TKRVTableData::GetCursorRecordCount(cursor);
}

int64_t TKRVMemoryTableData::PhysicalPositionCount() {
  const TKRVMemoryRecordManager& records = MemoryRecordManager();
  return records.RecordCount() == 0 ? 0 : int64_t{records.MaxSlot()} + 1;
}

void TKRVMemoryTableData::SetPhysicalRecNo(TKRVTableCursor& cursor, int64_t recNo) {
  TAccess access(*this);
  const int32_t slot = MemoryRecordManager().SlotOfNumber(recNo);
  if (slot >= 0) cursor.SetRecordID(TKRVRecordID{slot, 0});
}

int64_t TKRVMemoryTableData::GetPhysicalRecNo(TKRVTableCursor& cursor) {
  TAccess access(*this);
  return MemoryRecordManager().NumberOfSlot(cursor.RecordID().Number);
}

// ---- record operations ----

void TKRVMemoryTableData::PrepareChange(TKRVTableCursor&) { ReserveForChange(); }

void TKRVMemoryTableData::ReserveForChange() {
  const int indexes = IndexManager().IndexDefs().Count();
  if (indexes == 0) return;
  // A change of an index adds at most one page per level and one more at the root; a tree
  // of n pages has at most 1 + log2(n) levels.
  const int32_t levels = 2 + std::bit_width(static_cast<uint32_t>(std::max(FPageManager.UsedPageCount(), 1)));
  FPageManager.ReserveFreePages(indexes * levels);
  TKRVMemoryManager& memory = TKRVMemoryManager::Instance();
  const int64_t limit = memory.Limit();
  if (limit > 0 && limit - memory.AllocatedBytes() < int64_t{indexes} * levels * kCopyBytesPerLevel)
    throw KRVError(30004, limit);
}

void TKRVMemoryTableData::FinishChange(TKRVTableCursor& cursor) { FPageManager.ApplyChanges(cursor.SessionID()); }

bool TKRVMemoryTableData::InsertRecord(TKRVTableCursor& cursor) {
  TAccess access(*this);
  if (!HasRecordManager()) throw KRVError(10010);
  if (cursor.RecordBuffer() == nullptr) throw KRVError(10018);
  TKRVTransactionJournal* journal = JournalOf(cursor);
  if (journal != nullptr) journal->Reserve(*this);
  if (!InsertRecordSteps(cursor)) return false;
  if (journal != nullptr) journal->Record(*this, TKRVTransactionJournal::TChange::Inserted, cursor.RecordID(), {}, {});
  return true;
}

namespace {

// Sets a flag for a scope.
class TFlagScope {
 public:
  explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagScope() { flag_ = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

bool TKRVMemoryTableData::UpdateRecord(TKRVTableCursor& cursor) {
  TAccess access(*this);
  if (!HasRecordManager()) throw KRVError(10014);
  if (cursor.RecordBuffer() == nullptr) throw KRVError(10017);
  TKRVTransactionJournal* journal = JournalOf(cursor);
  const TKRVRecordID id = cursor.RecordID();
  if (journal == nullptr || !MemoryRecordManager().IsLive(id.Number)) return UpdateRecordSteps(cursor);
  journal->Reserve(*this);
  KRVBuffer old = CopyOfRecord(id);
  std::vector<void*> replaced = ReplacedBlocks(old.data(), cursor.RecordBuffer());
  {
    TFlagScope keep(journalKeepsBlocks_);
    if (!UpdateRecordSteps(cursor)) return false;
  }
  journal->Record(*this, TKRVTransactionJournal::TChange::Updated, id, std::move(old), std::move(replaced));
  return true;
}

bool TKRVMemoryTableData::DeleteRecord(TKRVTableCursor& cursor) {
  TAccess access(*this);
  if (!HasRecordManager()) throw KRVError(10013);
  TKRVTransactionJournal* journal = JournalOf(cursor);
  const TKRVRecordID id = cursor.RecordID();
  if (journal == nullptr || cursor.Bof() || cursor.Eof() || !MemoryRecordManager().IsLive(id.Number))
    return DeleteRecordSteps(cursor);
  journal->Reserve(*this);
  KRVBuffer old = CopyOfRecord(id);
  std::vector<void*> blocks = ReplacedBlocks(old.data(), nullptr);
  {
    TFlagScope keep(journalKeepsBlocks_);
    if (!DeleteRecordSteps(cursor)) return false;
  }
  journal->Record(*this, TKRVTransactionJournal::TChange::Deleted, id, std::move(old), std::move(blocks));
  return true;
}

void TKRVMemoryTableData::RecordDeleted(uint8_t* oldRecord) {
  if (!journalKeepsBlocks_) TKRVTableData::RecordDeleted(oldRecord);
}

// ---- the transaction journal ----

TKRVTransactionJournal* TKRVMemoryTableData::JournalOf(const TKRVTableCursor& cursor) noexcept {
  const TKRVBaseSession* session = cursor.Session();
  return session == nullptr ? nullptr : session->TransactionJournal();
}

void TKRVMemoryTableData::JoinJournal(TKRVTransactionJournal& journal) { journals_.push_back(&journal); }

void TKRVMemoryTableData::LeaveJournal(TKRVTransactionJournal& journal) noexcept { std::erase(journals_, &journal); }

std::vector<void*> TKRVMemoryTableData::ReplacedBlocks(const uint8_t* oldRecord, const uint8_t* newRecord) const {
  std::vector<void*> blocks;
  if (!FieldManager().HasBlobFields()) return blocks;
  const TKRVFieldDefs& fields = FieldDefs();
  for (int i = 0; i < fields.Count(); ++i) {
    const TKRVFieldDef& f = fields.GetItem(i);
    if (!IsBlobType(f.StorageType()) || IsFieldNull(oldRecord, i)) continue;
    void* old = BlobBlock(oldRecord, f);
    const uint8_t* now = newRecord == nullptr || IsFieldNull(newRecord, i) ? nullptr : BlobBlock(newRecord, f);
    if (old != nullptr && old != now) blocks.push_back(old);
  }
  return blocks;
}

KRVBuffer TKRVMemoryTableData::CopyOfRecord(const TKRVRecordID& id) const {
  const uint8_t* stored = MemoryRecordManager().RecordAt(id.Number);
  if (stored == nullptr) throw KRVError(40204, id.Number, TableName());
  KRVBuffer copy(static_cast<size_t>(MemoryRecordManager().RecordSize()));
  std::memcpy(copy.data(), stored, copy.size());
  return copy;
}

void TKRVMemoryTableData::RevertInsert(int32_t sessionID, const TKRVRecordID& id) {
  TAccess access(*this);
  KRVBuffer current = CopyOfRecord(id);
  ReserveForChange();
  IndexManager().DeleteKeys(TKRVIndexRow{sessionID, current.data(), nullptr, id});
  TKRVRecordID deleted = id;
  MemoryRecordManager().DeleteRecord(sessionID, deleted);
  FreeStoredBlocks(current.data());
  FPageManager.ApplyChanges(sessionID);
}

void TKRVMemoryTableData::RevertUpdate(int32_t sessionID, const TKRVRecordID& id, const uint8_t* oldRecord) {
  TAccess access(*this);
  KRVBuffer current = CopyOfRecord(id);
  const std::vector<void*> stored = ReplacedBlocks(current.data(), oldRecord);
  ReserveForChange();
  const TKRVIndexRow row{sessionID, oldRecord, current.data(), id};
  IndexManager().UpdateKeys(row);
  MemoryRecordManager().UpdateRecord(sessionID, oldRecord, id);
  for (void* block : stored) TKRVMemoryManager::Instance().FreeMemNoThrow(block);
  FPageManager.ApplyChanges(sessionID);
}

void TKRVMemoryTableData::RevertDelete(int32_t sessionID, const TKRVRecordID& id, const uint8_t* oldRecord) {
  TAccess access(*this);
  ReserveForChange();
  if (!MemoryRecordManager().RestoreRecord(oldRecord, id)) throw KRVError(40204, id.Number, TableName());
  try {
    IndexManager().InsertKeys(TKRVIndexRow{sessionID, oldRecord, nullptr, id});
  } catch (...) {
    TKRVRecordID restored = id;
    MemoryRecordManager().DeleteRecord(sessionID, restored);
    FPageManager.ApplyChanges(sessionID);
    throw;
  }
  FPageManager.ApplyChanges(sessionID);
}

void TKRVMemoryTableData::RecordUpdated(const uint8_t* oldRecord, const uint8_t* newRecord) {
  if (journalKeepsBlocks_ || !FieldManager().HasBlobFields()) return;
  const TKRVFieldDefs& fields = FieldDefs();
  for (int i = 0; i < fields.Count(); ++i) {
    const TKRVFieldDef& f = fields.GetItem(i);
    if (!IsBlobType(f.StorageType()) || IsFieldNull(oldRecord, i)) continue;
    void* old = BlobBlock(oldRecord, f);
    const uint8_t* now = IsFieldNull(newRecord, i) ? nullptr : BlobBlock(newRecord, f);
    if (old != now) TKRVMemoryManager::Instance().FreeMemNoThrow(old);
  }
}

// ---- BLOB values ----

uint8_t* TKRVMemoryTableData::BlobBlock(const uint8_t* record, const TKRVFieldDef& field) noexcept {
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(LoadU64(record + field.MemoryOffset())));
}

void TKRVMemoryTableData::SetBlobBlock(uint8_t* record, const TKRVFieldDef& field, const uint8_t* block) noexcept {
  StoreU64(record + field.MemoryOffset(), static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block)));
}

const TKRVFieldDef& TKRVMemoryTableData::BlobField(int fieldNo, int code) const {
  return CheckedBlobField(FieldDefs(), fieldNo, code);
}

const uint8_t* TKRVMemoryTableData::StoredBlock(TKRVTableCursor& cursor, int fieldNo) const {
  if (cursor.Bof() || cursor.Eof()) return nullptr;
  const uint8_t* stored = MemoryRecordManager().RecordAt(cursor.RecordID().Number);
  if (stored == nullptr || IsFieldNull(stored, fieldNo)) return nullptr;
  return BlobBlock(stored, FieldDefs().GetItem(fieldNo));
}

void TKRVMemoryTableData::DropUnstoredBlock(TKRVTableCursor& cursor, int fieldNo, uint8_t* record) {
  const TKRVFieldDef& f = FieldDefs().GetItem(fieldNo);
  if (IsFieldNull(record, fieldNo)) return;
  void* block = BlobBlock(record, f);
  if (block != nullptr && block != StoredBlock(cursor, fieldNo)) TKRVMemoryManager::Instance().FreeMem(block);
  SetBlobBlock(record, f, nullptr);
  SetFieldNull(record, fieldNo, true);
}

uint8_t* TKRVMemoryTableData::NewBlock(const TKRVBlobHeader& header, TKRVStream* source, const uint8_t* bytes) {
  if (header.BlockCount < 0 || header.BlockCount > INT32_MAX || header.StoredSize < 0 || header.UncompressedSize < 0)
    throw KRVError(40300, header.BlockCount, header.UncompressedSize, header.StoredSize);
  KRVBuffer block(static_cast<size_t>(kBlobBlockHeaderSize + header.StoredSize));
  StoreI32(block.data(), static_cast<int32_t>(header.BlockCount));
  StoreI64(block.data() + 4, header.UncompressedSize);
  if (bytes != nullptr) {
    std::memcpy(block.data() + kBlobBlockHeaderSize, bytes, static_cast<size_t>(header.StoredSize));
  } else if (header.StoredSize > 0) {
    source->SetPosition(0);
    const int64_t read = source->Read(block.data() + kBlobBlockHeaderSize, header.StoredSize);
    if (read != header.StoredSize) throw KRVError(10117, source->Position(), source->Size(), header.StoredSize, read);
  }
  return block.Release();
}

void TKRVMemoryTableData::WriteBlob(TKRVTableCursor& cursor, int fieldNo, TKRVFieldBlobStream& stream) {
  TAccess access(*this);
  const TKRVFieldDef& f = BlobField(fieldNo, 10118);
  const TKRVBlobHeader header = stream.Finish();
  if (!stream.Modified()) return;
  uint8_t* record = cursor.RecordBuffer();
  if (record == nullptr) throw KRVError(10018);
  uint8_t* block = header.UncompressedSize == 0 ? nullptr : NewBlock(header, &stream.StoredBytes(), nullptr);
  DropUnstoredBlock(cursor, fieldNo, record);
  if (block == nullptr) return;
  SetBlobBlock(record, f, block);
  SetFieldNull(record, fieldNo, false);
}

void TKRVMemoryTableData::SetBlobData(TKRVTableCursor& cursor, int fieldNo, const TKRVBlobData& data,
                                      uint8_t* recordBuffer) {
  TAccess access(*this);
  const TKRVFieldDef& f = BlobField(fieldNo, 10118);
  if (recordBuffer == nullptr) throw KRVError(10017);
  uint8_t* block = data.Header.StoredSize == 0 ? nullptr : NewBlock(data.Header, nullptr, data.Data.data());
  DropUnstoredBlock(cursor, fieldNo, recordBuffer);
  if (block == nullptr) return;
  SetBlobBlock(recordBuffer, f, block);
  SetFieldNull(recordBuffer, fieldNo, false);
}

void TKRVMemoryTableData::FreeBlob(uint8_t* recordBuffer, int fieldNo) {
  if (recordBuffer == nullptr || !FieldManager().HasBlobFields()) return;
  const TKRVFieldDef& f = BlobField(fieldNo, 10118);
  if (IsFieldNull(recordBuffer, fieldNo)) return;
  void* block = BlobBlock(recordBuffer, f);
  if (block == nullptr) throw EKRVException(10118, "Nil pointer occured");
  TKRVMemoryManager::Instance().FreeMem(block);
  SetBlobBlock(recordBuffer, f, nullptr);
  SetFieldNull(recordBuffer, fieldNo, true);
}

void TKRVMemoryTableData::DiscardRecordBlobs(TKRVTableCursor& cursor) {
  TAccess access(*this);
  uint8_t* record = cursor.RecordBuffer();
  if (record == nullptr || !FieldManager().HasBlobFields()) return;
  const TKRVFieldDefs& fields = FieldDefs();
  for (int i = 0; i < fields.Count(); ++i) {
    if (!IsBlobType(fields.GetItem(i).StorageType()) || IsFieldNull(record, i)) continue;
    if (BlobBlock(record, fields.GetItem(i)) != StoredBlock(cursor, i)) DropUnstoredBlock(cursor, i, record);
  }
}

std::unique_ptr<TKRVFieldBlobStream> TKRVMemoryTableData::OpenBlobStream(TKRVTableCursor& cursor, bool, bool loadData,
                                                                         int fieldNo) {
  TAccess access(*this);
  const TKRVFieldDef& f = BlobField(fieldNo, 10110);
  const uint8_t* record = cursor.RecordBuffer();
  if (!loadData || record == nullptr || IsFieldNull(record, fieldNo))
    return std::make_unique<TKRVFieldBlobStream>(fieldNo, f, true);
  const uint8_t* block = BlobBlock(record, f);
  if (block == nullptr) throw KRVError(10112);
  TKRVBlobHeader header;
  header.BlockCount = LoadI32(block);
  header.UncompressedSize = LoadI64(block + 4);
  header.StoredSize = static_cast<int64_t>(TKRVMemoryManager::Instance().BlockSize(block)) - kBlobBlockHeaderSize;
  return std::make_unique<TKRVFieldBlobStream>(fieldNo, f, true, &header, block + kBlobBlockHeaderSize);
}

TKRVBlobData TKRVMemoryTableData::GetBlobData(TKRVTableCursor&, int fieldNo, const uint8_t* recordBuffer) {
  TAccess access(*this);
  const TKRVFieldDef& f = BlobField(fieldNo, 10118);
  TKRVBlobData data;
  if (recordBuffer == nullptr || IsFieldNull(recordBuffer, fieldNo)) return data;
  const uint8_t* block = BlobBlock(recordBuffer, f);
  if (block == nullptr) throw KRVError(10511);
  data.Header.BlockCount = LoadI32(block);
  data.Header.UncompressedSize = LoadI64(block + 4);
  data.Header.StoredSize = static_cast<int64_t>(TKRVMemoryManager::Instance().BlockSize(block)) - kBlobBlockHeaderSize;
  if (data.Header.StoredSize > 0) {
    data.Data = KRVBuffer(static_cast<size_t>(data.Header.StoredSize));
    std::memcpy(data.Data.data(), block + kBlobBlockHeaderSize, static_cast<size_t>(data.Header.StoredSize));
  }
  return data;
}

}  // namespace korvel
