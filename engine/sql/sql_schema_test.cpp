// The table, index and transaction statements parsed into their commands: every column
// option of CREATE TABLE, the forms of ALTER TABLE, and the index statements.
#include <gtest/gtest.h>

#include <string>

#include "engine/sql/ddl_alter_table.h"
#include "engine/sql/ddl_create_table.h"
#include "engine/sql/ddl_drop_table.h"
#include "engine/sql/ddl_index.h"
#include "engine/sql/ddl_truncate_table.h"
#include "engine/sql/sql_transaction.h"
#include "engine/sql/statement_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// "name[,desc][,nocase]" of each index column, ";" between columns.
std::string Columns(const std::vector<TKRVIndexField>& fields) {
  std::string text;
  for (const TKRVIndexField& f : fields)
    text += (text.empty() ? "" : ";") + f.FieldName + (f.Descending ? ",desc" : "") + (f.CaseInsensitive ? ",nocase" : "");
  return text;
}

std::string Value(const std::optional<TKRVVariant>& value) {
  if (!value) return "(none)";
  if (value->IsNull()) return "NULL";
  return value->AsString();
}

TEST(SqlSchema, CreateTableWithTheProgramsTable) {
  auto parsed = ParseStatement(
      "CREATE TABLE IF NOT EXISTS Velimora (Sira AUTOINC, SINIF VARCHAR(40), DERS VARCHAR(40), KONU VARCHAR(50), "
      "SORU FORMATTEDMEMO, A FORMATTEDMEMO, B FORMATTEDMEMO, C FORMATTEDMEMO, D FORMATTEDMEMO)");
  const TKRVDDLCreateTable& create = parsed->As<TKRVDDLCreateTable>();
  EXPECT_TRUE(create.IfNotExists());
  EXPECT_EQ(create.TableName(), "Velimora");
  const struct {
    const char* name;
    TKRVDeclaredType type;
    int32_t size;
  } expected[] = {{"Sira", dtAutoInc, 0},        {"SINIF", dtString, 40},      {"DERS", dtString, 40},
                  {"KONU", dtString, 50},        {"SORU", dtFormattedMemo, 0}, {"A", dtFormattedMemo, 0},
                  {"B", dtFormattedMemo, 0},     {"C", dtFormattedMemo, 0},    {"D", dtFormattedMemo, 0}};
  ASSERT_EQ(create.FieldDefs().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(create.FieldDefs()[i].Name, expected[i].name);
    EXPECT_EQ(create.FieldDefs()[i].DataType, expected[i].type);
    EXPECT_EQ(create.FieldDefs()[i].Size, expected[i].size);
  }
  EXPECT_TRUE(create.Indexes().empty());
}

TEST(SqlSchema, CreateTableWithAnAutoincrementKey) {
  auto parsed =
      ParseStatement("CREATE TABLE t (id AUTOINC(INTEGER, INCREMENT 2), name VARCHAR(40) NOT NULL, PRIMARY KEY (id))");
  const TKRVDDLCreateTable& create = parsed->As<TKRVDDLCreateTable>();
  ASSERT_EQ(create.FieldDefs().size(), 2u);
  EXPECT_EQ(create.FieldDefs()[0].DataType, dtAutoInc);
  EXPECT_EQ(create.FieldDefs()[0].Increment, 2);
  EXPECT_EQ(create.FieldDefs()[1].DataType, dtString);
  EXPECT_EQ(create.FieldDefs()[1].Size, 40);
  EXPECT_EQ(create.FieldDefs()[1].Required, true);
  // The primary index is unnamed here; the table names it when it is made.
  ASSERT_EQ(create.Indexes().size(), 1u);
  EXPECT_TRUE(create.Indexes()[0].Primary);
  EXPECT_EQ(create.Indexes()[0].Name, "");
  EXPECT_EQ(Columns(create.Indexes()[0].Fields), "id");
}

