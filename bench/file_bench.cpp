// File benchmark: the question bank's workloads on a Korvel database file and on an SQLite
// database file, in one process, in two series:
//
//   durable      Korvel's commits with their journal and sync barriers (the default)
//                against SQLite with journal_mode=DELETE and synchronous=FULL;
//   not durable  Korvel opened with Synchronous off against SQLite with synchronous=OFF
//                (both still write their rollback journals, neither syncs).
//
// Workloads, on the question table (Sira, SINIF, DERS, KONU, the memos SORU, A, B, C, D):
//
//   W1   N question rows inserted in one transaction; SORU holds 1-8 KB of RTF text, the
//        answer memos short RTF texts
//   W2   rows inserted one by one, each committed on its own (10,000 without syncs; 2,000
//        with them, where each commit waits for the disk: KORVEL_BENCH_AUTOCOMMIT overrides)
//   W3   100,000 point lookups by Sira at random, reading KONU
//   W7   10% of the rows at random get a new KONU (an indexed column), in one transaction
//   W12  5 N rows of a second table whose indexed 60-byte names share their first 20 bytes,
//        inserted in one transaction, then N/2 lookups by name
//
// Parity: 4096-byte pages on both sides; the same page cache (Korvel's available memory
// pinned to 1 GiB, which gives 16,384 cached pages, and SQLite cache_size=-65536); SQLite
// locking_mode=EXCLUSIVE as Korvel's single-user open holds the file; the text columns use
// the engine's collation on both sides (registered in SQLite as TR, COLLATE TR); the same
// indexes (Sira primary, KONU; W12 its name); BLOB compression none; statements prepared
// once. Korvel works through the table component over a database component, as the question
// editor does (FindKey for lookups, Edit/Post for changes). Both sides write to files in
// KORVEL_BENCH_DIR (default: the working directory), removed at the end. KORVEL_BENCH_N
// overrides N (20,000); KORVEL_BENCH_ONLY=<prefix> runs only the workloads whose name starts
// with it (for profiling one of them; the later ones read what W1 wrote). Printed: wall and thread CPU times, Korvel / SQLite ratios (below 1 =
// Korvel faster) and the file sizes after each series.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/table.h"
#include "engine/core/table_test_support.h"
#include "platform/db/field.h"
#include "platform/os/free_memory.h"
#include "platform/text/code_page_1254.h"
#include "platform/text/collation.h"

