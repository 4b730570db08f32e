// Every parse error of the statements, with its code, text, token and place.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/sql/ddl_alter_table.h"
#include "engine/sql/ddl_create_table.h"
#include "engine/sql/ddl_drop_table.h"
#include "engine/sql/ddl_index.h"
#include "engine/sql/ddl_truncate_table.h"
#include "engine/sql/sql_delete.h"
#include "engine/sql/sql_insert.h"
#include "engine/sql/sql_transaction.h"
#include "engine/sql/sql_union.h"
#include "engine/sql/sql_update.h"
#include "engine/sql/statement_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// One statement and the exact message its parse must throw; the message carries the place as line
// and column counted from 1, e.g. in 'SELECT a FROM t WHERE a = 1 extra' the word 'extra' starts
// at column 29.
struct ErrorCase {
  const char* sql;
  // Native codes below five digits are right-aligned in a five-wide field, which is why ' 2156'
  // and ' 2011' appear after two spaces.
  const char* message;
};

// Runs every case through ParseError with one shared parameter list and compares the whole
// message, so a change to wording, code, token or column fails here; the parameter pointer stays
// null for groups whose statements use no parameters.
void ExpectErrors(std::span<const ErrorCase> cases, const TKRVSQLParams* params = nullptr) {
  for (const ErrorCase& c : cases) {
    // All cases share one test, so the trace attaches the failing SQL to each mismatch reported in
    // this iteration.
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(ParseError(c.sql, params), c.message);
  }
}

// Errors raised while the statement is recognised from its first words; each place has its own
// code, e.g. 30153 for the keyword GRANT against 30154 for a plain name or a string.
TEST(StatementErrors, Recognition) {
  const ErrorCase cases[] = {
      {"GRANT x", "SQL token expected, but 'GRANT' found at line 1, column 1 - Native error: 30153"},
      {"x = 1", "SQL token expected, but 'x' found at line 1, column 1 - Native error: 30154"},
      {"'text'", "SQL token expected, but 'text' found at line 1, column 1 - Native error: 30154"},
      {"  CREATE", "Unexpected end of SQL command found at line 1, column 9 - Native error: 30148"},
      {"CREATE VIEW v", "Object type keyword expected, but 'VIEW' found at line 1, column 8 - Native error: 30147"},
      {"CREATE v", "Object type keyword expected, but 'v' found at line 1, column 8 - Native error: 30147"},
      {"DROP", "Unexpected end of SQL command found at line 1, column 5 - Native error: 30150"},
      {"DROP VIEW v", "Object type keyword expected, but 'VIEW' found at line 1, column 6 - Native error: 30149"},
      {"ALTER\n", "Unexpected end of SQL command found at line 1, column 6 - Native error: 30152"},
      {"ALTER INDEX i", "Object type keyword expected, but 'INDEX' found at line 1, column 7 - Native error: 30151"},
      {"RENAME", "Unexpected end of SQL command found at line 1, column 7 - Native error: 30353"},
      // The lexer's own errors come first.
      {"SELECT (a FROM t", "Missing symbol ')' at line 1, column 8 - Native error: 30059"},
  };
  // The unmatched '(' case reports column 8, where the parenthesis itself stands, not the place
  // where a ')' was looked for.
  ExpectErrors(cases);
}