TEST(SqlSchema, CreateTableColumnOptions) {
  auto parsed = ParseStatement(
      "CREATE TABLE MEMORY db.t PASSWORD 'pw' ("
      "a AUTOINC(LARGEINT INCREMENT 5 STARTVALUE 10, MINVALUE 1 MAXVALUE 100 CYCLED), "
      "b AUTOINCWORD(NOMINVALUE, NOMAXVALUE, NOCYCLED), "
      "c AUTOINC(AUTOINCBYTE) NOT NULL, "
      "d CHAR(3) NULL DEFAULT 'ab\"c', "
      "e BLOB BLOBBLOCKSIZE 4096 BLOBCOMPRESSIONMODE 9 BLOBCOMPRESSIONALGORITHM zlib, "
      "f FLOAT DEFAULT 1.5 MINVALUE -2 MAXVALUE 10 / 4.0, "
      "g TIMESTAMP DEFAULT now, h DATE DEFAULT 'Now', i INTEGER DEFAULT NULL NOMINVALUE NOMAXVALUE, "
      "j INTEGER PRIMARY KEY, k VARCHAR(5) UNIQUE, l IF NOT EXISTS INTEGER DEFAULT 2 * 3, "
      "UNIQUE INDEX ix (d DESC NOCASE, k CASE ASC), INDEX iy (b), PRIMARY KEY pk (a, j DESC))");
  const TKRVDDLCreateTable& create = parsed->As<TKRVDDLCreateTable>();
  EXPECT_FALSE(create.IfNotExists());
  EXPECT_TRUE(create.InMemory());
  EXPECT_EQ(create.DatabaseName(), "db");
  EXPECT_EQ(create.Password(), "pw");
  const TSQLFieldDefs& f = create.FieldDefs();
  ASSERT_EQ(f.size(), 12u);

  EXPECT_EQ(f[0].DataType, dtAutoIncLargeInt);
  EXPECT_EQ(f[0].Increment, 5);
  EXPECT_EQ(f[0].InitialValue, 10);
  EXPECT_EQ(f[0].MinValue, 1);
  EXPECT_EQ(f[0].MaxValue, 100);
  EXPECT_EQ(f[0].Cycled, true);
  EXPECT_EQ(f[1].DataType, dtAutoIncWord);
  EXPECT_EQ(f[1].MinValue, 0);
  EXPECT_EQ(f[1].MaxValue, INT64_MAX);
  EXPECT_EQ(f[1].Cycled, false);
  EXPECT_FALSE(f[1].Increment.has_value());
  EXPECT_EQ(f[2].DataType, dtAutoIncByte);
  EXPECT_EQ(f[2].Required, true);

  EXPECT_EQ(f[3].DataType, dtChar);
  EXPECT_EQ(f[3].Size, 3);
  EXPECT_EQ(f[3].Required, false);
  // A quoted default is kept in double quotes, a double quote inside doubled.
  EXPECT_EQ(Value(f[3].DefaultValue), "\"ab\"\"c\"");
  EXPECT_EQ(f[4].BlobBlockSize, 4096);
  EXPECT_EQ(f[4].BlobCompressionMode, 9);
  EXPECT_EQ(f[4].BlobCompressionAlgorithm, 1);
  EXPECT_FALSE(f[4].DefaultValue.has_value());

  // An evaluated default is text with "." whatever the decimal separator of the settings;
  // the value limits are values.
  EXPECT_EQ(Value(f[5].DefaultValue), "1.5");
  TKRVVariant asWritten;
  asWritten.SetAsDouble(1.5);
  EXPECT_EQ(asWritten.AsString(), "1,5") << "the settings' own float text, which would not read back";
  EXPECT_EQ(f[5].DefaultValue->DataType(), stString);
  EXPECT_EQ(f[5].MinLimit->AsInteger(), -2);
  EXPECT_EQ(f[5].MaxLimit->AsDouble(), 2.5);
  EXPECT_EQ(Value(f[6].DefaultValue), "NOW");
  EXPECT_EQ(Value(f[7].DefaultValue), "NOW");
  EXPECT_EQ(Value(f[8].DefaultValue), "NULL");
  EXPECT_EQ(Value(f[8].MinLimit), "NULL");
  EXPECT_EQ(Value(f[8].MaxLimit), "NULL");
  EXPECT_FALSE(f[8].Required.has_value());
  EXPECT_TRUE(f[11].IfNotExists);
  EXPECT_EQ(Value(f[11].DefaultValue), "6");

  const struct {
    const char* name;
    bool unique;
    bool primary;
    const char* columns;
  } indexes[] = {{"", false, true, "j"},
                 {"", true, false, "k"},
                 {"ix", true, false, "d,desc,nocase;k"},
                 {"iy", false, false, "b"},
                 {"pk", false, true, "a;j,desc"}};
  ASSERT_EQ(create.Indexes().size(), std::size(indexes));
  for (size_t i = 0; i < std::size(indexes); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(create.Indexes()[i].Name, indexes[i].name);
    EXPECT_EQ(create.Indexes()[i].Unique, indexes[i].unique);
    EXPECT_EQ(create.Indexes()[i].Primary, indexes[i].primary);
    EXPECT_EQ(Columns(create.Indexes()[i].Fields), indexes[i].columns);
  }
}

