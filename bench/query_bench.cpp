// Query benchmark: SELECT requests through the query component over a MEMORY question table
// against the same requests on SQLite ":memory:", each side reading every result row.
//
//   W3   point lookups by Sira ("SELECT KONU ... WHERE Sira = :k")
//   W4   the programs' list requests: DISTINCT SINIF; DISTINCT DERS of a grade; DISTINCT
//        KONU of a grade and subject
//   W5   a full scan with a condition no index answers (KONU LIKE '%7%')
//   W6   ORDER BY a text column without an index
//   W11  positional access: TOP 1, n against LIMIT 1 OFFSET n-1
//   W4i  the list requests again once both sides have an index on SINIF
//   W7   one transaction updating the SINIF of 10% of the rows (the indexed column)
//   W8   deleting half of the rows, spread at random (those of ten of the twenty
//        subjects), then COUNT(*) and a full scan
//
// Parity: the same rows on both sides (12 grades x 20 subjects x 30 topics; no memo
// columns); SQLite's text columns use the engine's collation (COLLATE TR); no index but
// SQLite's rowid on either side until W4i adds one on SINIF to both, and Sira is a plain
// INTEGER column on both; SQLite's
// statements are prepared once, the query component is prepared once per text and runs its
// request again for each new parameter value. One run of each workload; the printed figure is
// engine CPU time / SQLite CPU time. KORVEL_BENCH_N overrides the row count (100,000).
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/access/engine.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/core/table_test_support.h"
#include "engine/sql/cursor_values.h"
#include "engine/sql/query.h"
#include "platform/db/field.h"
#include "platform/text/code_page_1254.h"

namespace {

using namespace korvel;
using korvel::bench::Stopwatch;

struct Row {
  int32_t sira;
  std::string sinif, ders, konu;
};

std::vector<Row> MakeRows(int64_t n) {
  std::mt19937 random(5);
  std::vector<Row> rows;
  for (int64_t i = 1; i <= n; ++i) {
    const unsigned grade = random() % 12, subject = random() % 20, topic = random() % 30;
    rows.push_back({static_cast<int32_t>(i), std::to_string(grade + 1), "Ders " + std::to_string(subject),
                    "Konu " + std::to_string(subject) + "." + std::to_string(topic)});
  }
  return rows;
}

// A timed workload on both sides; each side answers a check value (rows read).
struct Workload {
  const char* name;
  std::function<int64_t()> engine;
  std::function<int64_t()> sqlite;
};

int64_t ReadAll(TKRVQuery& query, const char* field) {
  int64_t rows = 0;
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
    rows += static_cast<int64_t>(query.FieldByName(field)->AsString().size() > 0);
  }
  query.Close();
  return rows;
}

int64_t StepAll(sqlite3_stmt* statement) {
  int64_t rows = 0;
  while (sqlite3_step(statement) == SQLITE_ROW)
    rows += static_cast<int64_t>(sqlite3_column_bytes(statement, 0) > 0);
  sqlite3_reset(statement);
  return rows;
}

}  // namespace

