// Test support for the table layer: a cursor that drives table operations directly (its
// dataset operations are refused; they belong to the local cursor), and helpers that build
// definitions and read and write fields of record buffers.
#pragma once

#include <cstring>
#include <functional>
#include <stdexcept>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/common/little_endian.h"
#include "engine/common/memory_manager.h"
#include "engine/core/cursor_test_support.h"
#include "engine/core/memory_database.h"
#include "engine/core/memory_table_data.h"
#include "engine/core/record_layout.h"
#include "engine/core/table_data.h"
#include "platform/text/code_page_1254.h"

namespace korvel::testing {

class TableCursor : public OperationsRefused<TKRVTableCursor> {
 public:
  explicit TableCursor(std::string_view tableName = "T") { SetTableName(tableName); }
  ~TableCursor() override { Close(); }

  // Every field NULL, every slot zero.
  void InitRecord(uint8_t* buffer, bool) override {
    std::memset(buffer, 0, static_cast<size_t>(TableFieldDefs().MemoryRecordSize()));
    for (int i = 0; i < TableFieldDefs().Count(); ++i) SetFieldNull(buffer, i, true);
  }
  bool HasFilter() const override { return static_cast<bool>(filter); }
  bool RecordPassesFilter(const uint8_t* record) override { return filter(record); }

  // Takes the table's definitions, a record buffer at BOF, and attaches.
  void Open(TKRVTableData& tableData) {
    table = &tableData;
    TableFieldDefs().Assign(tableData.FieldDefs());
    TableFieldDefs().ComputeOffsets();
    IndexDefs().Assign(tableData.IndexManager().IndexDefs());
    buffer = KRVBuffer(static_cast<size_t>(std::max(tableData.FieldDefs().MemoryRecordSize(), 1)));
    SetRecordBuffer(buffer.data());
    InitRecordBuffer(buffer.data());
    SetBof(true);
    SetEof(false);
    tableData.AttachCursor(*this);
  }
  void Close() {
    if (table != nullptr) table->DetachCursor(*this);
    table = nullptr;
  }
  // Reads in the order of index `name` ("" for physical order).
  void UseIndex(std::string_view name) {
    IndexDefs().Assign(table->IndexManager().IndexDefs());
    SetIndexName(name);
  }
  // A fresh record buffer for an insert.
  void NewRecord() { InitRecordBuffer(buffer.data()); }

  std::function<bool(const uint8_t*)> filter;
  TKRVTableData* table = nullptr;
  KRVBuffer buffer;
};

struct FieldDescription {
  std::string Name;
  TKRVDeclaredType Type;
  int32_t Size = 0;
};

inline TKRVFieldDefs MakeFields(std::initializer_list<FieldDescription> fields) {
  TKRVFieldDefs defs;
  for (const FieldDescription& field : fields) {
    TKRVFieldDef& f = defs.AddCreated();
    f.SetName(field.Name);
    f.SetDataType(field.Type, field.Size);
  }
  defs.ComputeOffsets();
  return defs;
}

// The question table of the programs: Sira autoincrement, SINIF and DERS strings of 40,
// KONU of 50, and the rich-text memos SORU, A, B, C, D.
inline TKRVFieldDefs QuestionFields() {
  return MakeFields({{"Sira", dtAutoInc},
                     {"SINIF", dtString, 40},
                     {"DERS", dtString, 40},
                     {"KONU", dtString, 50},
                     {"SORU", dtFormattedMemo},
                     {"A", dtFormattedMemo},
                     {"B", dtFormattedMemo},
                     {"C", dtFormattedMemo},
                     {"D", dtFormattedMemo}});
}

// Adds an index named `name` on `columns` (a leading '-' makes a column descending).
inline TKRVIndexDef& AddIndexDef(TKRVIndexDefs& defs, std::string_view name, std::initializer_list<std::string> columns,
                                 bool unique = false, bool primary = false) {
  TKRVIndexDef& def = static_cast<TKRVIndexDef&>(defs.AddCreated());
  def.SetName(name);
  def.SetColumnCount(static_cast<int>(columns.size()));
  int i = 0;
  for (const std::string& c : columns) {
    const bool descending = !c.empty() && c[0] == '-';
    def.Column(i).FieldName = descending ? c.substr(1) : c;
    def.Column(i).Descending = descending;
    ++i;
  }
  def.SetUnique(unique);
  def.SetPrimary(primary);
  return def;
}

inline void SetInt(const TKRVFieldDefs& defs, uint8_t* record, int field, int32_t v) {
  StoreI32(record + defs.GetItem(field).MemoryOffset(), v);
  SetFieldNull(record, field, false);
}
inline int32_t GetInt(const TKRVFieldDefs& defs, const uint8_t* record, int field) {
  return LoadI32(record + defs.GetItem(field).MemoryOffset());
}
// UTF-8 text stored as code page 1254.
inline void SetText(const TKRVFieldDefs& defs, uint8_t* record, int field, const std::string& utf8) {
  const TKRVFieldDef& f = defs.GetItem(field);
  const std::string text = platform::Utf8ToCp1254(utf8);
  std::memset(record + f.MemoryOffset(), 0, static_cast<size_t>(f.MemorySize()));
  std::memcpy(record + f.MemoryOffset(), text.data(), std::min<size_t>(text.size(), static_cast<size_t>(f.MemorySize() - 1)));
  SetFieldNull(record, field, false);
}
inline std::string GetText(const TKRVFieldDefs& defs, const uint8_t* record, int field) {
  const TKRVFieldDef& f = defs.GetItem(field);
  const char* p = reinterpret_cast<const char*>(record + f.MemoryOffset());
  return platform::Cp1254ToUtf8(std::string_view(p, strnlen(p, static_cast<size_t>(f.MemorySize()))));
}

// A memory table of an in-memory database of its own, created through a cursor that stays
// open on it.
struct MemoryFixture {
  explicit MemoryFixture(const TKRVFieldDefs& fields, const TKRVIndexDefs& indexes = TKRVIndexDefs(),
                         const TKRVConstraintDefs& constraints = TKRVConstraintDefs()) {
    table = static_cast<TKRVMemoryTableData*>(database.GetTableData(cursor));
    table->CreateTable(cursor, fields, indexes, constraints);
    cursor.Open(*table);
  }
  const TKRVFieldDefs& defs() const { return table->FieldDefs(); }
  // Inserts a record that `fill` writes into a fresh buffer; answers its id.
  template <class Fill>
  TKRVRecordID Insert(Fill fill) {
    cursor.NewRecord();
    fill(cursor.RecordBuffer());
    if (!table->InsertRecord(cursor)) throw std::runtime_error("insert refused");
    return cursor.RecordID();
  }
  // Makes record `id` the cursor's current record.
  void Position(const TKRVRecordID& id) {
    cursor.SetRecordID(id);
    cursor.SetBof(false);
    cursor.SetEof(false);
    if (table->GetRecord(cursor, grmCurrent) != grrOK) throw std::runtime_error("no such record");
  }

