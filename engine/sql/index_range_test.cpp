// Reading a table through an index range: the same rows as a read without indexes, in the
// same order, for every kind of condition an index can narrow or must not; and which index
// range a condition chooses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/table_test_support.h"
#include "engine/sql/expression_test_support.h"
#include "engine/sql/index_range_choice.h"
#include "engine/sql/select_execution_test_support.h"

namespace korvel {
namespace {

using testing::AddIndexDef;
using testing::MakeFields;

class IndexRange : public testing::StatementTest {
 protected:
  IndexRange() {
    // n: 0..36 with NULL every 11th row; s: words with Turkish letters (NULL among them);
    // g: 0..4; f: halves 0..6 (NULL every 7th row); c: text whose index ignores case.
    const char* words[] = {"çay", "cam", "dağ", "ılık", "irmik", "İzmir", "Şeker", "şal", "öğle", "Ütü", "z", "NULL"};
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 400; ++i) {
      rows.push_back({i % 11 == 0 ? "NULL" : std::to_string(i * 7 % 37), words[i % 12], std::to_string(i % 5),
                      i % 7 == 0 ? "NULL" : std::to_string(i % 13 / 2) + (i % 2 ? ".5" : ".0"),
                      i % 3 == 0 ? "abc" : "ABC"});
    }
    const TKRVFieldDefs fields = MakeFields(
        {{"n", dtInteger}, {"s", dtString, 10}, {"g", dtInteger}, {"f", dtFloat}, {"c", dtString, 10}});
    MakeTable("Plain", fields, rows);
    TKRVIndexDefs indexes;
    AddIndexDef(indexes, "ByN", {"n"});
    AddIndexDef(indexes, "ByS", {"s"});
    AddIndexDef(indexes, "ByGN", {"g", "n"});
    AddIndexDef(indexes, "ByF", {"-f"});
    AddIndexDef(indexes, "ByC", {"c"}).Column(0).CaseInsensitive = true;
    MakeTable("Keyed", fields, rows, indexes);
  }
};

TEST_F(IndexRange, SameRowsWithAndWithoutIndexes) {
  const struct {
    const char* name;
    const char* where;
    bool found;  // whether the condition keeps any row
  } cases[] = {
      {"equality", "n = 5", true},
      {"less", "n < 5", true},
      {"at most", "n <= 5", true},
      {"greater", "n > 30", true},
      {"at least the last", "n >= 36", true},
      {"below the first", "n < 0", true},  // NULL reads as smaller than every value
      {"above the last", "n > 36", false},
      {"constant first", "10 > n", true},
      {"between", "n BETWEEN 3 AND 6", true},
      {"two bounds", "n > 3 AND n <= 6", true},
      {"bounds that cannot both hold", "n > 5 AND n < 3", false},
      {"equal exclusive bounds", "n > 5 AND n < 5", false},
      {"equality inside a bound", "n = 5 AND n > 2", true},
      {"equality outside a bound", "n = 5 AND n > 7", false},
      {"two equalities", "n = 5 AND n = 6", false},
      {"is null", "n IS NULL", true},
      {"is not null with a bound", "n IS NOT NULL AND n < 2", true},
      {"null and a lower bound", "n IS NULL AND n > 3", false},
      {"leading equality, then a range", "g = 2 AND n >= 30", true},
      {"equalities on both columns", "n = 7 AND g = 2", true},
      {"descending greater", "f > 4.5", true},
      {"descending at most", "f <= 1.0", true},
      {"descending both ends", "f >= 1.5 AND f < 3.0", true},
      {"descending is not null", "f IS NOT NULL AND f < 0.5", true},
      {"text equality", "s = 'çay'", true},
      {"text below c-cedilla", "s < 'ç'", true},
      {"dotless and dotted i", "s >= 'ı' AND s < 'j'", true},
      {"text above S-cedilla", "s > 'Ş'", true},
      {"text longer than the column", "s = 'çaycaycaycay'", false},
      {"text between (without case)", "s BETWEEN 'd' AND 'j'", true},
      {"case-insensitive index", "c = 'abc'", true},
      {"not equal", "n <> 5", true},
      {"or", "n = 5 OR g = 1", true},
      {"like", "s LIKE 'ş%'", true},
      // Constants of another type than the column are compared in their common type.
      {"fraction against integers", "n = 2.5", false},
      {"fraction bound", "n >= 35.5", true},
      {"text against integers", "n = '012'", false},
      {"letters against integers", "n = 'abc'", false},
      {"integer against floats", "f = 3", true},
  };
  for (const auto& c : cases) {
    for (const char* select : {"SELECT * FROM ", "SELECT TOP 3, 2 n, s FROM "}) {
      const std::string plain = Rows(std::string(select) + "Plain WHERE " + c.where);
      EXPECT_EQ(Rows(std::string(select) + "Keyed WHERE " + c.where), plain) << c.name << ": " << select;
      if (select[7] == '*') {
        EXPECT_EQ(!plain.empty(), c.found) << c.name;
      }
    }
  }
}

TEST_F(IndexRange, ConditionChoosesItsRange) {
  const struct {
    const char* name;
    const char* where;
    const char* index;  // "" for a read without index, "-" for no read at all
    int startFields, endFields;
  } cases[] = {
      {"equality", "n = 5", "ByN", 1, 1},
      {"is null", "n IS NULL", "ByN", 1, 1},
      {"range", "n > 30 AND n <= 33", "ByN", 1, 1},
      {"upper bound only", "n < 3", "ByN", 0, 1},
      {"cannot both hold", "n > 5 AND n < 3", "-", 0, 0},
      // Both indexes serve; the two-column key selects fewer records.
      {"two key columns", "g = 2 AND n = 7", "ByGN", 2, 2},
      {"leading equality, then a bound", "g = 2 AND n >= 30", "ByGN", 2, 1},
      // A descending column starts at its upper value bound.
      {"descending lower bound", "f > 5.0", "ByF", 0, 1},
      {"descending upper bound", "f < 0.5", "ByF", 1, 0},
      {"most of the table", "n >= 2", "", 0, 0},
      {"not equal", "n <> 5", "", 0, 0},
      {"or", "n = 5 OR n = 6", "", 0, 0},
      {"like", "s LIKE 'ş%'", "", 0, 0},
      {"index without case", "c = 'abc'", "", 0, 0},
      {"fraction against integers", "n = 2.5", "", 0, 0},
      {"text against integers", "n = '5'", "", 0, 0},
      {"text longer than the column", "s = 'çaycaycaycay'", "", 0, 0},
      {"text between", "s BETWEEN 'd' AND 'j'", "", 0, 0},
  };
  TKRVLocalCursor cursor(MemorySession());
  TKRVLocalCursorOptions options;
  options.TableName = "Keyed";
  cursor.SetOptions(options);
  cursor.OpenTable();
  for (const auto& c : cases) {
    testing::Parsed condition(c.where);
    const std::optional<TKRVIndexRangeChoice> choice = ChooseIndexRange(condition->Root(), cursor, "Keyed", "");
    const std::string index = !choice ? "" : choice->Empty ? "-" : choice->IndexName;
    EXPECT_EQ(index, c.index) << c.name;
    if (!choice || choice->Empty) continue;
    EXPECT_EQ(choice->StartFields, c.startFields) << c.name;
    EXPECT_EQ(choice->EndFields, c.endFields) << c.name;
  }
  cursor.CloseTable();
}

}  // namespace
}  // namespace korvel
