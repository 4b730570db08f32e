/*
 * Runs the crash driver's table workload and reads back what it left. RunTableWorkload creates the
 * database, connects, creates the table through a TKRVDiskDatabaseData and keeps it open in a
 * TOpenTable. For each change it first works out the next row map and logs its digest as pending,
 * then inserts, updates or deletes one row through the table layer, and only after that logs the
 * ack and adopts the map. ReadTableDigest walks every record, checks that NAME and MEMO follow
 * from ID and version, and compares the count with the record manager's count. Digest, Name and
 * MemoByte are shared by both paths, so a digest logged while running matches one computed after
 * reading back.
 */
#include "engine/disk/harness/table_workload.h"

#include <map>
#include <memory>
#include <random>

#include "engine/common/exception.h"
#include "engine/core/table_test_support.h"
#include "engine/disk/disk_database.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"

namespace korvel::harness {

namespace {

constexpr const char* kTable = "Sorular";

struct TRow {
  int32_t Version = 1;
  size_t MemoSize = 0;
};
using TRows = std::map<int32_t, TRow>;

// Mixes each value one byte at a time, least significant byte first. std::map gives the rows in
// ascending id order, so equal row sets always give equal digests.
uint64_t Digest(const TRows& rows) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  };
  for (const auto& [id, row] : rows) {
    mix(static_cast<uint64_t>(id));
    mix(static_cast<uint64_t>(row.Version));
    mix(row.MemoSize);
  }
  return h;
}

// Example: id 3, version 2 gives (21 + 2) % 26 = 23, so 'a' + 23 = 'x'.
char MemoByte(int32_t id, int32_t version) { return static_cast<char>('a' + (id * 7 + version) % 26); }
// Name(12, 3) is "12v3". ReadTableDigest takes the version from the text after the first 'v'.
std::string Name(int32_t id, int32_t version) { return std::to_string(id) + "v" + std::to_string(version); }

// The table open through a cursor of the system session.
class TOpenTable {
 public:
  // The probe cursor fetches the table data and stays attached only while cursor_ opens on it.
  explicit TOpenTable(TKRVDiskDatabaseData& data) : cursor_(kTable) {
    testing::TableCursor probe(kTable);
    table_ = static_cast<TKRVDiskTableData*>(data.GetTableData(probe));
    table_->AttachCursor(probe);
    cursor_.Open(*table_);
    table_->DetachCursor(probe);
  }
  TKRVDiskTableData& Table() { return *table_; }
  testing::TableCursor& Cursor() { return cursor_; }
  const TKRVFieldDefs& Defs() { return table_->FieldDefs(); }

  // Fills fields 0, 1 and 2. StoredSize equals UncompressedSize. A size of 0 leaves the BLOB data
  // empty.
  void Fill(int32_t id, int32_t version, size_t memoSize) {
    testing::SetInt(Defs(), cursor_.RecordBuffer(), 0, id);
    testing::SetText(Defs(), cursor_.RecordBuffer(), 1, Name(id, version));
    TKRVBlobData memo;
    memo.Header.UncompressedSize = memo.Header.StoredSize = static_cast<int64_t>(memoSize);
    if (memoSize > 0) {
      memo.Data = KRVBuffer(memoSize);
      std::fill(memo.Data.data(), memo.Data.data() + memoSize, static_cast<uint8_t>(MemoByte(id, version)));
    }
    table_->SetBlobData(cursor_, 2, memo, cursor_.RecordBuffer());
  }
  // Clearing Bof and Eof lets grmCurrent read the record at `id`. The result is true only for
  // grrOK.
  bool Position(const TKRVRecordID& id) {
    cursor_.SetRecordID(id);
    cursor_.SetBof(false);
    cursor_.SetEof(false);
    return table_->GetRecord(cursor_, grmCurrent) == grrOK;
  }

 private:
  testing::TableCursor cursor_;
  TKRVDiskTableData* table_ = nullptr;
};

// The field order must match the indexes 0, 1 and 2 used by Fill and ReadTableDigest.
TKRVFieldDefs Fields() { return testing::MakeFields({{"ID", dtInteger}, {"NAME", dtString, 24}, {"MEMO", dtMemo}}); }

}  // namespace