  TKRVMemoryDatabaseData database;
  TableCursor cursor;
  TKRVMemoryTableData* table = nullptr;
};

// Everything a failed change must leave as it was: the records in physical order, the
// entries of every index in its order, the stored bytes of every BLOB value, the
// autoincrement counters and the record manager's count and Version.
struct TableState {
  std::vector<std::pair<TKRVRecordID, std::vector<uint8_t>>> Records;
  std::vector<std::vector<TKRVRecordID>> Indexes;
  std::vector<std::vector<uint8_t>> Blobs;
  std::vector<int64_t> Counters;
  int64_t Count = 0;
  int32_t Version = 0;
  friend bool operator==(const TableState&, const TableState&) = default;
};

inline TableState CaptureState(TKRVTableData& table, TableCursor& probe) {
  TableState state;
  const TKRVFieldDefs& defs = table.FieldDefs();
  table.ForEachRecord(0, [&](const TKRVRecordID& id, const uint8_t* record) {
    std::vector<uint8_t> bytes(record, record + defs.MemoryRecordSize());
    for (int i = 0; i < defs.Count(); ++i) {
      if (!IsBlobType(defs.GetItem(i).StorageType())) continue;
      TKRVBlobData data = table.GetBlobData(probe, i, record);
      state.Blobs.emplace_back(data.Data.data(), data.Data.data() + data.Data.size());
      // The slot holds the value's address: the bytes behind it are what counts.
      std::memset(bytes.data() + defs.GetItem(i).MemoryOffset(), 0, 8);
    }
    state.Records.emplace_back(id, std::move(bytes));
  });
  TKRVIndexDefs& indexDefs = table.IndexManager().IndexDefs();
  KRVBuffer scratch(static_cast<size_t>(std::max(defs.MemoryRecordSize(), 1)));
  for (int i = 0; i < indexDefs.Count(); ++i) {
    TKRVBTreeRecordIndex& index = table.IndexManager().OpenIndex(indexDefs.GetItem(i).ObjectID());
    std::vector<TKRVRecordID> entries;
    TKRVRecordRequest request;
    request.Mode = grmNext;
    request.AtBOF = true;
    request.Buffer = scratch.data();
    for (;;) {
      index.GetRecord(0, request, table.RecordManager().Version(), nullptr);
      if (request.Result != grrOK) break;
      entries.push_back(request.RecordID);
    }
    state.Indexes.push_back(std::move(entries));
  }
  TKRVAutoincCounters& counters = table.FieldManager().AutoincCounters();
  for (int i = 0; i < counters.Count(); ++i) state.Counters.push_back(counters.Counter(i));
  state.Count = table.RecordManager().RecordCount();
  state.Version = table.RecordManager().Version();
  return state;
}

}  // namespace korvel::testing