// Errors of a single SELECT, clause by clause from the select list through ORDER BY, including TOP
// and table positions fed by parameters.
TEST(StatementErrors, Select) {
  // The two parameters give a NULL and a string to places that need an integer or a table name:
  // TOP refuses both with 30158, ':t.x' and ':t.r' as a database qualifier give 40612, and ':p'
  // alone as a table gives 30180.
  TKRVSQLParams params;
  AddParam(params, "p");  // a NULL value
  // AddParam returns the new parameter by reference, so its value can be set after it has been
  // added.
  TKRVSQLParam& text = AddParam(params, "t");
  text.SetAsString("abc");
  // One message text has several codes, each for the place it was raised: 'Table name expected' is
  // 30180 after FROM, 30181 after a comma, 30182 after MEMORY, 30183 after a database dot and
  // 30176 after INTO or JOIN. A parameter is reported by its name without the colon but at the
  // colon's column: in 'SELECT TOP :p a FROM t' the colon sits at column 12. The twenty-digit TOP
  // value fails in the lexer with 30062 before TOP can check it.
  const ErrorCase cases[] = {
      {"SELECT a FROM T WHERE a = 1 extra",
       "End of SQL command expected, but 'extra' found at line 1, column 29 - Native error: 20260"},
      {"SELECT", "Field list expected, but '' found at line 1, column 7 - Native error: 30164"},
      {"SELECT DISTINCT FROM t", "Field list expected, but 'FROM' found at line 1, column 17 - Native error: 30164"},
      {"SELECT TOP 1 INTO x FROM t", "Field list expected, but 'INTO' found at line 1, column 14 - Native error: 30164"},
      {"SELECT a, FROM t", "Field name expected, but 'FROM' found at line 1, column 11 - Native error: 30163"},
      {"SELECT a,", "Field name expected, but '' found at line 1, column 10 - Native error: 30163"},
      {"SELECT ORDER FROM t", "Expression expected, but 'ORDER' found at line 1, column 8 - Native error: 30160"},
      {"SELECT a, ) FROM t", "Unexpected symbol ')' found at line 1, column 11 - Native error: 30060"},
      {"SELECT a AS 5 FROM t", "Field pseudonym expected, but '5' found at line 1, column 13 - Native error: 30162"},
      {"SELECT a AS", "Field pseudonym expected, but '' found at line 1, column 12 - Native error: 30162"},
      {"SELECT TOP x a FROM t", "Integer expected, but 'x' found at line 1, column 12 - Native error: 30158"},
      {"SELECT TOP 2, y a FROM t", "Integer expected, but 'y' found at line 1, column 15 - Native error: 30159"},
      {"SELECT TOP :p a FROM t", "Integer expected, but 'p' found at line 1, column 12 - Native error: 30158"},
      {"SELECT TOP :t a FROM t", "Integer expected, but 't' found at line 1, column 12 - Native error: 30158"},
      {"SELECT TOP 1.5 a FROM t", "Integer expected, but '1.5' found at line 1, column 12 - Native error: 30158"},
      {"SELECT TOP 99999999999999999999 a FROM t",
       "Invalid numeric symbol '99999999999999999999' at line 1, column 12 - Native error: 30062"},
      {"SELECT a", "Token 'FROM' expected, but '' found at line 1, column 9 - Native error: 30184"},
      {"SELECT a b c FROM t", "Token 'FROM' expected, but 'c' found at line 1, column 12 - Native error: 30184"},
      {"SELECT a INTO FROM t", "Table name expected, but 'FROM' found at line 1, column 15 - Native error: 30176"},
      {"SELECT a INTO :t.r FROM t", "A parameter cannot name a database file: 't' at line 1, column 15 - Native error: 40612"},
      {"SELECT a FROM", "Table name expected, but '' found at line 1, column 14 - Native error: 30180"},
      {"SELECT a FROM =", "Table name expected, but '=' found at line 1, column 15 - Native error: 30180"},
      {"SELECT a FROM t,", "Table name expected, but '' found at line 1, column 17 - Native error: 30181"},
      {"SELECT a FROM MEMORY 5", "Table name expected, but '5' found at line 1, column 22 - Native error: 30182"},
      {"SELECT a FROM db.,t", "Table name expected, but ',' found at line 1, column 18 - Native error: 30183"},
      {"SELECT a FROM :t.x", "A parameter cannot name a database file: 't' at line 1, column 15 - Native error: 40612"},
      {"SELECT a FROM :p", "Table name expected, but 'p' found at line 1, column 15 - Native error: 30180"},
      {"SELECT a FROM T AS 5", "Field pseudonym expected, but '5' found at line 1, column 20 - Native error: 30177"},
      {"SELECT a FROM T AS", "Unexpected end of SQL command found at line 1, column 19 - Native error: 30161"},
      {"SELECT a FROM t PASSWORD x",
       "Quoted password expected (for PASSWORD \\\"passwordData\\\"), but 'x' found at line 1, column 26 - Native "
       "error: 30178"},
      {"SELECT a FROM ()", "Field name expected, but ')' found at line 1, column 16 - Native error: 30179"},
      {"SELECT a FROM (t x y)", "Missing symbol ')' at line 1, column 20 - Native error: 20256"},
      {"SELECT a FROM t LEFT u", "Token 'JOIN' expected, but 'u' found at line 1, column 22 - Native error: 30175"},
      {"SELECT a FROM t NATURAL CROSS JOIN u",
       "Token 'JOIN' expected, but 'CROSS' found at line 1, column 25 - Native error: 30175"},
      {"SELECT a FROM t CROSS", "Token 'JOIN' expected, but '' found at line 1, column 22 - Native error: 30175"},
      {"SELECT a FROM t JOIN", "Table name expected, but '' found at line 1, column 21 - Native error: 30176"},
      {"SELECT a FROM t JOIN u USING k", "Token '(' expected, but 'k' found at line 1, column 30 - Native error: 30167"},
      {"SELECT a FROM t JOIN u USING (k l)",
       "')' or ',' symbol expected, but 'l' found at line 1, column 33 - Native error: 30212"},
      {"SELECT a FROM t JOIN u USING (1)", "Field name expected, but '1' found at line 1, column 31 - Native error: 30163"},
      {"SELECT a FROM t JOIN u ON", "Unexpected end of SQL command found at line 1, column 26 - Native error: 30118"},
      {"SELECT a FROM t WHERE", "Unexpected end of SQL command found at line 1, column 22 - Native error: 30118"},
      {"SELECT a FROM t GROUP a", "Token 'BY' expected, but 'a' found at line 1, column 23 - Native error: 30185"},
      {"SELECT a FROM t GROUP BY a + 1",
       "Field name expected, but expression '([a] + 1)...' found at line 1, column 26 - Native error: 10409"},
      {"SELECT a FROM t GROUP BY", "Unexpected end of SQL command found at line 1, column 25 - Native error: 30136"},
      {"SELECT a FROM t HAVING", "Unexpected end of SQL command found at line 1, column 23 - Native error: 30118"},
      {"SELECT a FROM t ORDER a", "Token 'BY' expected, but 'a' found at line 1, column 23 - Native error: 30188"},
      {"SELECT a FROM t ORDER BY", "Field name expected, but '' found at line 1, column 25 - Native error: 30187"},
      {"SELECT a FROM t ORDER BY (a)", "Field name expected, but '(' found at line 1, column 26 - Native error: 30187"},
      {"SELECT a FROM t ORDER BY t.(a)", "Unexpected token '(' found at line 1, column 28 - Native error: 30186"},
      {"SELECT a FROM t ORDER BY a, :t", "Unexpected token 't' found at line 1, column 29 - Native error: 30189"},
      {"SELECT a FROM t ORDER BY a,", "Unexpected end of SQL command found at line 1, column 28 - Native error: 30161"},
      {"SELECT a FROM t ORDER BY a b", "End of SQL command expected, but 'b' found at line 1, column 28 - Native error: 20260"},
  };
  // The same parameter list serves every case; only the TOP and table-name cases refer to it.
  ExpectErrors(cases, &params);
}

