// The korvel program driven as its users drive it: statements on standard input or as
// arguments, options, dot commands, errors and exit statuses. Each case runs the built
// program once on a fresh in-memory database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one run leaves behind: all of standard output, all of standard error and the exit code. The
// code stays -1 when the program did not exit normally, for example when a signal killed it.
struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
};

// Wraps text in single quotes for the shell that std::system starts and turns each embedded quote
// into '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'. An argument with spaces or
// quotes, or an empty one such as the "" of the -cmd case, reaches the program unchanged as one
// word.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Reads the file byte for byte without newline translation; a file that cannot be opened gives an
// empty string.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ShellTest : public ::testing::Test {
 protected:
  // The directory is named after the process id, so every test of this process uses the same path.
  // The constructor creates it for each test and the destructor deletes it, while the cases inside
  // one test share it and its files.
  ShellTest() : dir_(std::filesystem::temp_directory_path() / ("korvel_shell_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~ShellTest() override { std::filesystem::remove_all(dir_); }

  // Writes content to a file of that name in the test directory, replacing any earlier one, and
  // returns its path.
  std::filesystem::path File(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return dir_ / name;
  }

  // Runs the program with `args`, `input` on its standard input (not a terminal).
  RunResult Run(const std::vector<std::string>& args, const std::string& input) {
    // The program runs with the test directory as its working folder, so relative names in the
    // cases such as quiz.eda, rows.csv, out and err resolve there.
    std::string command = std::string("cd ") + Quoted(dir_.string()) + " && " + Quoted(KORVEL_SHELL_BINARY);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    // Standard input comes from a file named stdin and is never a terminal; each run rewrites
    // stdin, out and err, so results never carry over between cases.
    command += " < " + Quoted(File("stdin", input).string()) + " > out 2> err";
    const int raw = std::system(command.c_str());
    RunResult result;
    // std::system returns a wait status, and only a normal exit yields the program's code, so a
    // crash shows as -1 and matches no expected status.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadAll(dir_ / "out");
    result.err = ReadAll(dir_ / "err");
    return result;
  }

  std::filesystem::path dir_;
};

// Table t with rows (1, 'bir') and (2, NULL). Column mode prints the NULL in b as the -nullvalue
// text, and the header case prints it as an empty field before |2.
constexpr const char* kTable = "CREATE TABLE t (a INTEGER, b VARCHAR(10));\nINSERT INTO t VALUES (1, 'bir'), (2, NULL);\n";

TEST_F(ShellTest, CasesOfInputOptionsAndDotCommands) {
  // One run of the program: standard output must match out exactly, err is matched as a substring,
  // and status is the expected exit code.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;  // a part of standard error; "" when it must be empty
    int status;
  };
  // Cases run in this order in one directory, and the database file cases depend on that order.
  // quiz.eda is created with the row 5; the later cases read it, are refused a change under
  // -readonly, reach it through .open and roll back inside it, and each still counts a single row,
  // so inserting or moving a case among them changes what the others see. -csv rows end in \r\n,
  // while dot command output such as .tables and .check ends in \n.
  const Case cases[] = {
      {"the first example of the README", {"-csv"}, "CREATE TABLE t (a INTEGER);\nINSERT INTO t (a) VALUES (1);\nSELECT a+1 FROM t;\n",
       "2\r\n", "", 0},
      {"every SELECT of a request is printed, up to the failing statement",
       {"-header"},
       std::string(kTable) + "SELECT a FROM t; SELECT b, a FROM t WHERE a > 1; SELECT x FROM nowhere; SELECT a FROM t;\n",
       "a\n1\n2\nb|a\n|2\n", "Native error: 10028", 1},
      {"column mode with NULL text", {"-column", "-nullvalue", "(yok)"}, std::string(kTable) + "SELECT * FROM t;\n",
       "1  bir\n2  (yok)\n", "", 0},
      {"statements over several lines", {}, "CREATE TABLE t\n(a INTEGER);\n.tables\n", "t\n", "", 0},
      {"a statement without its semicolon at the end runs", {}, "INSERT INTO nowhere\nVALUES (1)\n", "",
       "Native error: 10028", 1},
      {"tables sorted", {}, "CREATE TABLE b (a INTEGER); CREATE TABLE A (a INTEGER);\n.tables\n", "A\nb\n", "", 0},
      {"schema of one table",
       {},
       std::string(kTable) + "CREATE UNIQUE INDEX ib ON t (b DESC);\n.schema t\n.indexes t\n",
       "CREATE TABLE t (\n  a INTEGER,\n  b STRING(10)\n);\nCREATE UNIQUE INDEX ib ON t (b DESC);\nib\n", "", 0},
      {"an error goes to standard error with its code and fails the run",
       {},
       "INSERT INTO nowhere VALUES (1);\nCREATE TABLE t (a INTEGER);\n.tables\n", "t\n",
       "Error: Table not found, table name = nowhere - Native error: 10028\n", 1},
      {"-bail stops at the first error", {"-bail"}, "DROP INDEX x.y;\n.tables\nCREATE TABLE t (a INTEGER);\n", "",
       "Error: ", 1},
      {"a mistyped WHERE deletes nothing",
       {},
       std::string(kTable) + "DELETE FROM t WHER a = 1;\n.bail on\nDELETE FROM t WHERE a = 9;\n", "",
       "Native error: 20260", 1},
      {"a character outside the code page is refused", {}, "CREATE TABLE \xD0\xB6 (a INTEGER);\n.tables\n", "",
       "U+0436 cannot be stored", 1},
      {"Turkish letters pass", {}, "CREATE TABLE \xC3\xB6\xC4\x9F" "renci (a INTEGER);\n.tables\n",
       "\xC3\xB6\xC4\x9F" "renci\n", "", 0},
      {"-cmd and trailing statements, no standard input",
       {"-cmd", "CREATE TABLE c (a INTEGER)", "", "CREATE TABLE d (a INTEGER)", ".tables"}, "CREATE TABLE e (a INTEGER);\n",
       "c\nd\n", "", 0},
      {"an unknown dot command", {}, ".nosuch\n", "", "Error: Unknown command '.nosuch'", 1},
      {".quit stops reading", {}, ".quit\nCREATE TABLE t (a INTEGER) x;\n", "", "", 0},
      {"-version", {"-version"}, "", "korvel 5.10\n", "", 0},
      {"an unknown option", {"-nosuch"}, "", "", "korvel: unknown option: -nosuch", 1},
      // A database file: created when missing (said on standard error), kept across runs,
      // checked, opened read-only, switched to and from.
      {"a missing file is created", {"quiz.eda"}, "CREATE TABLE t (a INTEGER);\nINSERT INTO t (a) VALUES (5);\n", "",
       "korvel: created the new database file \"quiz.eda\"", 0},
      {"the file keeps its rows and checks ok", {"-csv", "quiz.eda"}, "SELECT a FROM t;\n.check\n", "5\r\nok\n", "", 0},
      {"-readonly refuses a change and keeps the rows", {"-readonly", "-csv", "quiz.eda"},
       "INSERT INTO t (a) VALUES (6);\nSELECT COUNT(*) FROM t;\n", "1\r\n", "Error: ", 1},
      {"-readonly on a missing file", {"-readonly", "none.eda"}, "", "", "Error: unable to open database \"none.eda\"", 1},
      {".open switches to a file and back", {"-csv"}, ".open quiz.eda\nSELECT a FROM t;\n.open\n.tables\n", "5\r\n", "", 0},
      {".check on the in-memory database", {}, ".check\n", "", "Error: .check needs a database file", 1},
      // Copying rows of a file table with memos through record buffers (ALTER, a unique index).
      {"memo rows survive ALTER and a unique index on a file", {"-csv", "memo.eda"},
       "CREATE TABLE m (a INTEGER, t MEMO);\nINSERT INTO m (a, t) VALUES (1, 'bir');\n"
       "INSERT INTO m (a, t) VALUES (2, 'iki');\nALTER TABLE m ADD (b INTEGER);\nCREATE UNIQUE INDEX ia ON m (a);\n"
       "SELECT a, t FROM m ORDER BY a;\n.check\n",
       "1,bir\r\n2,iki\r\nok\n", "korvel: created the new database file \"memo.eda\"", 0},
      {"ROLLBACK on a database file", {"-csv", "quiz.eda"},
       "START TRANSACTION;\nINSERT INTO t (a) VALUES (7);\nROLLBACK;\nSELECT COUNT(*) FROM t;\n", "1\r\n", "", 0},
      {"an in-memory table is not changed inside a file's transaction", {"-csv", "quiz.eda"},
       "CREATE TABLE MEMORY m (a INTEGER);\nSTART TRANSACTION;\nINSERT INTO MEMORY m VALUES (1);\nROLLBACK;\n"
       "SELECT COUNT(*) FROM MEMORY m;\n",
       "0\r\n", "Native error: 40659", 1},
      {"a transaction", {}, "CREATE TABLE t (a INTEGER);\nSTART TRANSACTION;\nINSERT INTO t VALUES (1);\nCOMMIT;\nCOMMIT;\n",
       "", "Native error: 20229", 1},
      {"ROLLBACK puts back rows and index order",
       {"-csv"},
       "CREATE TABLE t (a INTEGER, s VARCHAR(5), INDEX by_s (s));\nINSERT INTO t VALUES (1, 'b'), (2, 'a');\n"
       "START TRANSACTION;\nINSERT INTO t VALUES (3, 'c');\nUPDATE t SET s = 'z' WHERE a = 1;\n"
       "DELETE FROM t WHERE a = 2;\nROLLBACK;\nSELECT * FROM t;\nSELECT s, a FROM t ORDER BY s;\n",
       "1,b\r\n2,a\r\na,2\r\nb,1\r\n", "", 0},
      {"COMMIT keeps them", {"-csv"},
       "CREATE TABLE t (a INTEGER);\nSTART TRANSACTION;\nINSERT INTO t VALUES (1);\nDELETE FROM t;\n"
       "INSERT INTO t VALUES (2);\nCOMMIT;\nSELECT * FROM t;\n",
       "2\r\n", "", 0},
      {"a failed statement inside a transaction goes alone", {"-csv"},
       "CREATE TABLE t (a INTEGER, PRIMARY KEY (a));\nSTART TRANSACTION;\nINSERT INTO t VALUES (1);\n"
       "INSERT INTO t VALUES (2), (1);\nINSERT INTO t VALUES (3);\nCOMMIT;\nSELECT * FROM t;\n",
       "1\r\n3\r\n", "Native error: 30319", 1},
      {"SELECT INTO makes a table", {"-csv"},
       "CREATE TABLE t (a INTEGER, s VARCHAR(5));\nINSERT INTO t VALUES (1, 'x'), (2, 'y'), (3, 'x');\n"
       "SELECT s, COUNT(*) AS n INTO counts FROM t GROUP BY s;\n.tables\nSELECT * FROM counts;\n",
       "x,2\r\ny,1\r\ncounts\nt\nx,2\r\ny,1\r\n", "", 0},
      {"memo text in Turkish letters", {}, "CREATE TABLE m (n MEMO);\nINSERT INTO m VALUES ('\xC3\xA7" "ay \xC4\x9F\xC3\xBC\xC5\x9F');\nSELECT n FROM m;\n",
       "\xC3\xA7" "ay \xC4\x9F\xC3\xBC\xC5\x9F\n", "", 0},
      {"a nested START", {}, "START TRANSACTION;\nSTART TRANSACTION;\n", "", "Native error: 40657", 1},
      {"ROLLBACK without a transaction", {}, "ROLLBACK;\n", "", "Native error: 20229", 1},
      {"a table statement inside a transaction", {}, "START TRANSACTION;\nCREATE TABLE t (a INTEGER);\n.tables\n", "",
       "Native error: 20182", 1},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE adds the case's name to every failure in this iteration, since all cases share
    // one test.
    SCOPED_TRACE(c.name);
    const RunResult result = Run(c.args, c.input);
    EXPECT_EQ(result.out, c.out);
    // An empty expectation demands that standard error be exactly empty, so a notice such as the
    // created-file message would fail a case that expects none.
    if (c.err.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      // Otherwise only the given part must appear, typically a native error code or the start of a
      // message, and the whole standard error is printed on failure.
      EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
    EXPECT_EQ(result.status, c.status);
  }
}

// .check reads the file's raw pages: damage in a page of the table is reported, and the run
// fails.
TEST_F(ShellTest, CheckReportsDamage) {
  // Creates quiz.eda with three rows in a freshly made directory, since the other test's files are
  // gone, and requires a clean exit before the damage.
  ASSERT_EQ(Run({"quiz.eda"}, "CREATE TABLE t (a INTEGER, s VARCHAR(200));\n"
                              "INSERT INTO t (a, s) VALUES (1, 'bir'), (2, 'iki'), (3, 'üç');\n").status, 0);
  const std::filesystem::path file = dir_ / "quiz.eda";
  const auto size = std::filesystem::file_size(file);
  // Requires the file to be larger than 4096 bytes before any bytes are damaged.
  ASSERT_GT(size, 4096u);
  {
    // Every page past the first: its bytes turned over, so no page header or checksum holds.
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    // Reads the whole file, inverts each byte of its second half with ~ and leaves the first half
    // as written.
    std::vector<char> content(size);
    bytes.read(content.data(), static_cast<std::streamsize>(size));
    for (size_t i = size / 2; i < size; ++i) content[i] = static_cast<char>(~content[i]);
    // Reading left the position at the end; seeking back to 0 makes the write replace the file's
    // bytes instead of extending the file.
    bytes.seekp(0);
    bytes.write(content.data(), static_cast<std::streamsize>(size));
  }
  // -readonly opens the damaged file without changing it; .check must print no ok line, must print
  // an error: line on standard output and must exit with 1.
  const RunResult result = Run({"-readonly", "quiz.eda"}, ".check\n");
  EXPECT_EQ(result.out.find("ok\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("error: "), std::string::npos) << result.out << result.err;
  EXPECT_EQ(result.status, 1);
}

TEST_F(ShellTest, ReadImportAndOutput) {
  // The quoted first value holds a comma and the two-byte letter ş; the import must keep it as one
  // field.
  File("rows.csv", "name,grade\r\n\"Ay\xC5\x9F" "e, K.\",9\r\nAli,10\r\n");
  File("setup.sql", "CREATE TABLE s (a INTEGER);\n.import --csv rows.csv people\n");
  // .read runs setup.sql's statement and dot command, .output sends .tables into tables.txt, and
  // the bare .output returns to standard output for .schema.
  const RunResult result = Run({}, ".read setup.sql\n.output tables.txt\n.tables\n.output\n.schema people\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadAll(dir_ / "tables.txt"), "people\ns\n");
  // The imported columns are STRING, sized to their longest value in characters: "Ayşe, K." is 8
  // characters though 9 bytes in UTF-8, and "10" gives 2.
  EXPECT_EQ(result.out, "CREATE TABLE people (\n  name STRING(8),\n  grade STRING(2)\n);\n");
  // A file that .read cannot open is reported on standard error with its name in quotes.
  EXPECT_NE(Run({}, ".read missing.sql\n").err.find("Cannot open \"missing.sql\""), std::string::npos);
}

}  // namespace
