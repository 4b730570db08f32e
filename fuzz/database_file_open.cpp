// Fuzz target: the input makes a database file. With an odd first byte the rest of the input
// is the file; with an even one, the rest is a list of 3-byte patches (2 bytes of position,
// 1 byte to XOR in) applied to a sound database with a table of rows and BLOB values small
// and large, so that damage reaches deep into its pages. Opening the file read-only,
// connecting, reading the table list, every table's internal files and every row and value
// of every table through the table layer, and running the structural checker with the table
// content walker must end in an engine error or succeed; none of it may write a byte.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/common/exception.h"
#include "engine/disk/disk_database.h"
#include "engine/core/table_test_support.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/disk/table_content_walker.h"
#include "engine/disk/internal_direct_file.h"
#include "engine/disk/page_types.h"
#include "engine/disk/structure_checker.h"
#include "platform/os/temporary_file.h"

using namespace korvel;

namespace {

std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Opens the table of `name` for a cursor of the system session.
TKRVTableData& OpenTable(TKRVDiskDatabaseData& data, testing::TableCursor& cursor) {
  testing::TableCursor opener(cursor.TableName());
  TKRVTableData& table = *data.GetTableData(opener);
  table.AttachCursor(opener);
  try {
    cursor.Open(table);
  } catch (...) {
    table.DetachCursor(opener);
    throw;
  }
  table.DetachCursor(opener);
  return table;
}

// A sound database with a question-like table of rows and BLOB values, made once.
const std::vector<uint8_t>& Template(const std::string& path) {
  static const std::vector<uint8_t> bytes = [&] {
    {
      TKRVDiskDatabase creator;
      creator.CreateDatabase(path, {});
    }
    TKRVDiskDatabase db;
    db.OpenDatabase(path, {});
    db.PageManager().SetSynchronous(false);
    db.Connect(false);
    {
      TKRVDiskDatabaseData data(db);
      testing::TableCursor cursor("Velimora");
      TKRVIndexDefs indexes;
      testing::AddIndexDef(indexes, "KONU", {"KONU"});
      data.GetTableData(cursor)->CreateTable(
          cursor, testing::MakeFields({{"Sira", dtAutoInc}, {"KONU", dtString, 50}, {"SORU", dtFormattedMemo}}), indexes,
          TKRVConstraintDefs{});
      TKRVTableData& table = OpenTable(data, cursor);
      for (int i = 0; i < 40; ++i) {
        cursor.NewRecord();
        testing::SetText(table.FieldDefs(), cursor.RecordBuffer(), 1, "Konu " + std::to_string(i % 7));
        TKRVBlobData value;
        value.Header.UncompressedSize = value.Header.StoredSize = i % 10 == 0 ? 9000 : 30 + i;
        value.Data = KRVBuffer(static_cast<size_t>(value.Header.StoredSize));
        std::memset(value.Data.data(), 'a' + i % 26, value.Data.size());
        table.SetBlobData(cursor, 2, value, cursor.RecordBuffer());
        table.PostInsert(cursor);
      }
    }
    db.Disconnect(0);
    std::vector<uint8_t> b = Read(path);
    unlink(path.c_str());
    return b;
  }();
  return bytes;
}

// Every row of every table, and every BLOB value of each row, through the table layer.
void ReadEveryTable(TKRVDiskDatabase& db) {
  TKRVDiskDatabaseData data(db);
  for (const std::string& name : db.TableNames()) {
    try {
      testing::TableCursor cursor(name);
      TKRVTableData& table = OpenTable(data, cursor);
      cursor.SetBof(true);
      for (int rows = 0; rows < 100000 && table.GetRecord(cursor, grmNext) == grrOK; ++rows) {
        const TKRVFieldDefs& fields = table.FieldDefs();
        for (int i = 0; i < fields.Count(); ++i)
          if (IsBlobType(fields.GetItem(i).StorageType())) table.GetBlobData(cursor, i, cursor.RecordBuffer());
      }
    } catch (const EKRVException&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = platform::TemporaryFolder() + "/krv-fuzz-" + std::to_string(getpid()) + ".eda";
  if (size == 0) return 0;
  std::vector<uint8_t> file;
  if (data[0] % 2 == 1) {
    file.assign(data + 1, data + size);
  } else {
    file = Template(path);
    for (size_t i = 1; i + 3 <= size; i += 3) file[(data[i] | data[i + 1] << 8) % file.size()] ^= data[i + 2];
  }
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  try {
    TKRVDiskDatabase db;
    db.SetLockRetry(1, 0);
    TKRVOpenDatabaseOptions options;
    options.ReadOnly = true;
    db.OpenDatabase(path, options);
    db.Connect(false);
    TKRVDiskPageManager& pages = db.PageManager();
    for (const std::string& name : db.TableNames()) {
      const TKRVTableListEntry table = db.GetTableInfo(name);
      try {
        TKRVInternalDBTransactedAccessFile meta(pages, ptTableMetaData), counters(pages, ptTableMostUpdated);
        meta.Open(table.MetadataPageNo);
        meta.ReadAll(0);
        counters.Open(table.MostUpdatedPageNo);
        counters.ReadAll(0);
        TKRVInternalDBDirectAccessFile locks(pages, ptTableLocks);
        locks.Open(table.LocksPageNo);
      } catch (const EKRVException&) {
      }
    }
    ReadEveryTable(db);
    db.Disconnect(0);
  } catch (const EKRVException&) {
  }
  TKRVDiskTableContentWalker walker;
  CheckDatabaseFile(path, &walker);
  if (Read(path) != file) std::abort();
  unlink(path.c_str());
  unlink((path + "-journal").c_str());
  return 0;
}