TEST(SqlSchema, AlterTableForms) {
  const struct {
    const char* sql;
    TKRVAlterAction action;
    const char* columns;
    const char* dropped;
    const char* oldName;
    const char* newName;
  } cases[] = {
      {"ALTER TABLE t ADD (x IF NOT EXISTS INTEGER, y VARCHAR(5) NOT NULL)", aaAddColumns, "x?,y", "", "", ""},
      {"ALTER TABLE t DROP (a, [b c], 'd')", aaDropColumns, "", "a,b c,d", "", ""},
      {"ALTER TABLE t MODIFY (a LARGEINT NOT NULL)", aaModifyColumns, "a", "", "", ""},
      {"ALTER TABLE t RENAME COLUMN a TO b", aaRenameColumn, "", "", "a", "b"},
      {"ALTER TABLE t RENAME a TO [b c]", aaRenameColumn, "", "", "a", "b c"},
      {"ALTER TABLE t RENAME TO u", aaRenameTable, "", "", "", "u"},
      {"RENAME TABLE t TO u", aaRenameTable, "", "", "", "u"},
      {"RENAME t TO 'u v'", aaRenameTable, "", "", "", "u v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto parsed = ParseStatement(c.sql);
    const TKRVDDLAlterTable& alter = parsed->As<TKRVDDLAlterTable>();
    EXPECT_EQ(alter.TableName(), "t");
    EXPECT_EQ(alter.Action(), c.action);
    std::string columns;
    for (const TSQLFieldDef& f : alter.FieldDefs())
      columns += (columns.empty() ? "" : ",") + f.Name + (f.IfNotExists ? "?" : "");
    EXPECT_EQ(columns, c.columns);
    std::string dropped;
    for (const std::string& name : alter.DropFieldNames()) dropped += (dropped.empty() ? "" : ",") + name;
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(alter.OldFieldName(), c.oldName);
    EXPECT_EQ(alter.NewName(), c.newName);
  }
  EXPECT_NE(dynamic_cast<const TKRVDDLRenameTable*>(ParseStatement("RENAME t TO u")->command.get()), nullptr);
}

TEST(SqlSchema, DropAndTruncateTable) {
  auto drop = ParseStatement("DROP TABLE IF EXISTS MEMORY db.t");
  EXPECT_TRUE(drop->As<TKRVDDLDropTable>().IfExists());
  EXPECT_TRUE(drop->As<TKRVDDLDropTable>().InMemory());
  EXPECT_EQ(drop->As<TKRVDDLDropTable>().DatabaseName(), "db");
  EXPECT_EQ(drop->As<TKRVDDLDropTable>().TableName(), "t");
  EXPECT_FALSE(ParseStatement("DROP TABLE missing")->As<TKRVDDLDropTable>().IfExists());
  for (const char* sql : {"TRUNCATE t", "TRUNCATE TABLE t"})
    EXPECT_EQ(ParseStatement(sql)->As<TKRVDDLTruncateTable>().TableName(), "t");
}

TEST(SqlSchema, IndexStatements) {
  auto create = ParseStatement("CREATE UNIQUE INDEX i ON MEMORY db.t (a DESC NOCASE ASC, b junk DESC CASE, PASSWORD 'pw')");
  const TKRVDDLCreateIndex& index = create->As<TKRVDDLCreateIndex>();
  EXPECT_EQ(index.IndexName(), "i");
  EXPECT_TRUE(index.Unique());
  EXPECT_TRUE(index.InMemory());
  EXPECT_EQ(index.DatabaseName(), "db");
  EXPECT_EQ(index.TableName(), "t");
  EXPECT_EQ(index.Password(), "pw");
  // The last of each pair counts; other words are passed over.
  EXPECT_EQ(Columns(index.Fields()), "a,nocase;b,desc");
  EXPECT_FALSE(ParseStatement("CREATE INDEX i ON t (a)")->As<TKRVDDLCreateIndex>().Unique());

  const struct {
    const char* sql;
    const char* database;
    const char* table;
    const char* index;
    const char* password;
  } drops[] = {{"DROP INDEX t.i", "", "t", "i", ""}, {"DROP INDEX MEMORY db.t.i PASSWORD 'x'", "db", "t", "i", "x"}};
  for (const auto& c : drops) {
    SCOPED_TRACE(c.sql);
    auto parsed = ParseStatement(c.sql);
    const TKRVDDLDropIndex& drop = parsed->As<TKRVDDLDropIndex>();
    EXPECT_EQ(drop.DatabaseName(), c.database);
    EXPECT_EQ(drop.TableName(), c.table);
    EXPECT_EQ(drop.IndexName(), c.index);
    EXPECT_EQ(drop.Password(), c.password);
  }
}

TEST(SqlSchema, TransactionStatements) {
  EXPECT_NE(dynamic_cast<const TKRVSQLStartTransaction*>(ParseStatement("START TRANSACTION")->command.get()), nullptr);
  EXPECT_NE(dynamic_cast<const TKRVSQLRollback*>(ParseStatement("ROLLBACK")->command.get()), nullptr);
  // COMMIT takes any tokens after it; FLUSH among them asks for a flush.
  EXPECT_FALSE(ParseStatement("COMMIT")->As<TKRVSQLCommit>().Flush());
  EXPECT_FALSE(ParseStatement("COMMIT WORK")->As<TKRVSQLCommit>().Flush());
  EXPECT_TRUE(ParseStatement("COMMIT WORK FLUSH")->As<TKRVSQLCommit>().Flush());
}

}  // namespace
}  // namespace korvel
