// TKRVDDLTableManipulation: the base of the table statements (CREATE, DROP, TRUNCATE, ALTER,
// RENAME TABLE). It holds the target table and the column and index definitions that CREATE
// TABLE and ALTER TABLE ADD / MODIFY read, and parses both.
//
// Target: [MEMORY] [database .] table [PASSWORD secret]; a name missing raises 30230 "Table
// name expected, but '%s' found ...", a password that is neither a quoted string nor a
// parameter 30178.
//
// Element list: ( element { , element } ), "(" missing 30226 "Token '(' expected ...", and
// anything but "," or ")" after an element 30229 "')' or ',' symbol expected ...". Elements:
//   PRIMARY [KEY] [name] ( index columns )          the primary index
//   [UNIQUE] INDEX name ( index columns )           30267 "'INDEX' keyword expected ..." after
//                                                   UNIQUE, 30269 "index name expected ..."
//   column definition
// Index columns: name [ASC | DESC] [CASE | NOCASE] (any order, the last of each pair counts),
// separated by commas; "(" missing 30273, a name missing 30274 "Field name expected ...".
//
// Column definition: name [IF NOT EXISTS] type [options]
//   name        30227 "Field name expected ..."; IF NOT EXISTS: 30488 NOT, 30489 EXISTS
//   type        a name of the SQL type table: 30228 "Field type expected ..." for a token that
//               is no word, 30232 "Unknown field type '%s' at line %d, column %d"
//   (size)      required by the string and byte types: 30233 "'(' symbol expected ...", 30235
//               "Decimal constant expected ...", 30236 "')' or ',' symbol expected ..."
//   auto-increment types: an optional ( option { [,] option } ) with INCREMENT n,
//               INITIALVALUE n or STARTVALUE n, MINVALUE n, NOMINVALUE (0), MAXVALUE n,
//               NOMAXVALUE (2^63 - 1), CYCLED, NOCYCLED and, for AUTOINC itself, an integer
//               type name giving the width (SHORTINT, SMALLINT, INTEGER, LARGEINT, BYTE, WORD,
//               CARDINAL) or an auto-increment type name; 30290 "Unexpected end of SQL command
//               ..." when the list is not closed; 30291 (INCREMENT, INITIALVALUE, STARTVALUE),
//               30292 (MINVALUE, MAXVALUE) "Integer expected ..."; another word 30295
//               "Unsupported Autoinc DataType (%s) ..." after AUTOINC, 30294 "Unexpected token
//               ..." after a sized auto-increment type
//   options     NOT NULL (2011 "'NULL' expected (for NOT NULL) ...") | NULL
//               | BLOBBLOCKSIZE n | BLOBCOMPRESSIONMODE n (30235 for n)
//               | BLOBCOMPRESSIONALGORITHM name (NONE, ZLIB, BZIP, PPM; 40613 "Unknown
//                 compression algorithm '%s' at line %d, column %d" otherwise)
//               | DEFAULT value | MINVALUE value | NOMINVALUE | MAXVALUE value | NOMAXVALUE
//               | PRIMARY [KEY] (the column alone is the primary index) | UNIQUE
// DEFAULT: the word NOW in any letter case, quoted or not, stores the text "NOW"; a quoted
// string stores its text in double quotes, a double quote in it doubled; NULL stores NULL; any
// other value expression is evaluated now and stored in the form of StoredDefaultValue
// (default_value.h), which reads back the same under every number and date setting. A value
// that is no expression, or one that cannot be evaluated (it names a column, say), raises 30297
// "Error parsing parameter '%s' at line %d, column %d"; a second DEFAULT 30299 "default value
// for column '%s' declared twice". The value limits after MINVALUE and MAXVALUE are evaluated
// the same way and kept as values; NOMINVALUE and NOMAXVALUE give a limit of NULL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/types.h"
#include "engine/core/variant.h"
#include "engine/sql/sql_command.h"

namespace korvel {

// One column of CREATE TABLE or ALTER TABLE ADD / MODIFY. An option not written is empty.
struct TSQLFieldDef {
  std::string Name;
  bool IfNotExists = false;
  TKRVDeclaredType DataType = dtNone;
  int32_t Size = 0;
  std::optional<bool> Required;
  std::optional<int64_t> Increment;
  std::optional<int64_t> InitialValue;
  std::optional<int64_t> MinValue;
  std::optional<int64_t> MaxValue;
  std::optional<bool> Cycled;
  std::optional<int32_t> BlobBlockSize;
  std::optional<uint8_t> BlobCompressionMode;
  std::optional<uint8_t> BlobCompressionAlgorithm;
  std::optional<TKRVVariant> DefaultValue;
  std::optional<TKRVVariant> MinLimit;
  std::optional<TKRVVariant> MaxLimit;
};

using TSQLFieldDefs = std::vector<TSQLFieldDef>;

struct TKRVIndexField {
  std::string FieldName;
  bool Descending = false;
  bool CaseInsensitive = false;
};

// An index of CREATE TABLE; an empty name is given one when the table is made.
struct TSQLIndexDef {
  std::string Name;
  bool Unique = false;
  bool Primary = false;
  std::vector<TKRVIndexField> Fields;
};

class TKRVDDLTableManipulation : public TKRVSQLCommand {
 public:
  using TKRVSQLCommand::TKRVSQLCommand;

  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  const std::string& TableName() const noexcept { return FTableName; }
  bool InMemory() const noexcept { return FInMemory; }
  const std::string& Password() const noexcept { return FPassword; }
  const TSQLFieldDefs& FieldDefs() const noexcept { return FFieldDefs; }
  const std::vector<TSQLIndexDef>& Indexes() const noexcept { return FIndexes; }

 protected:
  // The target at FToken.
  void ParseTarget();
  // The element list at FToken ("("); index elements only when `indexesAllowed` (30350 "Not
  // implemented yet" otherwise).
  void ParseElementList(bool indexesAllowed);
  // An index's column list at FToken ("(") into `fields`.
  void ParseIndexColumns(std::vector<TKRVIndexField>& fields);

  std::string FDatabaseName;
  std::string FTableName;
  bool FInMemory = false;
  std::string FPassword;
  TSQLFieldDefs FFieldDefs;
  std::vector<TSQLIndexDef> FIndexes;

 private:
  void ParseIndexElement();
  void ParseColumnDefinition();
  void ParseSize(TSQLFieldDef& field);
  void ParseAutoincOptions(TSQLFieldDef& field, bool plainAutoinc);
  int64_t ParseAutoincNumber(int code);
  void ParseColumnOption(TSQLFieldDef& field);
  // A decimal constant at FToken within 0..`max` (30235 otherwise).
  int64_t ParseDecimal(int64_t max);
  // A value evaluated now (DEFAULT, MINVALUE, MAXVALUE), 30297 when it cannot be.
  TKRVVariant ParseEvaluatedValue();
  void ParseDefault(TSQLFieldDef& field);
};

}  // namespace korvel