// Errors of set operations and of parenthesised or nested sub-selects. The INTO cases, code 20272,
// carry no line or column, so their expected text ends straight after the explanation.
TEST(StatementErrors, QueryExpressions) {
  // A missing ')' is coded by where the sub-select stands: in 'WHERE a IN (SELECT b FROM u x y)'
  // the parser stops at 'y', column 47, with 30492, while the same shape in a FROM list gives
  // 20256. After EXCEPT ALL the end is column 27, one past the 26 characters.
  const ErrorCase cases[] = {
      {"SELECT a FROM t UNION x", "Token 'SELECT' expected, but 'x' found at line 1, column 23 - Native error: 30194"},
      {"SELECT a FROM t EXCEPT ALL", "Token 'SELECT' expected, but '' found at line 1, column 27 - Native error: 30194"},
      {"(x)", "Token 'SELECT' expected, but 'x' found at line 1, column 2 - Native error: 30194"},
      {"SELECT a FROM t UNION CORRESPONDING BY a SELECT b FROM u",
       "Token '(' expected, but 'a' found at line 1, column 40 - Native error: 30193"},
      {"SELECT a FROM t INTERSECT CORRESPONDING BY (a b) SELECT b FROM u",
       "')' or ',' symbol expected, but 'b' found at line 1, column 47 - Native error: 30212"},
      {"SELECT a INTO x FROM t UNION SELECT b FROM u",
       "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... union select ...) "
       "instead - Native error: 20272"},
      {"SELECT a FROM t UNION (SELECT b INTO x FROM u)",
       "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... union select ...) "
       "instead - Native error: 20272"},
      {"(SELECT a FROM t) x", "End of SQL command expected, but 'x' found at line 1, column 19 - Native error: 20260"},
      {"SELECT a FROM t WHERE a IN (SELECT b FROM u x y)",
       "Missing symbol ')' at line 1, column 47 - Native error: 30492"},
      {"SELECT * FROM (SELECT b FROM)", "Table name expected, but ')' found at line 1, column 29 - Native error: 30180"},
  };
  ExpectErrors(cases);
}