void RunTableWorkload(IKRVFileSystem& fileSystem, const std::string& dbName, uint64_t seed, int changes,
                      const std::function<void(const std::string&)>& line) {
  {
    TKRVDiskDatabase creator(fileSystem);
    creator.CreateDatabase(dbName, {});
  }
  TKRVDiskDatabase file(fileSystem);
  file.OpenDatabase(dbName, {});
  file.Connect(false);
  {
    TKRVDiskDatabaseData data(file);
    testing::TableCursor creator(kTable);
    // "pending 0" comes before the table exists and "ack 0" after, so the verifier accepts a
    // missing table only until ack 0 is logged.
    line("pending 0 " + std::to_string(Digest({})));
    data.GetTableData(creator)->CreateTable(creator, Fields(), TKRVIndexDefs{}, TKRVConstraintDefs{});
    line("ack 0");
    TOpenTable open(data);
    std::mt19937_64 random(seed);
    const size_t sizes[] = {0, 40, 900, 3000, 4100, 9000};
    TRows rows;
    std::map<int32_t, TKRVRecordID> ids;
    int32_t nextID = 1;
    for (int t = 1; t <= changes; ++t) {
      // `next` is built before the table is touched, so its digest is in the log before any page
      // changes.
      TRows next = rows;
      const int roll = static_cast<int>(random() % 100);
      const size_t size = sizes[random() % std::size(sizes)];
      int32_t target = 0;
      // A roll below 50, or an empty table, inserts a new id. From 50 to 79 it updates a random
      // existing row, and from 80 up it deletes one.
      if (rows.empty() || roll < 50) {
        target = nextID++;
        next[target] = TRow{1, size};
      } else {
        target = std::next(rows.begin(), static_cast<long>(random() % rows.size()))->first;
        if (roll < 80) {
          next[target] = TRow{rows[target].Version + 1, size};
        } else {
          next.erase(target);
        }
      }
      line("pending " + std::to_string(t) + " " + std::to_string(Digest(next)));
      try {
        bool done = false;
        TKRVDiskTableData& table = open.Table();
        // The branch follows from comparing `rows` and `next`: a target missing from `rows` is
        // inserted, one in both maps is updated, and one missing from `next` is deleted.
        if (rows.count(target) == 0) {
          open.Cursor().NewRecord();
          open.Fill(target, 1, size);
          done = table.InsertRecord(open.Cursor());
          // Keeps the record ID so that later updates and deletes can position on the row.
          if (done) ids[target] = open.Cursor().RecordID();
        } else if (next.count(target) != 0) {
          done = open.Position(ids[target]);
          if (done) {
            open.Fill(target, next[target].Version, size);
            done = table.UpdateRecord(open.Cursor());
          }
        } else {
          done = open.Position(ids[target]) && table.DeleteRecord(open.Cursor());
          ids.erase(target);
        }
        // A false result logs code 0 and ends the run. `rows` stays at the last acknowledged
        // state.
        if (!done) {
          line("failed " + std::to_string(t) + " 0");
          break;
        }
      } catch (const EKRVException& e) {
        // The table's state in memory may no longer be that of the file: the run ends.
        line("failed " + std::to_string(t) + " " + std::to_string(e.NativeError()));
        break;
      }
      line("ack " + std::to_string(t));
      rows = std::move(next);
    }
  }
  file.Disconnect(0);
}

bool ReadTableDigest(const std::string& dbName, bool& exists, uint64_t& digest, std::string& problem) {
  try {
    TKRVDiskDatabase file;
    file.OpenDatabase(dbName, {});
    exists = file.TableList().Exists(kTable);
    if (!exists) return true;
    file.Connect(false);
    TRows rows;
    {
      TKRVDiskDatabaseData data(file);
      TOpenTable open(data);
      testing::TableCursor& cursor = open.Cursor();
      // With Bof set, each grmNext step moves forward from the first record.
      cursor.SetBof(true);
      while (open.Table().GetRecord(cursor, grmNext) == grrOK) {
        const int32_t id = testing::GetInt(open.Defs(), cursor.RecordBuffer(), 0);
        const std::string name = testing::GetText(open.Defs(), cursor.RecordBuffer(), 1);
        const int32_t version = std::atoi(name.substr(name.find('v') + 1).c_str());
        const TKRVBlobData memo = open.Table().GetBlobData(cursor, 2, cursor.RecordBuffer());
        const auto* bytes = memo.Data.data();
        const size_t size = memo.Data.size();
        // The `rows.count(id) == 0` test also treats a duplicate id as a damaged row.
        bool intact = name == Name(id, version) && rows.count(id) == 0;
        for (size_t i = 0; i < size && intact; ++i) intact = bytes[i] == static_cast<uint8_t>(MemoByte(id, version));
        if (!intact) {
          problem = "row " + std::to_string(id) + " does not hold its content";
          return false;
        }
        rows[id] = TRow{version, size};
      }
      // Catches rows that the record count includes but the walk did not reach, and the reverse.
      if (open.Table().RecordManager().RecordCount() != static_cast<int64_t>(rows.size())) {
        problem = "the table counts " + std::to_string(open.Table().RecordManager().RecordCount()) + " rows, " +
                  std::to_string(rows.size()) + " are there";
        return false;
      }
    }
    file.Disconnect(0);
    // The digest is set only after every row was checked and the connection closed.
    digest = Digest(rows);
    return true;
  } catch (const EKRVException& e) {
    problem = "open or read failed: " + e.Message();
    return false;
  }
}

}  // namespace korvel::harness