namespace {

using namespace korvel;
using korvel::bench::CheckSqlite;
using korvel::bench::Stopwatch;
using korvel::bench::Timing;

constexpr int64_t kAvailableMemory = int64_t{1} << 30;  // 16,384 cached pages of 4096 bytes
constexpr const char* kSqliteCacheSize = "PRAGMA cache_size=-65536";
constexpr int kLookups = 100000;

// ---- data ----

struct Question {
  std::string sinif, ders, konu;  // UTF-8
  std::string memos[5];           // ASCII RTF
};

// RTF text of about `bytes` bytes: Turkish words, some letters as code page escapes.
std::string RtfText(std::mt19937_64& rng, size_t bytes) {
  static const char* const words[] = {"soru", "cevap", "\\'fe\\'f0renci", "kesir", "oran", "say\\'fd",
                                      "\\'e7\\'f6z\\'fcm", "geometri", "\\'fc\\'e7gen", "denklem"};
  std::string text = "{\\rtf1\\ansi\\ansicpg1254\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
  while (text.size() + 8 < bytes) {
    text += words[rng() % std::size(words)];
    text += (rng() % 12 == 0) ? "\\par " : " ";
  }
  return text + "}";
}

struct Data {
  std::vector<Question> rows;       // W1, then the W2 rows
  std::vector<int32_t> lookups;     // W3 Sira values
  std::vector<int32_t> updates;     // W7 Sira values (distinct)
  std::vector<std::string> konus;   // W7 new KONU, UTF-8
  std::vector<std::string> names;   // W12 names, UTF-8
  std::vector<int32_t> nameLookups; // W12 positions into names
};

Question MakeQuestion(std::mt19937_64& rng) {
  const unsigned grade = rng() % 12, subject = rng() % 20, topic = rng() % 30;
  Question q;
  q.sinif = std::to_string(grade + 1) + ". SINIF";
  q.ders = "Ders " + std::to_string(subject) + " Türkçe";
  q.konu = "Konu " + std::to_string(subject) + "." + std::to_string(topic) + " çözümlü örnekler";
  q.memos[0] = RtfText(rng, 1024 + rng() % (7 * 1024 + 1));
  for (int i = 1; i < 5; ++i) q.memos[i] = RtfText(rng, 60 + rng() % 140);
  return q;
}

Data MakeData(int64_t n, int64_t autocommitRows) {
  Data d;
  std::mt19937_64 rng(17);
  for (int64_t i = 0; i < n + autocommitRows; ++i) d.rows.push_back(MakeQuestion(rng));
  for (int i = 0; i < kLookups; ++i) d.lookups.push_back(static_cast<int32_t>(1 + rng() % n));
  std::vector<int32_t> all(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) all[static_cast<size_t>(i)] = static_cast<int32_t>(i + 1);
  std::shuffle(all.begin(), all.end(), rng);
  d.updates.assign(all.begin(), all.begin() + n / 10);
  for (size_t i = 0; i < d.updates.size(); ++i)
    d.konus.push_back("Güncel konu " + std::to_string(rng() % 600) + " ölçme");
  // 20 bytes of code page 1254 in common ("Ortak önek: çığşüöü " is 20 letters), then digits.
  for (int64_t i = 0; i < 5 * n; ++i) d.names.push_back("Ortak önek: çığşüöü " + std::to_string(rng() % 1000000000));
  for (int64_t i = 0; i < n / 2; ++i) d.nameLookups.push_back(static_cast<int32_t>(rng() % d.names.size()));
  return d;
}

// A timed workload on both sides; each side answers a check value both must agree on.
struct Workload {
  const char* name;
  std::function<int64_t()> korvel;
  std::function<int64_t()> sqlite;
};

// ---- Korvel ----

class KorvelSide {
 public:
  KorvelSide(const std::string& path, bool durable) : path_(path) {
    platform::SetFreePhysicalMemoryForTests(kAvailableMemory);
    CreateFile();
    database_ = new TKRVDatabase(&owner_);
    database_->SetDatabaseName("BENCH");
    database_->SetDatabaseFileName(path);
    database_->SetSynchronous(durable);
    database_->Open();
    questions_ = OpenTable("Velimora", "Sira");
    names_ = OpenTable("Onekler", "AD");
  }
  ~KorvelSide() {
    database_->Close();
    platform::SetFreePhysicalMemoryForTests(-1);
  }

  int64_t InsertQuestions(const std::vector<Question>& rows, size_t from, size_t to, bool oneTransaction) {
    if (oneTransaction) database_->StartTransaction();
    for (size_t i = from; i < to; ++i) {
      const Question& q = rows[i];
      questions_->Append();
      Field(*questions_, "SINIF").SetAsString(q.sinif);
      Field(*questions_, "DERS").SetAsString(q.ders);
      Field(*questions_, "KONU").SetAsString(q.konu);
      for (int m = 0; m < 5; ++m) Field(*questions_, kMemoNames[m]).SetAsString(q.memos[m]);
      questions_->Post();
    }
    if (oneTransaction) database_->Commit(false);
    return questions_->RecordCount();
  }

  int64_t Lookups(const std::vector<int32_t>& keys) {
    platform::TField& konu = Field(*questions_, "KONU");
    std::vector<platform::Variant> key(1);
    int64_t bytes = 0;
    for (int32_t k : keys) {
      key[0] = platform::Variant::FromInteger(k);
      if (questions_->FindKey(key)) bytes += static_cast<int64_t>(konu.AsString().size());
    }
    return bytes;
  }

  int64_t Updates(const std::vector<int32_t>& keys, const std::vector<std::string>& konus) {
    platform::TField& konu = Field(*questions_, "KONU");
    std::vector<platform::Variant> key(1);
    int64_t updated = 0;
    database_->StartTransaction();
    for (size_t i = 0; i < keys.size(); ++i) {
      key[0] = platform::Variant::FromInteger(keys[i]);
      if (!questions_->FindKey(key)) continue;
      questions_->Edit();
      konu.SetAsString(konus[i]);
      questions_->Post();
      ++updated;
    }
    database_->Commit(false);
    return updated;
  }

  int64_t InsertNames(const std::vector<std::string>& names) {
    platform::TField& id = Field(*names_, "ID");
    platform::TField& name = Field(*names_, "AD");
    database_->StartTransaction();
    for (size_t i = 0; i < names.size(); ++i) {
      names_->Append();
      id.SetAsInteger(static_cast<int32_t>(i + 1));
      name.SetAsString(names[i]);
      names_->Post();
    }
    database_->Commit(false);
    return names_->RecordCount();
  }

