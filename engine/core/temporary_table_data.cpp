/*
 * Implements a temporary table's storage on its own page manager, record manager and BLOB stream,
 * all chosen by the cursor's KeepInMemory at CreateTable. Changes go through the base class steps:
 * PrepareChange reserves pages and memory, and FinishChange passes the session to the page
 * manager. A BLOB value is an entry (a header plus the stored bytes) appended to the stream, and
 * the record's field slot holds the entry's position. Entries are only ever appended; EmptyTable
 * replaces the stream and so discards all of them.
 */
#include "engine/core/temporary_table_data.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/common/memory_manager.h"
#include "engine/common/memory_stream.h"
#include "engine/core/database_data.h"
#include "engine/core/record_layout.h"
#include "engine/stream/temporary_stream.h"

namespace korvel {

namespace {

// Memory a change may need per index level: a copy of a grown page, a new file page and a
// page read from the file.
constexpr int64_t kCopyBytesPerLevel = int64_t{TKRVTemporaryPageManager::kTemporaryPageSize} * 3;

}  // namespace

TKRVTemporaryTableData::TKRVTemporaryTableData(TKRVDatabaseData& database, std::string_view tableName, int32_t growth,
                                               int32_t bufferRecords)
    : TKRVTableData(database, tableName), FGrowth(growth), FBufferRecords(bufferRecords) {}

TKRVTemporaryTableData::~TKRVTemporaryTableData() = default;

// Raises 10133 before CreateTable has made the page manager; TemporaryRecordManager raises the
// same error before a record manager exists.
TKRVTemporaryPageManager& TKRVTemporaryTableData::TemporaryPageManager() const {
  if (FPageManager == nullptr) throw KRVError(10133);
  return *FPageManager;
}

TKRVTemporaryRecordManager& TKRVTemporaryTableData::TemporaryRecordManager() const {
  if (!HasRecordManager()) throw KRVError(10133);
  return static_cast<TKRVTemporaryRecordManager&>(RecordManager());
}

// Reads FKeepInMemory, which CreateTable takes from the cursor.
void TKRVTemporaryTableData::CreateRecordManager() {
  SetRecordManager(std::make_unique<TKRVTemporaryRecordManager>(FieldDefs().MemoryRecordSize(), FKeepInMemory, FGrowth,
                                                                FBufferRecords));
}

void TKRVTemporaryTableData::NewBlobStream() {
  // Without BLOB fields there is no stream, and the BLOB methods below then raise 10144, 10506 or
  // 10140. Each call replaces the stream, so every earlier entry is dropped.
  if (!FieldManager().HasBlobFields()) {
    FBlobStream.reset();
    return;
  }
  if (FKeepInMemory)
    FBlobStream = std::make_unique<TKRVMemoryStream>();
  else
    FBlobStream = std::make_unique<TKRVTemporaryStream>(true);
}

void TKRVTemporaryTableData::CreateTable(TKRVTableCursor& cursor, const TKRVFieldDefs& fieldDefs,
                                         const TKRVIndexDefs& indexDefs, const TKRVConstraintDefs& constraintDefs) {
  TAccess access(*this);
  if (fieldDefs.Count() == 0) throw KRVError(10132);
  SetTableName(cursor.TableName());
  // Read first because the page manager and BLOB stream made below depend on it, and
  // CreateRecordManager reads it as well.
  FKeepInMemory = cursor.KeepInMemory();
  FPageManager = std::make_unique<TKRVTemporaryPageManager>(FKeepInMemory);
  // The base class gets a non-owning pointer; ownership stays with FPageManager.
  SetPageManager(FPageManager.get());
  CreateStructures(cursor, fieldDefs, indexDefs, constraintDefs, 30058);
  NewBlobStream();
  FinishChange(cursor);
}

void TKRVTemporaryTableData::DeleteTable(int32_t sessionID, bool force) { DeleteAndFreeSelf(sessionID, force); }

void TKRVTemporaryTableData::EmptyTable(TKRVTableCursor& cursor) {
  TAccess access(*this);
  TKRVTableData::EmptyTable(cursor);
  // After the base class has emptied the table, Clear drops every record, the write buffer and the
  // record file.
  TemporaryRecordManager().Clear(cursor.SessionID());
  // BLOB values keep working in the emptied table: a new, empty stream of entries.
  NewBlobStream();
  FinishChange(cursor);
}

int64_t TKRVTemporaryTableData::GetRecordCount(int32_t) { return TemporaryRecordManager().RecordCount(); }

int64_t TKRVTemporaryTableData::GetCursorRecordCount(TKRVTableCursor& cursor) {
  // Called only for its 10133 check, before the base class counts.
  TemporaryRecordManager();
  return TKRVTableData::GetCursorRecordCount(cursor);
}

int64_t TKRVTemporaryTableData::PhysicalPositionCount() { return TemporaryRecordManager().RecordCount(); }

void TKRVTemporaryTableData::SetPhysicalRecNo(TKRVTableCursor& cursor, int64_t recNo) {
  // recNo is 1-based, and values of 1 or lower map to record 0: recNo 5 is record 4, and
  // GetPhysicalRecNo answers 5 for it again.
  cursor.SetRecordID(NumberToRecordID(recNo <= 1 ? 0 : recNo - 1));
}

int64_t TKRVTemporaryTableData::GetPhysicalRecNo(TKRVTableCursor& cursor) { return RecordIDToNumber(cursor.RecordID()) + 1; }

void TKRVTemporaryTableData::PrepareChange(TKRVTableCursor&) {
  const int indexes = IndexManager().IndexDefs().Count();
  if (indexes == 0) return;
  // The level estimate grows with the bit width of the used page count: 100 pages give 2 + 7 = 9
  // levels, so 3 indexes reserve 27 pages.
  const int32_t levels = 2 + std::bit_width(static_cast<uint32_t>(std::max(FPageManager->UsedPageCount(), 1)));
  FPageManager->ReserveFreePages(indexes * levels);
  TKRVMemoryManager& memory = TKRVMemoryManager::Instance();
  const int64_t limit = memory.Limit();
  // When a memory limit is set (0 skips the check), 27 levels need 27 x 12288 = 331776 free bytes
  // (three pages per level); otherwise 30004 is raised.
  if (limit > 0 && limit - memory.AllocatedBytes() < int64_t{indexes} * levels * kCopyBytesPerLevel)
    throw KRVError(30004, limit);
}

void TKRVTemporaryTableData::FinishChange(TKRVTableCursor& cursor) { FPageManager->ApplyChanges(cursor.SessionID()); }

bool TKRVTemporaryTableData::InsertRecord(TKRVTableCursor& cursor) {
  TAccess access(*this);
  if (!HasRecordManager()) throw KRVError(10134);
  if (cursor.RecordBuffer() == nullptr) throw KRVError(10135);
  return InsertRecordSteps(cursor);
}

// ---- BLOB values ----

int64_t TKRVTemporaryTableData::EntryPosition(const uint8_t* record, const TKRVFieldDef& field) const noexcept {
  // The slot holds the 8-byte stream position that WriteBlob or SetBlobData stored there.
  return LoadI64(record + field.MemoryOffset());
}

// Appends an entry at the stream's end and returns its position. The header holds BlockCount (4
// bytes), then UncompressedSize and StoredSize (8 bytes each), at offsets 0, 4 and 12. StoredSize
// bytes follow, taken from `bytes` when given and otherwise copied from `source`.
int64_t TKRVTemporaryTableData::AppendEntry(const TKRVBlobHeader& header, TKRVStream* source, const uint8_t* bytes,
                                            int writeCode) {
  TKRVStream& stream = *FBlobStream;
  // A negative size, or a block count beyond the int32 range, raises 40300 before anything is
  // written.
  if (header.BlockCount < 0 || header.BlockCount > INT32_MAX || header.StoredSize < 0 || header.UncompressedSize < 0)
    throw KRVError(40300, header.BlockCount, header.UncompressedSize, header.StoredSize);
  const int64_t position = stream.Seek(0, TKRVSeekOrigin::End);
  uint8_t raw[kBlobEntryHeaderSize];
  StoreI32(raw, static_cast<int32_t>(header.BlockCount));
  StoreI64(raw + 4, header.UncompressedSize);
  StoreI64(raw + 12, header.StoredSize);
  try {
    const int64_t written = stream.Write(raw, kBlobEntryHeaderSize);
    if (written != kBlobEntryHeaderSize)
      throw KRVError(writeCode, stream.Position(), stream.Size(), kBlobEntryHeaderSize, written);
    if (bytes != nullptr) {
      const int64_t done = stream.Write(bytes, header.StoredSize);
      if (done != header.StoredSize) throw KRVError(writeCode, stream.Position(), stream.Size(), header.StoredSize, done);
    } else if (header.StoredSize > 0) {
      // The stored bytes go over in pieces of the copy block size.
      source->SetPosition(0);
      KRVBuffer piece(static_cast<size_t>(std::min<int64_t>(header.StoredSize, TKRVStream::kDefaultCopyBlockSize)));
      // Example: a StoredSize of two and a half pieces is copied as two full pieces and one half
      // piece; a short read of the source raises 10142.
      for (int64_t left = header.StoredSize; left > 0;) {
        const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(piece.size()));
        if (source->Read(piece.data(), n) != n) throw KRVError(10142, source->Position(), source->Size(), n, 0);
        const int64_t done = stream.Write(piece.data(), n);
        if (done != n) throw KRVError(writeCode, stream.Position(), stream.Size(), n, done);
        left -= n;
      }
    }
  } catch (...) {
    // A half-written entry is cut off again, so no later entry follows it.
    try {
      // Errors from the truncation itself are swallowed, so the error that is rethrown is the
      // original one.
      stream.SetSize(position);
    } catch (...) {
    }
    throw;
  }
  return position;
}

