/*
 * Runs the shell's input against one database at a time. Lines come in through FeedLine. A line
 * starting with "." outside a statement goes to RunDotCommand, while other lines collect in
 * pending_ until EndsStatement reports a complete statement. RunSql then converts that text to
 * code page 1254 and runs it through a TKRVSQLProcessor on query_, printing each result cursor
 * with the print_ options to Out(), which is the .output file while it is open and out_ otherwise.
 * Errors go to err_ and set failed_, and the methods return false only when bail_ is set or .quit
 * was given.
 */
#include "tools/korvel/shell.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <vector>

#include "engine/access/data_set.h"
#include "engine/access/database.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/table.h"
#include "engine/disk/structure_checker.h"
#include "engine/disk/table_content_walker.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/statement_query.h"
#include "platform/text/case_mapping.h"
#include "platform/text/code_page_1254.h"
#include "tools/korvel/schema_text.h"
#include "tools/korvel/statement_input.h"

namespace korvel::shell {

namespace {

constexpr const char* kHelp =
    ".bail on|off             Stop at the first error\n"
    ".check                   Check the structure of the database file: \"ok\" or each fault\n"
    ".exit                    Leave the shell\n"
    ".headers on|off          Show the column names above the rows\n"
    ".help                    Show this list\n"
    ".import --csv FILE TABLE Load the rows of a CSV file into TABLE\n"
    ".indexes [TABLE]         List the indexes of one or every table\n"
    ".mode MODE               Output mode: list, csv, column, box or json\n"
    ".nullvalue TEXT          Show NULL as TEXT\n"
    ".open [--readonly] [FILE] Close the database and open FILE (created when missing),\n"
    "                         or the in-memory database without FILE\n"
    ".output [FILE]           Send output to FILE, or back to standard output\n"
    ".quit                    Leave the shell\n"
    ".read FILE               Run the lines of FILE\n"
    ".schema [TABLE]          Show the CREATE statements of one or every table\n"
    ".tables                  List the tables\n"
    ".timer on|off            Show how long each request took\n";

// The words of a dot command line; a word may be quoted with '"' or '\''.
std::vector<std::string> Words(std::string_view line) {
  // An unclosed quote takes the rest of the line, and a quoted "" gives an empty word; .import
  // --csv "my file.csv" t gives four words.
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"' || line[i] == '\'') {
      const char quote = line[i++];
      while (i < line.size() && line[i] != quote) word += line[i++];
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

// The records of a CSV text: fields separated by ",", quoted with '"' (doubled inside).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // A quoted run may hold line breaks, and CR LF counts as one break. Blank lines give no record,
  // but a line holding just "" or "," does, because any is set. a,"b""c" followed by a line break
  // gives the one record {a, b"c}.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !field.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
      }
      record.clear();
      field.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  // Keeps a last record that has no line break after it.
  if (any || !field.empty()) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

// An SQL string literal of a code page 1254 text.
std::string Literal(const std::string& text) {
  // Each single quote is doubled, so it's becomes 'it''s'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + '\'';
}

// A name in brackets, so that any name reads back as itself.
std::string Name(const std::string& name) { return "[" + name + "]"; }

// The rows of a statement's result cursor as a dataset, for the printers.
class TResultDataSet : public TKRVDataSet {
 public:
  // The cursor belongs to the statement and must outlive this dataset; PrintResult creates and
  // closes both inside one callback.
  TResultDataSet(TKRVLocalCursor& cursor, const std::string& databaseName) : cursor_(cursor) {
    SetDatabaseName(databaseName);
  }
  ~TResultDataSet() override { CloseForDestruction(); }

 protected:
  // Instead of building a cursor of its own, the dataset borrows the statement's result cursor
  // when opened.
  void CreateCursor() override { SetBorrowedCursor(&cursor_); }