int main() {
  const int64_t n = korvel::bench::BenchCount(100000);
  const std::vector<Row> rows = MakeRows(n);

  TKRVEngine engine;
  TKRVLocalSession session;
  session.SetDatabaseName("MEMORY");
  session.SetConnected(true);
  {
    TKRVLocalCursor cursor(session);
    TKRVLocalCursorOptions options;
    options.TableName = "Velimora";
    options.CreateIfMissing = true;
    cursor.SetOptions(options);
    cursor.TableFieldDefs().Assign(testing::MakeFields(
        {{"Sira", dtInteger}, {"SINIF", dtString, 40}, {"DERS", dtString, 40}, {"KONU", dtString, 50}}));
    cursor.TableFieldDefs().ComputeOffsets();
    cursor.OpenTable();
    for (const Row& row : rows) {
      cursor.InitRecord(cursor.RecordBuffer(), true);
      TKRVVariant value;
      value.SetAsInteger(row.sira);
      WriteCursorValue(cursor, 0, value);
      const std::string* texts[] = {&row.sinif, &row.ders, &row.konu};
      for (int i = 0; i < 3; ++i) {
        value.SetAsString(*texts[i]);
        WriteCursorValue(cursor, i + 1, value);
      }
      if (cursor.Post(true) != 0) return 1;
    }
    cursor.CloseTable();
  }

  korvel::bench::EngineCollation collation;
  korvel::bench::SqliteDatabase lite(&collation);
  lite.Exec("CREATE TABLE Velimora (Sira INTEGER, SINIF TEXT COLLATE TR, DERS TEXT COLLATE TR, KONU TEXT COLLATE TR)");
  lite.Exec("BEGIN");
  sqlite3_stmt* insert = lite.Prepare("INSERT INTO Velimora VALUES (?, ?, ?, ?)");
  for (const Row& row : rows) {
    sqlite3_bind_int(insert, 1, row.sira);
    sqlite3_bind_text(insert, 2, row.sinif.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, row.ders.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, row.konu.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  lite.Exec("COMMIT");

  platform::TComponent owner;
  auto query = [&](const char* sql) -> TKRVQuery& {
    auto* q = new TKRVQuery(&owner);
    q->SetDatabaseName("MEMORY");
    q->SQL().Add(sql);
    q->Prepare();
    return *q;
  };
  constexpr int kLookups = 20;
  constexpr int kPositions = 20;
  constexpr int kListRounds = 3;

  TKRVQuery& lookup = query("SELECT KONU FROM Velimora WHERE Sira = :k");
  sqlite3_stmt* liteLookup = lite.Prepare("SELECT KONU FROM Velimora WHERE Sira = ?");
  TKRVQuery& grades = query("SELECT DISTINCT SINIF FROM Velimora");
  sqlite3_stmt* liteGrades = lite.Prepare("SELECT DISTINCT SINIF FROM Velimora");
  TKRVQuery& subjects = query("SELECT DISTINCT DERS FROM Velimora WHERE SINIF = :snf");
  sqlite3_stmt* liteSubjects = lite.Prepare("SELECT DISTINCT DERS FROM Velimora WHERE SINIF = ?");
  TKRVQuery& topics = query("SELECT DISTINCT KONU FROM Velimora WHERE SINIF = :snf AND DERS = :drs");
  sqlite3_stmt* liteTopics = lite.Prepare("SELECT DISTINCT KONU FROM Velimora WHERE SINIF = ? AND DERS = ?");
  TKRVQuery& like = query("SELECT Sira FROM Velimora WHERE KONU LIKE '%7%'");
  sqlite3_stmt* liteLike = lite.Prepare("SELECT Sira FROM Velimora WHERE KONU LIKE '%7%'");
  TKRVQuery& ordered = query("SELECT KONU, Sira FROM Velimora ORDER BY KONU");
  sqlite3_stmt* liteOrdered = lite.Prepare("SELECT KONU, Sira FROM Velimora ORDER BY KONU");
  TKRVQuery& position = query("SELECT TOP 1, :n Sira FROM Velimora");
  sqlite3_stmt* litePosition = lite.Prepare("SELECT Sira FROM Velimora LIMIT 1 OFFSET ?");

  std::mt19937 random(7);
  std::vector<int32_t> keys, offsets;
  for (int i = 0; i < kLookups; ++i) keys.push_back(static_cast<int32_t>(1 + random() % n));
  for (int i = 0; i < kPositions; ++i) offsets.push_back(static_cast<int32_t>(1 + random() % n));

  const Workload workloads[] = {
      {"W3 point lookups by Sira",
       [&] {
         int64_t found = 0;
         for (int32_t k : keys) {
           lookup.ParamByName("k").SetAsInteger(k);
           found += ReadAll(lookup, "KONU");
         }
         return found;
       },
       [&] {
         int64_t found = 0;
         for (int32_t k : keys) {
           sqlite3_bind_int(liteLookup, 1, k);
           found += StepAll(liteLookup);
         }
         return found;
       }},
      {"W4 the programs' list requests",
       [&] {
         int64_t read = 0;
         for (int round = 0; round < kListRounds; ++round) {
           read += ReadAll(grades, "SINIF");
           subjects.ParamByName("snf").SetAsString("3");
           read += ReadAll(subjects, "DERS");
           topics.ParamByName("snf").SetAsString("3");
           topics.ParamByName("drs").SetAsString("Ders 4");
           read += ReadAll(topics, "KONU");
         }
         return read;
       },
       [&] {
         int64_t read = 0;
         for (int round = 0; round < kListRounds; ++round) {
           read += StepAll(liteGrades);
           sqlite3_bind_text(liteSubjects, 1, "3", -1, SQLITE_STATIC);
           read += StepAll(liteSubjects);
           sqlite3_bind_text(liteTopics, 1, "3", -1, SQLITE_STATIC);
           sqlite3_bind_text(liteTopics, 2, "Ders 4", -1, SQLITE_STATIC);
           read += StepAll(liteTopics);
         }
         return read;
       }},
      {"W5 scan with LIKE '%7%'", [&] { return ReadAll(like, "Sira"); }, [&] { return StepAll(liteLike); }},
      {"W6 ORDER BY a text column", [&] { return ReadAll(ordered, "KONU"); }, [&] { return StepAll(liteOrdered); }},
      {"W11 TOP 1, n / LIMIT 1 OFFSET n-1",
       [&] {
         int64_t read = 0;
         for (int32_t offset : offsets) {
           position.ParamByName("n").SetAsInteger(offset);
           read += ReadAll(position, "Sira");
         }
         return read;
       },
       [&] {
         int64_t read = 0;
         for (int32_t offset : offsets) {
           sqlite3_bind_int(litePosition, 1, offset - 1);
           read += StepAll(litePosition);
         }
         return read;
       }},
  };
  // Statements that change rows: each side's own count of rows changed is its check value.
  auto exec = [&](const char* sql) -> int64_t {
    TKRVQuery q(&owner);
    q.SetDatabaseName("MEMORY");
    q.SQL().Add(sql);
    q.ExecSQL();
    return q.RowsAffected();
  };
  auto liteExec = [&](const char* sql) -> int64_t {
    lite.Exec(sql);
    return sqlite3_changes(lite.db);
  };
  const std::string lastTenth = "Sira > " + std::to_string(n - n / 10);
  const std::string update = "UPDATE Velimora SET SINIF = 'x' || SINIF WHERE " + lastTenth;
  const char* removal =
      "DELETE FROM Velimora WHERE DERS IN ('Ders 0', 'Ders 1', 'Ders 2', 'Ders 3', 'Ders 4', 'Ders 5', 'Ders 6', "
      "'Ders 7', 'Ders 8', 'Ders 9')";
  TKRVQuery& count = query("SELECT COUNT(*) AS n FROM Velimora");
  sqlite3_stmt* liteCount = lite.Prepare("SELECT COUNT(*) FROM Velimora");
  TKRVQuery& scan = query("SELECT Sira FROM Velimora");
  sqlite3_stmt* liteScan = lite.Prepare("SELECT Sira FROM Velimora");
  const Workload changes[] = {
      {"W7 update 10% of an indexed column",
       [&] {
         exec("START TRANSACTION");
         const int64_t changed = exec(update.c_str());
         exec("COMMIT");
         return changed;
       },
       [&] {
         liteExec("BEGIN");
         const int64_t changed = liteExec(update.c_str());
         liteExec("COMMIT");
         return changed;
       }},
      {"W8 delete 50% at random, count, scan",
       [&] {
         int64_t read = exec(removal);
         count.Open();
         read += count.FieldByName("n")->AsInteger();
         count.Close();
         return read + ReadAll(scan, "Sira");
       },
       [&] {
         int64_t read = liteExec(removal);
         sqlite3_step(liteCount);
         read += sqlite3_column_int64(liteCount, 0);
         sqlite3_reset(liteCount);
         return read + StepAll(liteScan);
       }},
  };

  std::printf("query_bench: %lld rows; %d lookups, %d positions, %d rounds of lists\n", static_cast<long long>(n),
              kLookups, kPositions, kListRounds);
  int status = 0;
  auto measure = [&](const Workload& w) {
    Stopwatch engineWatch;
    const int64_t engineCheck = w.engine();
    const korvel::bench::Timing engineTime = engineWatch.Elapsed();
    Stopwatch sqliteWatch;
    const int64_t sqliteCheck = w.sqlite();
    const korvel::bench::Timing sqliteTime = sqliteWatch.Elapsed();
    std::printf("%-36s engine %.4f s  SQLite %.4f s  engine / SQLite time = %.2f%s\n", w.name, engineTime.cpu,
                sqliteTime.cpu, engineTime.cpu / sqliteTime.cpu, engineCheck == sqliteCheck ? "" : "  ROWS DIFFER");
    if (engineCheck != sqliteCheck) status = 1;
  };
  for (const Workload& w : workloads) measure(w);
  exec("CREATE INDEX BySinif ON Velimora (SINIF)");
  liteExec("CREATE INDEX BySinif ON Velimora (SINIF)");
  measure({"W4i the list requests, SINIF indexed", workloads[1].engine, workloads[1].sqlite});
  for (const Workload& w : changes) measure(w);
  for (sqlite3_stmt* s :
       {liteLookup, liteGrades, liteSubjects, liteTopics, liteLike, liteOrdered, litePosition, liteCount, liteScan})
    sqlite3_finalize(s);
  return status;
}
