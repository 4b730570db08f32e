// Test support for the differential tests: an SQLite in-memory database that runs the same
// statements as the engine, with results written the way the statement tests write theirs
// (values joined by ",", NULL as "NULL"), and the seeds a run covers.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace korvel::testing {

// The rows of a result text ("a,b;c,d") one by one.
inline std::vector<std::string> SplitRows(const std::string& rows) {
  std::vector<std::string> out;
  if (rows.empty()) return out;
  size_t start = 0;
  for (;;) {
    const size_t end = rows.find(';', start);
    out.push_back(rows.substr(start, end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

class Sqlite {
 public:
  Sqlite() { sqlite3_open(":memory:", &db_); }
  ~Sqlite() { sqlite3_close(db_); }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  // Runs statements that must succeed.
  void Exec(const std::string& sql) {
    std::string error;
    if (!TryExec(sql, error)) ADD_FAILURE() << sql << ": " << error;
  }
  // Runs statements; false with SQLite's message when one fails.
  bool TryExec(const std::string& sql, std::string& error) {
    char* message = nullptr;
    const bool ok = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    error = message ? message : "";
    sqlite3_free(message);
    return ok;
  }
  // Rows the last INSERT, UPDATE or DELETE changed.
  int64_t Changes() const { return sqlite3_changes64(db_); }
  // Rows as the statement tests write them.
  std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i > 0) row += ',';
        const unsigned char* text = sqlite3_column_text(statement, i);
        row += text ? reinterpret_cast<const char*>(text) : "NULL";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The seeds of a differential run: `ciSeeds` from 1, or KORVEL_DIFF_SEEDS from
// KORVEL_DIFF_SEED_START (default 1) when set, so that scripts and hands run as many as
// they like.
struct SeedRange {
  uint32_t First = 1;
  uint32_t Count = 0;
};

inline SeedRange DifferentialSeeds(uint32_t ciSeeds) {
  const char* count = std::getenv("KORVEL_DIFF_SEEDS");
  const char* start = std::getenv("KORVEL_DIFF_SEED_START");
  SeedRange range;
  range.First = start ? static_cast<uint32_t>(std::strtoul(start, nullptr, 10)) : 1;
  range.Count = count ? static_cast<uint32_t>(std::strtoul(count, nullptr, 10)) : ciSeeds;
  return range;
}

}  // namespace korvel::testing