 private:
  TKRVLocalCursor& cursor_;
};

}  // namespace

TKorvelShell::TKorvelShell(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

TKorvelShell::~TKorvelShell() { Close(); }

void TKorvelShell::Close() noexcept {
  // query_ was built on *database_, so it is destroyed first. Any Close error is swallowed to keep
  // the method noexcept, and the shell ends with no database.
  query_.reset();
  if (database_) {
    try {
      database_->Close();
    } catch (...) {
    }
    database_.reset();
  }
  fileName_.clear();
}

void TKorvelShell::Open(const std::string& file, bool readOnly) {
  Close();
  auto database = std::make_unique<TKRVDatabase>();
  if (file.empty()) {
    database->SetDatabaseName("MEMORY");
  } else {
    database->SetDatabaseName("KORVEL");
    database->SetDatabaseFileName(file);
    database->SetReadOnly(readOnly);
    std::error_code error;
    // The error_code overload does not throw, and a failed check reads as missing, so creation is
    // tried. A read-only open never creates a file.
    if (!readOnly && !std::filesystem::exists(file, error)) {
      database->CreateDatabase();
      err_ << "korvel: created the new database file \"" << file << "\"\n";
      err_.flush();
    }
  }
  database->Open();
  // database_ is set only after Open succeeds, so a throw leaves the shell with no database and no
  // query_, as Close left it.
  database_ = std::move(database);
  fileName_ = file;
  query_ = std::make_unique<TKRVDatabaseStatementQuery>(*database_);
}

bool TKorvelShell::OpenCommand(const std::vector<std::string>& words) {
  bool readOnly = false;
  std::string file;
  // Takes --readonly anywhere and one file name not starting with "-"; a second name, an empty
  // word or any other option gives the usage error.
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "--readonly") {
      readOnly = true;
    } else if (file.empty() && !words[i].empty() && words[i][0] != '-') {
      file = words[i];
    } else {
      return Fail("Usage: .open [--readonly] [FILE]");
    }
  }
  // :memory: selects the in-memory database, the same as giving no name.
  if (file == ":memory:") file.clear();
  try {
    Open(file, readOnly);
    return true;
  } catch (const std::exception& error) {
    // The shell stays usable on the in-memory database.
    Open({}, false);
    return Fail("unable to open database \"" + file + "\": " + error.what());
  }
}

bool TKorvelShell::CheckCommand() {
  if (fileName_.empty()) return Fail(".check needs a database file; the in-memory database has none");
  TKRVDiskTableContentWalker walker;
  // Each report line goes to the current output; the run counts as failed when the report is not
  // Ok, and it stops only with bail.
  const TKRVCheckReport report = CheckDatabaseFile(fileName_, &walker);
  for (const std::string& line : report.Lines()) Out() << line << '\n';
  if (report.Ok()) return true;
  failed_ = true;
  return !bail_;
}

bool TKorvelShell::Fail(std::string_view message) {
  failed_ = true;
  // Engine messages are code page 1254 and are converted for the error stream; the return value is
  // !bail_, so callers pass it straight up.
  err_ << "Error: " << platform::Cp1254ToUtf8(message) << '\n';
  err_.flush();
  return !bail_;
}

bool TKorvelShell::FeedLine(std::string_view line) {
  if (pending_.empty()) {
    // Dot commands are recognized only at the start of a statement; inside one, a line beginning
    // with "." is SQL text, and blank lines are kept.
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return true;
    if (line[start] == '.') return RunDotCommand(line.substr(start));
  }
  // Each line gets its newline back, so a statement over several lines keeps its breaks.
  pending_.append(line).append("\n");
  if (!EndsStatement(pending_)) return true;
  std::string sql;
  // Swapping empties pending_ before the run, so Gathering() is false while the statement runs and
  // after it fails.
  sql.swap(pending_);
  return RunSql(sql);
}

bool TKorvelShell::FinishInput() {
  // A leftover of only blanks, line breaks and semicolons is dropped rather than run.
  if (pending_.find_first_not_of(" \t\r\n;") == std::string::npos) {
    pending_.clear();
    return true;
  }
  std::string sql;
  sql.swap(pending_);
  return RunSql(sql);
}

bool TKorvelShell::RunText(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  // Unlike FeedLine, the whole text is one request, so every statement in it runs together and
  // nothing is kept in pending_.
  if (start != std::string_view::npos && text[start] == '.') return RunDotCommand(text.substr(start));
  return RunSql(text);
}

void TKorvelShell::PrintResult(TKRVSQLCommand& command) {
  // Only a result exposed as a TKRVLocalCursor prints; a command with no result cursor, or with
  // another kind, prints nothing.
  auto* cursor = dynamic_cast<TKRVLocalCursor*>(command.GetResultCursor());
  if (cursor == nullptr) return;
  TResultDataSet rows(*cursor, database_->DatabaseName());
  rows.Open();
  PrintDataSet(rows, print_, Out());
  rows.Close();
}

