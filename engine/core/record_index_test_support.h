// Test support for the record index tests: a memory table of its own in-memory database,
// with fields of any declared type and no indexes, whose records the tests add, change and
// remove through its record manager. `rows` mirrors the stored records by record number
// (the tests' model); `reads` counts the records the indexes read back.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/common/little_endian.h"
#include "engine/core/memory_database.h"
#include "engine/core/memory_table_data.h"
#include "engine/core/record_layout.h"
#include "platform/text/code_page_1254.h"

namespace korvel::testing {

class MemoryTable {
 public:
  struct Field {
    std::string name;
    TKRVDeclaredType type;
    int32_t size;
  };
  explicit MemoryTable(const std::vector<Field>& fields)
      : data(static_cast<CountingTable&>(database.AddTable(std::make_unique<CountingTable>(database, reads)))),
        defs(data.FieldManager().FieldDefs()) {
    TKRVFieldDefs list;
    for (const Field& f : fields) {
      TKRVFieldDef& def = list.AddCreated();
      def.SetName(f.name);
      def.SetDataType(f.type, f.size);
    }
    data.SetFieldDefs(list);
    data.SetIndexDefs(TKRVIndexDefs());
    data.CreateRecordManager();
  }

  // A new record buffer with every field NULL.
  std::vector<uint8_t> NewRecord() const {
    std::vector<uint8_t> r(static_cast<size_t>(defs.MemoryRecordSize()), 0);
    for (int i = 0; i < defs.Count(); ++i) SetFieldNull(r.data(), i, true);
    return r;
  }
  void SetInt(std::vector<uint8_t>& r, int field, int32_t v) const {
    StoreI32(r.data() + defs.GetItem(field).MemoryOffset(), v);
    SetFieldNull(r.data(), field, false);
  }
  // UTF-8 text stored as code page 1254.
  void SetText(std::vector<uint8_t>& r, int field, const std::string& utf8) const {
    const TKRVFieldDef& f = defs.GetItem(field);
    const std::string text = platform::Utf8ToCp1254(utf8);
    std::memset(r.data() + f.MemoryOffset(), 0, static_cast<size_t>(f.MemorySize()));
    std::memcpy(r.data() + f.MemoryOffset(), text.data(), std::min<size_t>(text.size(), f.MemorySize() - 1));
    SetFieldNull(r.data(), field, false);
  }
  TKRVRecordID Add(const std::vector<uint8_t>& r) {
    TKRVRecordID id;
    if (!data.RecordManager().InsertRecord(0, r.data(), id)) throw std::runtime_error("insert refused");
    rows[id.Number] = r;
    return id;
  }
  void Remove(const TKRVRecordID& id) {
    TKRVRecordID gone = id;
    if (!data.RecordManager().DeleteRecord(0, gone)) throw std::runtime_error("delete refused");
    rows.erase(id.Number);
  }
  void Replace(const TKRVRecordID& id, const std::vector<uint8_t>& r) {
    if (!data.RecordManager().UpdateRecord(0, r.data(), id)) throw std::runtime_error("update refused");
    rows[id.Number] = r;
  }

  int reads = 0;
  TKRVMemoryDatabaseData database;
  TKRVMemoryTableData& data;
  const TKRVFieldDefs& defs;
  std::map<int32_t, std::vector<uint8_t>> rows;

 private:
  // Counts the records read back through the table.
  class CountingTable : public TKRVMemoryTableData {
   public:
    CountingTable(TKRVDatabaseData& database, int& reads) : TKRVMemoryTableData(database, "T"), reads_(reads) {}
    bool ReadRecord(int32_t sessionID, const TKRVRecordID& id, uint8_t* buffer) override {
      ++reads_;
      return TKRVMemoryTableData::ReadRecord(sessionID, id, buffer);
    }

   private:
    int& reads_;
  };
};

}  // namespace korvel::testing