// Reads the entry at `position` and leaves the stream's position where it was, on success and on
// error alike. seekCode and readCode let each caller report its own errors.
TKRVBlobData TKRVTemporaryTableData::ReadEntry(int64_t position, int seekCode, int readCode) {
  TKRVStream& stream = *FBlobStream;
  const int64_t saved = stream.Position();
  const int64_t size = stream.Size();
  TKRVBlobData data;
  try {
    // The whole header must lie inside the stream, otherwise 40302 is raised.
    if (position < 0 || position > size - kBlobEntryHeaderSize) throw KRVError(40302, position, size);
    if (stream.Seek(position, TKRVSeekOrigin::Beginning) != position)
      throw KRVError(seekCode, position, stream.Position(), size);
    uint8_t raw[kBlobEntryHeaderSize];
    const int64_t read = stream.Read(raw, kBlobEntryHeaderSize);
    if (read != kBlobEntryHeaderSize) throw KRVError(readCode, position, size, kBlobEntryHeaderSize, read);
    data.Header.BlockCount = LoadI32(raw);
    data.Header.UncompressedSize = LoadI64(raw + 4);
    data.Header.StoredSize = LoadI64(raw + 12);
    // The stored bytes must also end within the stream; a StoredSize of 0 gives empty Data.
    if (data.Header.BlockCount < 0 || data.Header.UncompressedSize < 0 || data.Header.StoredSize < 0 ||
        data.Header.StoredSize > size - position - kBlobEntryHeaderSize)
      throw KRVError(40300, data.Header.BlockCount, data.Header.UncompressedSize, data.Header.StoredSize);
    if (data.Header.StoredSize > 0) {
      data.Data = KRVBuffer(static_cast<size_t>(data.Header.StoredSize));
      const int64_t got = stream.Read(data.Data.data(), data.Header.StoredSize);
      if (got != data.Header.StoredSize) throw KRVError(readCode, position, size, data.Header.StoredSize, got);
    }
  } catch (...) {
    stream.SetPosition(saved);
    throw;
  }
  stream.SetPosition(saved);
  return data;
}