  int64_t NameLookups(const std::vector<std::string>& names, const std::vector<int32_t>& positions) {
    platform::TField& id = Field(*names_, "ID");
    std::vector<platform::Variant> key(1);
    int64_t sum = 0;
    for (int32_t p : positions) {
      // A string variant holds code page 1254 text.
      key[0] = platform::Variant::FromString(platform::Utf8ToCp1254(names[static_cast<size_t>(p)]));
      if (names_->FindKey(key)) sum += id.AsInteger() > 0 ? 1 : 0;
    }
    return sum;
  }

 private:
  static constexpr const char* kMemoNames[5] = {"SORU", "A", "B", "C", "D"};

  static platform::TField& Field(TKRVTable& table, const char* name) { return *table.FieldByName(name); }

  // The question table with its primary index on Sira and an index on KONU, and the W12
  // table of names with an index on them.
  void CreateFile() {
    TKRVDatabase creator;
    creator.SetDatabaseName("BENCH_CREATE");
    creator.SetDatabaseFileName(path_);
    creator.CreateDatabase(true);
    TKRVDatabaseFileSettings settings;
    settings.FileName = path_;
    TKRVLocalSession session;
    session.SetDatabaseName("BENCH_CREATE");
    session.SetSettings(settings);
    session.SetConnected(true);
    auto create = [&](const char* table, const TKRVFieldDefs& fields, const std::function<void(TKRVIndexDefs&)>& index) {
      TKRVLocalCursor cursor(session);
      TKRVLocalCursorOptions options;
      options.TableName = table;
      cursor.SetOptions(options);
      cursor.TableFieldDefs().Assign(fields);
      cursor.TableFieldDefs().ComputeOffsets();
      index(cursor.IndexDefs());
      cursor.CreateTable();
    };
    create("Velimora",
           testing::QuestionFields(),
           [](TKRVIndexDefs& indexes) {
             testing::AddIndexDef(indexes, "PK", {"Sira"}, true, true);
             testing::AddIndexDef(indexes, "BY_KONU", {"KONU"});
           });
    create("Onekler", testing::MakeFields({{"ID", dtInteger}, {"AD", dtString, 60}}), [](TKRVIndexDefs& indexes) {
      testing::AddIndexDef(indexes, "PK", {"ID"}, true, true);
      testing::AddIndexDef(indexes, "BY_AD", {"AD"});
    });
  }

  TKRVTable* OpenTable(const char* name, const char* indexFields) {
    auto* table = new TKRVTable(&owner_);
    table->SetDatabaseName("BENCH");
    table->SetTableName(name);
    table->SetIndexFieldNames(indexFields);
    table->Open();
    return table;
  }