bool TKorvelShell::RunSql(std::string_view utf8) {
  // A text of only blanks and semicolons returns true without running or timing anything.
  if (utf8.find_first_not_of(" \t\r\n;") == std::string_view::npos) return true;
  std::string sql;
  char32_t unmappable = 0;
  // The whole request is converted before anything runs, so one unmappable character keeps every
  // statement in it from running. The code point prints as at least four upper-case hex digits,
  // e.g. 0x3A9 as U+03A9.
  if (!platform::TryUtf8ToCp1254(utf8, sql, &unmappable)) {
    std::ostringstream message;
    message << "the character U+" << std::hex << std::uppercase << std::setw(4) << std::setfill('0')
            << static_cast<uint32_t>(unmappable)
            << " cannot be stored in the database's code page (Windows-1254); the statement was not run";
    failed_ = true;
    err_ << "Error: " << message.str() << '\n';
    return !bail_;
  }
  const auto started = std::chrono::steady_clock::now();
  bool ok = true;
  try {
    TKRVSQLProcessor processor(*query_);
    processor.OnStatementDone = [this](TKRVSQLCommand& command) { PrintResult(command); };
    processor.SetSQLText(sql);
    processor.ExecSQL();
  } catch (const std::exception& error) {
    // With bail off, Fail returns true, so RunSql still returns true and the timer line prints;
    // failed_ keeps the error. With bail on, it returns at once.
    ok = Fail(error.what());
    if (!ok) return false;
  }
  if (timer_) {
    // Timing starts after conversion and covers running and printing; 0.0123 seconds prints "Run
    // Time: real 0.012".
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    char text[64];
    std::snprintf(text, sizeof text, "Run Time: real %.3f\n", took.count());
    Out() << text;
  }
  Out().flush();
  return ok;
}

bool TKorvelShell::RunDotCommand(std::string_view line) {
  const std::vector<std::string> words = Words(line);
  // The line starts with ".", so Words yields at least one word and front() is valid.
  const std::string& command = words.front();
  const auto argument = [&](size_t i) { return i < words.size() ? words[i] : std::string(); };
  // Only the exact words on and off are accepted; any other value fails and leaves the flag as it
  // was.
  const auto onOff = [&](bool& flag) {
    const std::string value = argument(1);
    if (value != "on" && value != "off") return Fail("Usage: " + command + " on|off");
    flag = value == "on";
    return true;
  };
  try {
    if (command == ".quit" || command == ".exit") {
      quit_ = true;
      // Returning false stops the input; quit_ lets ReadFile and the caller tell this stop from
      // one caused by bail.
      return false;
    }
    if (command == ".help") {
      Out() << kHelp;
      return true;
    }
    if (command == ".headers" || command == ".header") return onOff(print_.Headers);
    if (command == ".timer") return onOff(timer_);
    if (command == ".bail") return onOff(bail_);
    if (command == ".nullvalue") {
      print_.NullValue = argument(1);
      return true;
    }
    if (command == ".mode") {
      static const std::pair<const char*, TOutputMode> modes[] = {{"list", TOutputMode::List},
                                                                  {"csv", TOutputMode::Csv},
                                                                  {"column", TOutputMode::Column},
                                                                  {"box", TOutputMode::Box},
                                                                  {"json", TOutputMode::Json}};
      for (const auto& [name, mode] : modes) {
        if (argument(1) == name) {
          print_.Mode = mode;
          return true;
        }
      }
      return Fail("Unknown mode '" + argument(1) + "': use list, csv, column, box or json");
    }
    if (command == ".output") {
      if (file_.is_open()) file_.close();
      if (words.size() < 2) return true;
      // Binary mode keeps csv's CRLF line ends as written, and trunc replaces an existing file.
      // With no argument, the previous file is only closed, so Out() falls back to out_.
      file_.open(argument(1), std::ios::out | std::ios::trunc | std::ios::binary);
      if (!file_) return Fail("Cannot write to \"" + argument(1) + "\"");
      return true;
    }
    if (command == ".open") return OpenCommand(words);
    if (command == ".check") return CheckCommand();
    if (command == ".read") {
      if (words.size() != 2) return Fail("Usage: .read FILE");
      return ReadFile(argument(1));
    }
    if (command == ".import") {
      if (words.size() != 4 || words[1] != "--csv") return Fail("Usage: .import --csv FILE TABLE");
      return ImportCsv(words[2], words[3]);
    }
    // Every command from here on, including an unknown one, first fetches the table list, sorted
    // by each name's FoldIdentifier.
    TKRVLocalSession& session = *database_->LocalSession();
    std::vector<std::string> tables = session.GetTablesList();
    std::sort(tables.begin(), tables.end(),
              [](const std::string& a, const std::string& b) { return platform::FoldIdentifier(a) < platform::FoldIdentifier(b); });
    if (command == ".tables") {
      for (const std::string& table : tables) Out() << platform::Cp1254ToUtf8(table) << '\n';
      return true;
    }
    if (command == ".schema" || command == ".indexes" || command == ".indices") {
      if (words.size() > 1) {
        std::string table;
        // A name that cannot be converted to the code page cannot name a table, so it gets the
        // same error as a missing one.
        if (!platform::TryUtf8ToCp1254(words[1], table)) return Fail("No table '" + words[1] + "'");
        if (!session.TableExists(table)) return Fail("No table '" + words[1] + "'");
        tables = {table};
      }
      for (const std::string& table : tables) {
        if (command == ".schema") {
          Out() << platform::Cp1254ToUtf8(SchemaText(session, table));
        } else {
          for (const std::string& index : IndexNames(session, table)) Out() << platform::Cp1254ToUtf8(index) << '\n';
        }
      }
      return true;
    }
  } catch (const std::exception& error) {
    // An exception from any command becomes an ordinary failure through Fail.
    return Fail(error.what());
  }
  return Fail("Unknown command '" + command + "'. Enter \".help\" for the list");
}