// Errors of INSERT, UPDATE and DELETE, whose parsers report the end of the command and a missing
// table under their own codes, e.g. a bare UPDATE gives 30217 and a bare DELETE 30224.
TEST(StatementErrors, DataChangingStatements) {
  // The VALUES row-count check names both counts and points at the short row: in '(a, b) VALUES
  // (1, 2), (1)' the third '(' is at column 37, giving '2 <> 1'. INSERT takes a single SELECT, so
  // a UNION after it is left over and fails with 20260 at column 31. UPDATE flags a misspelt WHERE
  // itself at column 20 with 30222, while DELETE lets 'WHER' pass and fails on the next word 'a'
  // with 20260; the row form's sub-select meets the same WHERE-or-end check.
  const ErrorCase cases[] = {
      {"INSERT", "Unexpected end of SQL command found at line 1, column 7 - Native error: 30203"},
      {"INSERT t", "Token 'INTO' expected, but 't' found at line 1, column 8 - Native error: 30206"},
      {"INSERT INTO", "Unexpected end of SQL command found at line 1, column 12 - Native error: 30203"},
      {"INSERT INTO 5", "Table name expected, but '5' found at line 1, column 13 - Native error: 30207"},
      {"INSERT INTO MEMORY 5", "Table name expected, but '5' found at line 1, column 20 - Native error: 30208"},
      {"INSERT INTO db.(a) VALUES (1)", "Table name expected, but '(' found at line 1, column 16 - Native error: 30493"},
      {"INSERT INTO t PASSWORD x VALUES (1)",
       "Quoted password expected (for PASSWORD \\\"passwordData\\\"), but 'x' found at line 1, column 24 - Native "
       "error: 30210"},
      {"INSERT INTO t", "Unexpected end of SQL command found at line 1, column 14 - Native error: 30203"},
      {"INSERT INTO t (5) VALUES (1)", "Field name expected, but '5' found at line 1, column 16 - Native error:  2156"},
      {"INSERT INTO t (a b) VALUES (1)", "')' or ',' symbol expected, but 'b' found at line 1, column 18 - Native error: 30212"},
      {"INSERT INTO t (a)", "Unexpected end of SQL command found at line 1, column 18 - Native error: 30203"},
      {"INSERT INTO t x", "'(' symbol expected, but 'x' found at line 1, column 15 - Native error: 30214"},
      {"INSERT INTO t VALUES", "Unexpected end of SQL command found at line 1, column 21 - Native error: 30213"},
      {"INSERT INTO t VALUES 1", "'(' symbol expected, but '1' found at line 1, column 22 - Native error: 30214"},
      {"INSERT INTO t VALUES (1),", "Unexpected end of SQL command found at line 1, column 26 - Native error: 30213"},
      {"INSERT INTO t VALUES (1, )", "Error parsing parameter ')' at line 1, column 26 - Native error: 30357"},
      {"INSERT INTO t VALUES (1 2)", "')' or ',' symbol expected, but '2' found at line 1, column 25 - Native error: 30212"},
      {"INSERT INTO t (a, b) VALUES (1, 2), (1)",
       "Number of field names doesn't equal to the number of field values: 2 <> 1. Found at line 1, column 37 - "
       "Native error: 20259"},
      {"INSERT INTO t VALUES (1) x", "End of SQL command expected, but 'x' found at line 1, column 26 - Native error: 20260"},
      {"INSERT INTO t (SELECT a FROM u x y)", "Missing symbol ')' at line 1, column 34 - Native error: 20256"},
      {"INSERT INTO t SELECT a FROM u UNION SELECT b FROM v",
       "End of SQL command expected, but 'UNION' found at line 1, column 31 - Native error: 20260"},
      {"UPDATE", "Table name expected, but '' found at line 1, column 7 - Native error: 30217"},
      {"UPDATE t a = 1", "Token 'SET' expected, but '=' found at line 1, column 12 - Native error: 30220"},
      {"UPDATE t SET", "Unexpected end of SQL command found at line 1, column 13 - Native error: 30223"},
      {"UPDATE t SET 5 = 1", "Field name expected, but '5' found at line 1, column 14 - Native error:  2156"},
      {"UPDATE t SET a 1", "Token '=' expected, but '1' found at line 1, column 16 - Native error: 30221"},
      {"UPDATE t SET a =", "Unexpected end of SQL command found at line 1, column 17 - Native error: 30223"},
      {"UPDATE t SET a = 1,", "Unexpected end of SQL command found at line 1, column 20 - Native error: 30223"},
      // A mistyped WHERE is an error, never an update of every row.
      {"UPDATE t SET a = 0 WHER b = 2", "Token ',' expected, but 'WHER' found at line 1, column 20 - Native error: 30222"},
      {"UPDATE t SET a = 1 WHERE", "Unexpected end of SQL command found at line 1, column 25 - Native error: 30118"},
      {"UPDATE t SET a = 1 WHERE b = 2 c", "End of SQL command expected, but 'c' found at line 1, column 32 - Native error: 20260"},
      {"UPDATE t SET (a b) = (SELECT 1 FROM u)", "Token ')' expected, but 'b' found at line 1, column 17 - Native error: 30494"},
      {"UPDATE t SET (a) (SELECT 1 FROM u)", "Token '=' expected, but '(' found at line 1, column 18 - Native error: 30495"},
      {"UPDATE t SET (a) = 1", "Token '(' expected, but '1' found at line 1, column 20 - Native error: 20277"},
      {"UPDATE t SET (a) = (SELECT 1 FROM u) x",
       "Token ',' expected, but 'x' found at line 1, column 38 - Native error: 30222"},
      {"DELETE", "Unexpected end of SQL command found at line 1, column 7 - Native error: 30224"},
      {"DELETE t", "Token 'FROM' expected, but 't' found at line 1, column 8 - Native error: 30184"},
      // A mistyped WHERE is an error, never a delete of every row.
      {"DELETE FROM t WHER a = 1", "End of SQL command expected, but 'a' found at line 1, column 20 - Native error: 20260"},
      {"DELETE FROM t WHERE a = 1 b", "End of SQL command expected, but 'b' found at line 1, column 27 - Native error: 20260"},
      {"DELETE FROM t WHERE", "Unexpected end of SQL command found at line 1, column 20 - Native error: 30118"},
  };
  ExpectErrors(cases);
}