  std::string path_;
  platform::TComponent owner_;
  TKRVDatabase* database_ = nullptr;
  TKRVTable* questions_ = nullptr;
  TKRVTable* names_ = nullptr;
};

// ---- SQLite ----

class SqliteSide {
 public:
  SqliteSide(const std::string& path, bool durable)
      : lite_(&collation_, path,
              {"PRAGMA page_size=4096", kSqliteCacheSize, "PRAGMA journal_mode=DELETE",
               durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF", "PRAGMA locking_mode=EXCLUSIVE"}) {
    Exec("CREATE TABLE Velimora (Sira INTEGER PRIMARY KEY, SINIF TEXT COLLATE TR, DERS TEXT COLLATE TR, "
         "KONU TEXT COLLATE TR, SORU TEXT, A TEXT, B TEXT, C TEXT, D TEXT)");
    Exec("CREATE INDEX BY_KONU ON Velimora(KONU)");
    Exec("CREATE TABLE Onekler (ID INTEGER PRIMARY KEY, AD TEXT COLLATE TR)");
    Exec("CREATE INDEX BY_AD ON Onekler(AD)");
    insert_ = Prepare("INSERT INTO Velimora (SINIF, DERS, KONU, SORU, A, B, C, D) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    lookup_ = Prepare("SELECT KONU FROM Velimora WHERE Sira = ?");
    update_ = Prepare("UPDATE Velimora SET KONU = ? WHERE Sira = ?");
    count_ = Prepare("SELECT COUNT(*) FROM Velimora");
    insertName_ = Prepare("INSERT INTO Onekler (ID, AD) VALUES (?, ?)");
    lookupName_ = Prepare("SELECT ID FROM Onekler WHERE AD = ?");
    countNames_ = Prepare("SELECT COUNT(*) FROM Onekler");
  }
  ~SqliteSide() {
    for (sqlite3_stmt* s : {insert_, lookup_, update_, count_, insertName_, lookupName_, countNames_})
      sqlite3_finalize(s);
  }

  int64_t InsertQuestions(const std::vector<Question>& rows, size_t from, size_t to, bool oneTransaction) {
    if (oneTransaction) Exec("BEGIN");
    for (size_t i = from; i < to; ++i) {
      const Question& q = rows[i];
      BindText(insert_, 1, platform::Utf8ToCp1254(q.sinif));
      BindText(insert_, 2, platform::Utf8ToCp1254(q.ders));
      BindText(insert_, 3, platform::Utf8ToCp1254(q.konu));
      for (int m = 0; m < 5; ++m) BindText(insert_, 4 + m, q.memos[m]);
      Step(insert_, "insert");
    }
    if (oneTransaction) Exec("COMMIT");
    return Count(count_);
  }

  int64_t Lookups(const std::vector<int32_t>& keys) {
    int64_t bytes = 0;
    for (int32_t k : keys) {
      sqlite3_bind_int(lookup_, 1, k);
      if (sqlite3_step(lookup_) == SQLITE_ROW)
        bytes += static_cast<int64_t>(platform::Cp1254ToUtf8(ColumnText(lookup_)).size());
      sqlite3_reset(lookup_);
    }
    return bytes;
  }

  int64_t Updates(const std::vector<int32_t>& keys, const std::vector<std::string>& konus) {
    int64_t updated = 0;
    Exec("BEGIN");
    for (size_t i = 0; i < keys.size(); ++i) {
      BindText(update_, 1, platform::Utf8ToCp1254(konus[i]));
      sqlite3_bind_int(update_, 2, keys[i]);
      Step(update_, "update");
      updated += sqlite3_changes(lite_.db);
    }
    Exec("COMMIT");
    return updated;
  }

  int64_t InsertNames(const std::vector<std::string>& names) {
    Exec("BEGIN");
    for (size_t i = 0; i < names.size(); ++i) {
      sqlite3_bind_int(insertName_, 1, static_cast<int>(i + 1));
      BindText(insertName_, 2, platform::Utf8ToCp1254(names[i]));
      Step(insertName_, "insert name");
    }
    Exec("COMMIT");
    return Count(countNames_);
  }

  int64_t NameLookups(const std::vector<std::string>& names, const std::vector<int32_t>& positions) {
    int64_t sum = 0;
    for (int32_t p : positions) {
      BindText(lookupName_, 1, platform::Utf8ToCp1254(names[static_cast<size_t>(p)]));
      if (sqlite3_step(lookupName_) == SQLITE_ROW) sum += sqlite3_column_int(lookupName_, 0) > 0 ? 1 : 0;
      sqlite3_reset(lookupName_);
    }
    return sum;
  }

 private:
  void Exec(const char* sql) { lite_.Exec(sql); }
  sqlite3_stmt* Prepare(const char* sql) { return lite_.Prepare(sql); }
  static void BindText(sqlite3_stmt* st, int column, const std::string& text) {
    sqlite3_bind_text(st, column, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  static std::string ColumnText(sqlite3_stmt* st) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                       static_cast<size_t>(sqlite3_column_bytes(st, 0)));
  }
  void Step(sqlite3_stmt* st, const char* what) {
    CheckSqlite(sqlite3_step(st), lite_.db, what);
    sqlite3_reset(st);
  }
  int64_t Count(sqlite3_stmt* st) {
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_reset(st);
    return n;
  }

  korvel::bench::EngineCollation collation_;
  korvel::bench::SqliteDatabase lite_;  // after the collation it uses
  sqlite3_stmt *insert_ = nullptr, *lookup_ = nullptr, *update_ = nullptr, *count_ = nullptr,
               *insertName_ = nullptr, *lookupName_ = nullptr, *countNames_ = nullptr;
};

// ---- the run ----

int64_t FileBytes(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

// One series on fresh files; answers whether both sides agreed on every check.
bool RunSeries(const Data& d, int64_t n, int64_t autocommitRows, bool durable, const std::string& folder) {
  const std::string korvelPath = folder + "/file_bench.eda", sqlitePath = folder + "/file_bench.sqlite";
  for (const std::string& p : {korvelPath, korvelPath + "-journal", sqlitePath, sqlitePath + "-journal"})
    std::filesystem::remove(p);
  bool agree = true;
  {
    KorvelSide korvel(korvelPath, durable);
    SqliteSide lite(sqlitePath, durable);
    const size_t rows = static_cast<size_t>(n), all = rows + static_cast<size_t>(autocommitRows);
    const Workload workloads[] = {
        {"W1 bulk insert, one transaction", [&] { return korvel.InsertQuestions(d.rows, 0, rows, true); },
         [&] { return lite.InsertQuestions(d.rows, 0, rows, true); }},
        {"W2 inserts in autocommit", [&] { return korvel.InsertQuestions(d.rows, rows, all, false); },
         [&] { return lite.InsertQuestions(d.rows, rows, all, false); }},
        {"W3 100k lookups by Sira", [&] { return korvel.Lookups(d.lookups); },
         [&] { return lite.Lookups(d.lookups); }},
        {"W7 update 10% of KONU, one txn", [&] { return korvel.Updates(d.updates, d.konus); },
         [&] { return lite.Updates(d.updates, d.konus); }},
        {"W12 insert names, 20-byte prefix", [&] { return korvel.InsertNames(d.names); },
         [&] { return lite.InsertNames(d.names); }},
        {"W12 lookups by name", [&] { return korvel.NameLookups(d.names, d.nameLookups); },
         [&] { return lite.NameLookups(d.names, d.nameLookups); }},
    };
    std::printf("\n%s series (%s)\n", durable ? "Durable" : "Not durable",
                durable ? "Korvel journal + syncs; SQLite journal_mode=DELETE, synchronous=FULL"
                        : "Korvel Synchronous off; SQLite journal_mode=DELETE, synchronous=OFF");
    std::printf("  %-34s %11s %11s %7s   %10s %10s %7s\n", "workload", "Korvel wall", "SQLite wall", "ratio",
                "Korvel CPU", "SQLite CPU", "ratio");
    const char* only = std::getenv("KORVEL_BENCH_ONLY");
    for (const Workload& w : workloads) {
      if (only != nullptr && std::string(w.name).rfind(only, 0) != 0) continue;
      const Stopwatch korvelWatch;
      const int64_t korvelCheck = w.korvel();
      const Timing a = korvelWatch.Elapsed();
      const Stopwatch sqliteWatch;
      const int64_t sqliteCheck = w.sqlite();
      const Timing b = sqliteWatch.Elapsed();
      std::printf("  %-34s %9.3f s %9.3f s %7.2f   %8.3f s %8.3f s %7.2f%s\n", w.name, a.wall, b.wall, a.wall / b.wall,
                  a.cpu, b.cpu, a.cpu / b.cpu, korvelCheck == sqliteCheck ? "" : "  RESULTS DIFFER");
      if (korvelCheck != sqliteCheck) {
        std::printf("    Korvel %lld, SQLite %lld\n", static_cast<long long>(korvelCheck),
                    static_cast<long long>(sqliteCheck));
        agree = false;
      }
      std::fflush(stdout);
    }
  }
  std::printf("  file sizes after closing: Korvel %.1f MB, SQLite %.1f MB (ratio %.2f)\n", FileBytes(korvelPath) / 1e6,
              FileBytes(sqlitePath) / 1e6,
              static_cast<double>(FileBytes(korvelPath)) / static_cast<double>(FileBytes(sqlitePath)));
  for (const std::string& p : {korvelPath, sqlitePath}) std::filesystem::remove(p);
  return agree;
}

int64_t AutocommitRows(bool durable) {
  const char* text = std::getenv("KORVEL_BENCH_AUTOCOMMIT");
  if (text != nullptr) return std::max<int64_t>(1, std::atoll(text));
  return durable ? 2000 : 10000;
}

}  // namespace

int main() {
  platform::SetCollationLocale("tr_TR");
  const int64_t n = korvel::bench::BenchCount(20000);
  const char* dir = std::getenv("KORVEL_BENCH_DIR");
  const std::string folder = dir != nullptr ? dir : std::filesystem::current_path().string();
  TKRVEngine engine;
  std::printf("file_bench: N = %lld question rows, %lld names for W12, %d lookups by Sira, %lld updates, files in %s\n",
              static_cast<long long>(n), static_cast<long long>(5 * n), kLookups, static_cast<long long>(n / 10),
              folder.c_str());
  bool agree = true;
  for (const bool durable : {false, true}) {
    const int64_t autocommitRows = AutocommitRows(durable);
    std::printf("\nW2: %lld rows committed one by one\n", static_cast<long long>(autocommitRows));
    const Data d = MakeData(n, autocommitRows);
    agree = RunSeries(d, n, autocommitRows, durable, folder) && agree;
  }
  std::printf("\n(result check: %s)\n", agree ? "both engines gave the same results" : "MISMATCH");
  return agree ? 0 : 1;
}