void TKRVTemporaryTableData::WriteBlob(TKRVTableCursor& cursor, int fieldNo, TKRVFieldBlobStream& stream) {
  TAccess access(*this);
  const TKRVFieldDef& f = CheckedBlobField(FieldDefs(), fieldNo, 10118);
  if (FBlobStream == nullptr) throw KRVError(10144);
  // Finish runs before the Modified test; an unmodified stream leaves the record as it was.
  const TKRVBlobHeader header = stream.Finish();
  if (!stream.Modified()) return;
  uint8_t* record = cursor.RecordBuffer();
  if (record == nullptr) throw KRVError(10135);
  // An empty value becomes NULL and appends nothing.
  if (header.UncompressedSize == 0) {
    SetFieldNull(record, fieldNo, true);
    return;
  }
  // Nothing is overwritten here: the field's earlier entry stays in the stream until NewBlobStream
  // replaces it.
  const int64_t position = AppendEntry(header, &stream.StoredBytes(), nullptr, 10145);
  StoreI64(record + f.MemoryOffset(), position);
  SetFieldNull(record, fieldNo, false);
}

void TKRVTemporaryTableData::SetBlobData(TKRVTableCursor&, int fieldNo, const TKRVBlobData& data,
                                         uint8_t* recordBuffer) {
  TAccess access(*this);
  const TKRVFieldDef& f = CheckedBlobField(FieldDefs(), fieldNo, 10118);
  if (FBlobStream == nullptr) throw KRVError(10506);
  if (recordBuffer == nullptr) throw KRVError(10135);
  if (data.Header.UncompressedSize == 0) {
    SetFieldNull(recordBuffer, fieldNo, true);
    return;
  }
  // Data must hold all StoredSize bytes. With StoredSize 0 an empty buffer passes, and AppendEntry
  // then writes only the header.
  if (data.Header.StoredSize > 0 && data.Data.size() < static_cast<size_t>(data.Header.StoredSize))
    throw KRVError(40300, data.Header.BlockCount, data.Header.UncompressedSize, data.Header.StoredSize);
  const int64_t position = AppendEntry(data.Header, nullptr, data.Data.data(), 10508);
  StoreI64(recordBuffer + f.MemoryOffset(), position);
  SetFieldNull(recordBuffer, fieldNo, false);
}