// Errors of the table and index statements: CREATE, DROP, TRUNCATE, RENAME and ALTER TABLE, and
// CREATE and DROP INDEX. 'BLOBBLOCKSIZE -1' fails on '-' at column 38, so the sign is read as a
// token of its own there, and 'PRIMARY KEY a' reports the ')' at column 30 that follows 'a', not
// 'a' itself.
TEST(StatementErrors, TableStatements) {
  // A missing table name shares code 30230 across CREATE TABLE, DROP TABLE, TRUNCATE, RENAME ...
  // TO and CREATE INDEX ... ON, while DROP INDEX needs 'table.index' and gives 30498, even for a
  // lone 'i'. IF NOT EXISTS has separate codes for the table (30486, 30487) and for a column
  // (30488, 30489). The DEFAULT and MINVALUE cases show a name, '1 / 0', a lone comma and a
  // sub-select all failing with 30297 at the value's first token, column 35 after DEFAULT, so '1 /
  // 0' reports '1'.
  const ErrorCase cases[] = {
      {"CREATE TABLE", "Table name expected, but '' found at line 1, column 13 - Native error: 30230"},
      {"CREATE TABLE IF EXISTS t (a INTEGER)",
       "Token 'NOT' expected, but 'EXISTS' found at line 1, column 17 - Native error: 30486"},
      {"CREATE TABLE IF NOT t (a INTEGER)", "Token 'EXISTS' expected, but 't' found at line 1, column 21 - Native error: 30487"},
      {"CREATE TABLE t", "Token '(' expected, but '' found at line 1, column 15 - Native error: 30226"},
      {"CREATE TABLE t (5 INTEGER)", "Field name expected, but '5' found at line 1, column 17 - Native error: 30227"},
      {"CREATE TABLE t ()", "Field name expected, but ')' found at line 1, column 17 - Native error: 30227"},
      {"CREATE TABLE t (a IF EXISTS INTEGER)",
       "Token 'NOT' expected, but 'EXISTS' found at line 1, column 22 - Native error: 30488"},
      {"CREATE TABLE t (a IF NOT INTEGER)",
       "Token 'EXISTS' expected, but 'INTEGER' found at line 1, column 26 - Native error: 30489"},
      {"CREATE TABLE t (a 5)", "Field type expected, but '5' found at line 1, column 19 - Native error: 30228"},
      {"CREATE TABLE t (a)", "Field type expected, but ')' found at line 1, column 18 - Native error: 30228"},
      {"CREATE TABLE t (a NUMBER)", "Unknown field type 'NUMBER' at line 1, column 19 - Native error: 30232"},
      {"CREATE TABLE t (a VARCHAR)", "'(' symbol expected, but ')' found at line 1, column 26 - Native error: 30233"},
      {"CREATE TABLE t (a VARCHAR(x))", "Decimal constant expected, but 'x' found at line 1, column 27 - Native error: 30235"},
      {"CREATE TABLE t (a VARCHAR(10 2))", "')' or ',' symbol expected, but '2' found at line 1, column 30 - Native error: 30236"},
      {"CREATE TABLE t (a AUTOINC(INCREMENT x))", "Integer expected, but 'x' found at line 1, column 37 - Native error: 30291"},
      {"CREATE TABLE t (a AUTOINC(STARTVALUE))", "Integer expected, but ')' found at line 1, column 37 - Native error: 30291"},
      {"CREATE TABLE t (a AUTOINC(MAXVALUE x))", "Integer expected, but 'x' found at line 1, column 36 - Native error: 30292"},
      {"CREATE TABLE t (a AUTOINC(FLOAT))", "Unsupported Autoinc DataType (FLOAT) found at line 1, column 27 - Native error: 30295"},
      {"CREATE TABLE t (a AUTOINC(x))", "Unsupported Autoinc DataType (x) found at line 1, column 27 - Native error: 30295"},
      {"CREATE TABLE t (a AUTOINCLARGEINT(INTEGER))",
       "Unexpected token 'INTEGER' found at line 1, column 35 - Native error: 30294"},
      {"CREATE TABLE t (a INTEGER NOT 5)", "'NULL' expected (for NOT NULL), but '5' found at line 1, column 31 - Native error:  2011"},
      {"CREATE TABLE t (a INTEGER DEFAULT 1 DEFAULT 2)", "default value for column 'a' declared twice - Native error: 30299"},
      {"CREATE TABLE t (a INTEGER DEFAULT b)", "Error parsing parameter 'b' at line 1, column 35 - Native error: 30297"},
      {"CREATE TABLE t (a INTEGER DEFAULT 1 / 0)", "Error parsing parameter '1' at line 1, column 35 - Native error: 30297"},
      {"CREATE TABLE t (a INTEGER DEFAULT ,)", "Error parsing parameter ',' at line 1, column 35 - Native error: 30297"},
      {"CREATE TABLE t (a INTEGER DEFAULT (SELECT 1 FROM u))",
       "Error parsing parameter '(' at line 1, column 35 - Native error: 30297"},
      {"CREATE TABLE t (a INTEGER MINVALUE x)", "Error parsing parameter 'x' at line 1, column 36 - Native error: 30297"},
      {"CREATE TABLE t (a BLOB BLOBCOMPRESSIONALGORITHM LZMA)",
       "Unknown compression algorithm 'LZMA' at line 1, column 49 - Native error: 40613"},
      {"CREATE TABLE t (a BLOB BLOBBLOCKSIZE -1)", "Decimal constant expected, but '-' found at line 1, column 38 - Native error: 30235"},
      {"CREATE TABLE t (a BLOB BLOBCOMPRESSIONMODE 256)",
       "Decimal constant expected, but '256' found at line 1, column 44 - Native error: 30235"},
      {"CREATE TABLE t (a INTEGER SIZE 5)", "')' or ',' symbol expected, but 'SIZE' found at line 1, column 27 - Native error: 30229"},
      {"CREATE TABLE t (a INTEGER) x", "Unexpected token 'x' found at line 1, column 28 - Native error: 30246"},
      {"CREATE TABLE t (UNIQUE x (a))", "'INDEX' keyword expected, but 'x' found at line 1, column 24 - Native error: 30267"},
      {"CREATE TABLE t (INDEX (a))", "index name expected, but '(' found at line 1, column 23 - Native error: 30269"},
      {"CREATE TABLE t (PRIMARY KEY a)", "'(' symbol expected, but ')' found at line 1, column 30 - Native error: 30273"},
      {"CREATE TABLE t (a INTEGER, PRIMARY KEY (5))", "Field name expected, but '5' found at line 1, column 41 - Native error: 30274"},
      {"CREATE TABLE t (a INTEGER, INDEX i (a DESC x))",
       "')' or ',' symbol expected, but 'x' found at line 1, column 44 - Native error: 30229"},
      {"DROP TABLE IF t", "Token 'EXISTS' expected, but 't' found at line 1, column 15 - Native error: 30485"},
      {"DROP TABLE t u", "End of SQL command expected, but 'u' found at line 1, column 14 - Native error: 20260"},
      {"DROP TABLE", "Table name expected, but '' found at line 1, column 11 - Native error: 30230"},
      {"TRUNCATE", "Table name expected, but '' found at line 1, column 9 - Native error: 30230"},
      {"TRUNCATE TABLE t PASSWORD 1", "Quoted password expected (for PASSWORD \\\"passwordData\\\"), but '1' found at line 1, column 27 - Native error: 30178"},
      {"RENAME t x", "Token 'TO' expected, but 'x' found at line 1, column 10 - Native error: 30355"},
      {"RENAME TABLE t TO", "Table name expected, but '' found at line 1, column 18 - Native error: 30230"},
      {"ALTER TABLE t", "ADD, DROP or MODIFY keyword expected, but '' found at line 1, column 14 - Native error: 30253"},
      {"ALTER TABLE t CHANGE a", "ADD, DROP or MODIFY keyword expected, but 'CHANGE' found at line 1, column 15 - Native error: 30252"},
      {"ALTER TABLE t ADD a INTEGER", "Token '(' expected, but 'a' found at line 1, column 19 - Native error: 30226"},
      {"ALTER TABLE t DROP a", "Token '(' expected, but 'a' found at line 1, column 20 - Native error: 30226"},
      {"ALTER TABLE t DROP (5)", "Field name expected, but expression '5...' found at line 1, column 21 - Native error: 10408"},
      {"ALTER TABLE t DROP (a b)", "Field name expected, but expression 'b...' found at line 1, column 23 - Native error: 10407"},
      {"ALTER TABLE t DROP (a, 5)", "Unexpected token '5' found at line 1, column 24 - Native error: 10406"},
      {"ALTER TABLE t RENAME a b", "Token 'TO' expected, but 'b' found at line 1, column 24 - Native error: 30352"},
      {"ALTER TABLE t RENAME COLUMN a TO", "Field name expected, but '' found at line 1, column 33 - Native error: 30227"},
      {"ALTER TABLE t MODIFY (INDEX i (a))", "Not implemented yet - Native error: 30350"},
      {"ALTER TABLE t ADD (b INTEGER) c", "End of SQL command expected, but 'c' found at line 1, column 31 - Native error: 20260"},
      {"CREATE UNIQUE", "'INDEX' keyword expected, but '' found at line 1, column 14 - Native error: 30268"},
      {"CREATE UNIQUE KEY i ON t (a)", "'INDEX' keyword expected, but 'KEY' found at line 1, column 15 - Native error: 30267"},
      {"CREATE INDEX ON t (a)", "index name expected, but 'ON' found at line 1, column 14 - Native error: 30269"},
      {"CREATE INDEX i t (a)", "'ON' keyword expected, but 't' found at line 1, column 16 - Native error: 30270"},
      {"CREATE INDEX i", "'ON' keyword expected, but '' found at line 1, column 15 - Native error: 30271"},
      {"CREATE INDEX i ON", "Table name expected, but '' found at line 1, column 18 - Native error: 30230"},
      {"CREATE INDEX i ON t a", "'(' symbol expected, but 'a' found at line 1, column 21 - Native error: 30273"},
      {"CREATE INDEX i ON t (5)", "Field name expected, but '5' found at line 1, column 22 - Native error: 30274"},
      {"CREATE INDEX i ON t (a, PASSWORD x)",
       "Quoted password expected (for PASSWORD \\\"passwordData\\\"), but 'x' found at line 1, column 34 - Native "
       "error: 30275"},
      {"CREATE INDEX i ON t (PASSWORD 'x' a)",
       "')' or ',' symbol expected, but 'a' found at line 1, column 35 - Native error: 30276"},
      {"CREATE INDEX i ON t (a) b", "End of SQL command expected, but 'b' found at line 1, column 25 - Native error: 20260"},
      {"DROP INDEX i", "Table name expected, but 'i' found at line 1, column 12 - Native error: 30498"},
      {"DROP INDEX t.", "Table name expected, but '' found at line 1, column 14 - Native error: 30498"},
      {"DROP INDEX t.i x", "End of SQL command expected, but 'x' found at line 1, column 16 - Native error: 20260"},
  };
  ExpectErrors(cases);
}