bool TKorvelShell::ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail("Cannot open \"" + file + "\"");
  // The depth is checked after the file opens; 16 levels cap a file that reads itself.
  if (readDepth_ >= 16) return Fail(".read is nested too deeply in \"" + file + "\"");
  ++readDepth_;
  // A statement gathered before the .read stays aside; the file's own lines form their own.
  std::string outer;
  outer.swap(pending_);
  bool go = true;
  // Reading stops at the first false from FeedLine, from bail or .quit; otherwise FinishInput runs
  // the file's unfinished statement.
  for (std::string line; go && std::getline(in, line);) go = FeedLine(line);
  if (go) go = FinishInput();
  pending_.swap(outer);
  --readDepth_;
  // quit_ is checked, so a .quit inside the file also stops the outer input.
  return go && !quit_;
}

bool TKorvelShell::ImportCsv(const std::string& file, const std::string& utf8Table) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail("Cannot open \"" + file + "\"");
  std::ostringstream content;
  content << in.rdbuf();
  // The whole file is read and parsed before anything runs.
  std::vector<std::vector<std::string>> records = ParseCsv(content.str());
  std::string table;
  if (!platform::TryUtf8ToCp1254(utf8Table, table)) return Fail("Bad table name '" + utf8Table + "'");
  // Every field, header row included, is converted up front, so a bad character anywhere aborts
  // the import before any row is inserted.
  for (auto& record : records) {
    for (std::string& field : record) {
      std::string converted;
      char32_t unmappable = 0;
      if (!platform::TryUtf8ToCp1254(field, converted, &unmappable))
        return Fail("\"" + file + "\" holds a character that the database's code page (Windows-1254) cannot store");
      field = std::move(converted);
    }
  }
  if (records.empty()) return true;
  std::string request;
  size_t first = 0;
  // A new table takes its column names from the first record and, for each column, a VARCHAR width
  // equal to the longest later value in code page bytes, at least 1. A header id,city with the row
  // 7,Ankara gives [id] VARCHAR(1) and [city] VARCHAR(6). An existing table takes every record,
  // the first included, as data.
  if (!database_->LocalSession()->TableExists(table)) {
    const std::vector<std::string>& names = records.front();
    request = "CREATE TABLE " + Name(table) + " (";
    for (size_t c = 0; c < names.size(); ++c) {
      size_t width = 1;
      for (size_t r = 1; r < records.size(); ++r)
        if (c < records[r].size()) width = std::max(width, records[r][c].size());
      request += (c > 0 ? ", " : "") + Name(names[c]) + " VARCHAR(" + std::to_string(width) + ")";
    }
    request += ");\n";
    first = 1;
  }
  // Each record becomes one INSERT of string literals, with as many values as the record has
  // fields.
  for (size_t r = first; r < records.size(); ++r) {
    request += "INSERT INTO " + Name(table) + " VALUES (";
    for (size_t c = 0; c < records[r].size(); ++c) request += (c > 0 ? ", " : "") + Literal(records[r][c]);
    request += ");\n";
  }
  try {
    // The CREATE, if any, and all the INSERTs run as one request.
    TKRVSQLProcessor processor(*query_);
    processor.SetSQLText(request);
    processor.ExecSQL();
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return true;
}

}  // namespace korvel::shell
