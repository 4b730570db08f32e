// TKorvelShell: the shell's work on one database, fed line by line.
//
// SQL lines are gathered until they end a statement (statement_input.h), converted from
// UTF-8 to the engine's code page 1254 (a character the code page cannot hold is refused:
// "Error: ... cannot be stored ...", the request is not run) and run as one request; the
// rows of every SELECT in it are printed in the current mode (result_printer.h). An error
// prints "Error: <message>" (the message ends with the engine's native code) to the error
// stream, converted to UTF-8, and marks the run as failed; with Bail the shell stops.
//
// Lines that start with "." outside a statement are dot commands:
//   .tables                 the tables, sorted
//   .schema [TABLE]         CREATE statements of one or every table
//   .indexes [TABLE]        index names of one or every table
//   .mode MODE              list, csv, column, box or json
//   .headers on|off         column names above the rows
//   .nullvalue TEXT         the text shown for NULL
//   .read FILE              runs the lines of a file
//   .import --csv FILE TABLE  rows of a CSV file into a table, made from the first row's
//                           names (VARCHAR columns as wide as the widest value) when missing;
//                           when it exists, every row is data
//   .output [FILE]          output to a file, or back to standard output
//   .timer on|off           the time each request took
//   .bail on|off            stop at the first error
//   .open [--readonly] [FILE]  another database: a file, created when missing, or the
//                           in-memory one
//   .check                  the structural checker on the database file: "ok", or a line
//                           for each fault ("error: ..." fails the run, "warning: ..." not)
//   .help                   this list
//   .quit, .exit            stop
// A wrong dot command prints an error and counts as a failure.
#pragma once

#include <chrono>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/korvel/result_printer.h"

namespace korvel {
class TKRVDatabase;
class TKRVDatabaseStatementQuery;
class TKRVSQLCommand;
}  // namespace korvel

namespace korvel::shell {

class TKorvelShell {
 public:
  // `out` and `err` must outlive the shell. The database is opened by Open.
  TKorvelShell(std::ostream& out, std::ostream& err);
  ~TKorvelShell();
  TKorvelShell(const TKorvelShell&) = delete;
  TKorvelShell& operator=(const TKorvelShell&) = delete;

  // Closes the database in use and opens the built-in in-memory database (empty `file`) or
  // a database file. A missing file is created, and the shell says so on the error stream,
  // unless `readOnly`, when it is an error like every other failure to open (the engine's
  // error is raised, and the shell is left without a database).
  void Open(const std::string& file, bool readOnly = false);

  TPrintOptions& Print() noexcept { return print_; }
  void SetBail(bool bail) noexcept { bail_ = bail; }

  // Feeds one line; false when the shell must stop (.quit, or an error with Bail).
  bool FeedLine(std::string_view line);
  // Runs a statement left unfinished at the end of the input; false when it failed and Bail
  // is set.
  bool FinishInput();
  // Runs a text of SQL or one dot command whole (-cmd and trailing arguments).
  bool RunText(std::string_view text);
  // Whether a statement is being gathered (the shell shows the continuation prompt).
  bool Gathering() const noexcept { return !pending_.empty(); }
  // Whether any statement or command failed.
  bool Failed() const noexcept { return failed_; }
  // Whether .quit or .exit was given.
  bool QuitAsked() const noexcept { return quit_; }

 private:
  bool RunSql(std::string_view utf8);
  bool RunDotCommand(std::string_view line);
  void Close() noexcept;
  // .open [--readonly] [FILE]: on failure the shell goes on with the in-memory database.
  bool OpenCommand(const std::vector<std::string>& words);
  // .check: the structural checker's report on the database file.
  bool CheckCommand();
  bool ReadFile(const std::string& file);
  bool ImportCsv(const std::string& file, const std::string& table);
  void PrintResult(TKRVSQLCommand& command);
  // Reports a failure; false when the shell must stop.
  bool Fail(std::string_view message);
  std::ostream& Out() noexcept { return file_.is_open() ? file_ : out_; }

  std::ostream& out_;
  std::ostream& err_;
  std::ofstream file_;
  std::unique_ptr<TKRVDatabase> database_;
  // The database file in use; empty for the in-memory database.
  std::string fileName_;
  std::unique_ptr<TKRVDatabaseStatementQuery> query_;
  TPrintOptions print_;
  bool bail_ = false;
  bool timer_ = false;
  bool failed_ = false;
  bool quit_ = false;
  int readDepth_ = 0;
  std::string pending_;
};

}  // namespace korvel::shell