// START must be followed by TRANSACTION; START TRANSACTION and ROLLBACK accept nothing after them,
// so 'now' and 'WORK' fail with 20260 at their own column.
TEST(StatementErrors, Transactions) {
  const ErrorCase cases[] = {
      {"START", "Unexpected end of SQL command found at line 1, column 6 - Native error: 30459"},
      {"START WORK", "Token 'TRANSACTION' expected, but 'WORK' found at line 1, column 7 - Native error: 30460"},
      {"START TRANSACTION now", "End of SQL command expected, but 'now' found at line 1, column 19 - Native error: 20260"},
      {"ROLLBACK WORK", "End of SQL command expected, but 'WORK' found at line 1, column 10 - Native error: 20260"},
  };
  ExpectErrors(cases);
}

// Errors that only a command made directly, on a statement it was not recognised for, meets:
// a statement without tokens, and a first word of another statement.
TEST(StatementErrors, CommandsOnForeignStatements) {
  using Make = std::function<std::unique_ptr<TKRVSQLCommand>(TKRVLexer&, TKRVStatementQuery&)>;
  // A template lambda that takes a typed null pointer only to fix T, so each case can name its
  // command class as an ordinary argument; the pointer is never read. It returns a factory that
  // builds that command from a lexer and a statement query.
  auto make = []<class T>(T*) -> Make {
    return [](TKRVLexer& lexer, TKRVStatementQuery& query) { return std::make_unique<T>(lexer, query); };
  };
  // Expected messages pair a blank statement with each command's own code, from 30155 for SELECT
  // and UNION to 30463 for ROLLBACK; DELETE alone reports the end of the command instead, at
  // column 2, just after the one-character text the lexer reads.
  const struct {
    Make command;
    // Empty for the blank cases; otherwise a statement that starts with another command's word.
    const char* sql;
    const char* message;
  } cases[] = {
      {make((TKRVSQLSelect*)nullptr), "", "Blank SQL command - Native error: 30155"},
      {make((TKRVSQLUnion*)nullptr), "", "Blank SQL command - Native error: 30155"},
      {make((TKRVSQLInsert*)nullptr), "", "Blank SQL command - Native error: 30204"},
      {make((TKRVSQLUpdate*)nullptr), "", "Blank SQL command - Native error: 30216"},
      {make((TKRVSQLDelete*)nullptr), "", "Unexpected end of SQL command found at line 1, column 2 - Native error: 30224"},
      {make((TKRVDDLCreateTable*)nullptr), "", "Blank SQL command - Native error: 30249"},
      {make((TKRVDDLDropTable*)nullptr), "", "Blank SQL command - Native error: 30251"},
      {make((TKRVDDLTruncateTable*)nullptr), "", "Blank SQL command - Native error: 30490"},
      {make((TKRVDDLAlterTable*)nullptr), "", "Blank SQL command - Native error: 30261"},
      {make((TKRVDDLRenameTable*)nullptr), "", "Blank SQL command - Native error: 30354"},
      {make((TKRVDDLCreateIndex*)nullptr), "", "Blank SQL command - Native error: 30266"},
      {make((TKRVSQLStartTransaction*)nullptr), "", "Blank SQL command - Native error: 30457"},
      {make((TKRVSQLCommit*)nullptr), "", "Blank SQL command - Native error: 30461"},
      {make((TKRVSQLRollback*)nullptr), "", "Blank SQL command - Native error: 30463"},
      {make((TKRVSQLSelect*)nullptr), "UPDATE t", "SQL token expected, but 'UPDATE' found at line 1, column 1 - Native error: 30156"},
      {make((TKRVSQLStartTransaction*)nullptr), "COMMIT",
       "Token 'START' expected, but 'COMMIT' found at line 1, column 1 - Native error: 30458"},
      {make((TKRVSQLCommit*)nullptr), "ROLLBACK",
       "Token 'COMMIT' expected, but 'ROLLBACK' found at line 1, column 1 - Native error: 30462"},
      {make((TKRVSQLRollback*)nullptr), "COMMIT",
       "Token 'ROLLBACK' expected, but 'COMMIT' found at line 1, column 1 - Native error: 30464"},
  };
  for (const auto& c : cases) {
    // The message, not the SQL, names the case, since most SQL texts are empty and several
    // commands share one.
    SCOPED_TRACE(c.message);
    // A fresh query for each case, so one command's parse leaves nothing behind for the next.
    TKRVStatementQuery query;
    // A statement read to its end stands for one without tokens.
    TKRVLexer lexer(*c.sql ? c.sql : "x", nullptr);
    // NextCommand must load the first command before the token index is moved; the assertion ends
    // the test if the text yields none.
    ASSERT_TRUE(lexer.NextCommand());
    // Index 1 is just past 'x', the only token of that text, so Parse finds no current token on
    // its first read.
    if (!*c.sql) lexer.SetCurrentTokenIndex(1);
    // The command is built directly on the lexer rather than through ParseStatement, which is why
    // a foreign first word such as UPDATE reaches SELECT's own check, 30156. Declared after the
    // lexer and query, it is destroyed before them.
    std::unique_ptr<TKRVSQLCommand> command = c.command(lexer, query);
    // Stays empty when Parse throws nothing, so a command that accepts the text fails the
    // comparison.
    std::string message;
    try {
      command->Parse();
    } catch (const EKRVException& e) {
      // Only EKRVException is caught; any other exception leaves the loop and gtest reports it as
      // a failure of the whole test.
      message = e.Message();
    }
    // EXPECT rather than ASSERT, so one wrong case still lets the remaining cases run.
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace
}  // namespace korvel