std::unique_ptr<TKRVFieldBlobStream> TKRVTemporaryTableData::OpenBlobStream(TKRVTableCursor& cursor, bool forWriting,
                                                                            bool loadData, int fieldNo) {
  TAccess access(*this);
  const TKRVFieldDef& f = CheckedBlobField(FieldDefs(), fieldNo, 10110);
  if (FBlobStream == nullptr) throw KRVError(10140);
  const uint8_t* record = cursor.RecordBuffer();
  // Writing, not loading, having no record or having a NULL field all give an empty field stream;
  // only a non-NULL value read for loading has its entry read.
  if (forWriting || !loadData || record == nullptr || IsFieldNull(record, fieldNo))
    return std::make_unique<TKRVFieldBlobStream>(fieldNo, f, !FKeepInMemory);
  const TKRVBlobData entry = ReadEntry(EntryPosition(record, f), 10141, 10142);
  return std::make_unique<TKRVFieldBlobStream>(fieldNo, f, !FKeepInMemory, &entry.Header, entry.Data.data());
}

TKRVBlobData TKRVTemporaryTableData::GetBlobData(TKRVTableCursor&, int fieldNo, const uint8_t* recordBuffer) {
  TAccess access(*this);
  const TKRVFieldDef& f = CheckedBlobField(FieldDefs(), fieldNo, 10118);
  // A NULL value or a missing buffer returns empty data without touching the stream.
  if (recordBuffer == nullptr || IsFieldNull(recordBuffer, fieldNo)) return TKRVBlobData{};
  if (FBlobStream == nullptr) throw KRVError(10506);
  return ReadEntry(EntryPosition(recordBuffer, f), 10509, 10510);
}

}  // namespace korvel
