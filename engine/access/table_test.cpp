// The table component over tables of the in-memory database: the dataset behaviours the
// programs and the engine rely on, the question editor's contract and its flow, BLOB values
// through the BLOB stream, and bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/access/access_test_support.h"
#include "engine/access/filter_compiler.h"
#include "engine/core/record_layout.h"
#include "platform/db/data_set_behaviour_cases.h"
#include "platform/db/data_source.h"
#include "platform/db/variant_text.h"
#include "platform/text/code_page_1254.h"

namespace korvel {
namespace {

using platform::Variant;
using testing::EngineTest;
using testing::ErrorCode;
using testing::ErrorText;
using testing::QuestionFieldObjects;

// ---- the relied-on dataset behaviours ----------------------------------------------------

class TableBehaviour : public EngineTest, public ::testing::WithParamInterface<platform::TDataSetBehaviourCase> {
 protected:
  // A closed table component over a new memory table of ID (integer, NOT NULL) and NAME
  // (text of 20, indexed) holding `rows` in this order.
  std::unique_ptr<platform::TDataSet> Make(const std::vector<platform::TBehaviourRow>& rows) {
    const std::string name = "T" + std::to_string(++tables_);
    TKRVIndexDefs indexes;
    testing::AddIndexDef(indexes, "BY_NAME", {"NAME"});
    TKRVConstraintDefs constraints;
    auto notNull = std::make_unique<TKRVConstraintDefNotNull>();
    notNull->Target.Name = "ID";
    constraints.Add(std::move(notNull));
    CreateMemoryTable(name, testing::MakeFields({{"ID", dtInteger}, {"NAME", dtString, 20}}), indexes, constraints);
    auto table = std::make_unique<TKRVTable>();
    table->SetName("Table");
    table->SetDatabaseName("MEMORY");
    table->SetTableName(name);
    table->Open();
    for (const platform::TBehaviourRow& row : rows)
      table->AppendRecord({Variant::FromInteger(row.id),
                           row.name ? Variant::FromString(platform::Utf8ToCp1254(row.name)) : Variant::Null()});
    table->Close();
    return table;
  }

  int tables_ = 0;
};

TEST_P(TableBehaviour, HoldsOnMemoryTables) {
  platform::TDataSetFactories factories;
  factories.make = [this](const std::vector<platform::TBehaviourRow>& rows) { return Make(rows); };
  factories.linkDetail = [](platform::TDataSet& detail, platform::TDataSource& master) {
    auto& table = static_cast<TKRVTable&>(detail);
    table.SetIndexFieldNames("NAME");
    table.SetMasterSource(&master);
    table.SetMasterFields("NAME");
  };
  const platform::TBehaviourOutcome outcome = platform::RunDataSetBehaviourCase(GetParam(), factories);
  ASSERT_FALSE(outcome.skipped);
  for (const std::string& failure : outcome.failures) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Cases, TableBehaviour, ::testing::ValuesIn(platform::DataSetBehaviourCases()),
                         [](const ::testing::TestParamInfo<platform::TDataSetBehaviourCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- the question table ------------------------------------------------------------------

// The editor's table component with its persistent fields, over the question table.
class QuestionTable : public EngineTest {
 protected:
  QuestionTable() {
    CreateMemoryTable("Velimora", testing::QuestionFields());
    table = &MemoryTable("Velimora");
    table->SetName("Tsoru");
    fields = std::make_unique<QuestionFieldObjects>(Owner(), *table);
  }

  // Appends a question of a topic; answers its Sira.
  int32_t AddQuestion(const std::string& sinif, const std::string& ders, const std::string& konu,
                      const std::string& soru) {
    if (!table->Active()) table->Open();
    table->Append();
    fields->SINIF->SetAsString(sinif);
    fields->DERS->SetAsString(ders);
    fields->KONU->SetAsString(konu);
    fields->Memos[0]->SetAsString(soru);
    table->Post();
    return fields->Sira->AsInteger();
  }

  std::vector<std::string> Topics() {
    std::vector<std::string> seen;
    for (table->First(); !table->Eof(); table->Next()) seen.push_back(fields->KONU->AsString());
    return seen;
  }

  TKRVTable* table = nullptr;
  std::unique_ptr<QuestionFieldObjects> fields;
};

TEST_F(QuestionTable, PostAssignsSiraAndBeforePostStampsEveryWrite) {
  std::string stampedTopic = "Kesirler";
  int beforePost = 0;
  table->BeforePost = [&](platform::TDataSet*) {
    ++beforePost;
    fields->SINIF->SetAsString("5. SINIF");
    fields->KONU->SetAsString(stampedTopic);
  };
  table->Open();
  EXPECT_TRUE(table->Eof());
  EXPECT_EQ(table->RecordCount(), 0);

  table->Insert();
  EXPECT_TRUE(fields->Sira->IsNull());
  fields->Memos[0]->SetAsString("{\\rtf1 Soru 1}");
  table->Post();
  EXPECT_EQ(fields->Sira->AsInteger(), 1);
  table->Insert();
  fields->Memos[0]->SetAsString("{\\rtf1 Soru 2}");
  table->Post();
  EXPECT_EQ(fields->Sira->AsInteger(), 2);
  EXPECT_EQ(table->GetLastAutoincValue("Sira"), 2);

  stampedTopic = "Ondalık sayılar";
  table->First();
  table->Edit();
  fields->Memos[1]->SetAsString("{\\rtf1 A}");
  table->Post();
  EXPECT_EQ(beforePost, 3);
  // An edit without a change posts nothing and stamps nothing.
  table->Edit();
  table->Next();
  EXPECT_EQ(beforePost, 3);

  table->Close();
  table->Open();
  EXPECT_EQ(fields->KONU->AsString(), "Ondalık sayılar");
  EXPECT_EQ(fields->SINIF->AsString(), "5. SINIF");
  EXPECT_EQ(fields->Memos[0]->AsString(), "{\\rtf1 Soru 1}");
  EXPECT_EQ(fields->Memos[1]->AsString(), "{\\rtf1 A}");
  EXPECT_EQ(fields->Memos[2]->AsVariant().IsNull(), true);
  EXPECT_EQ(platform::VarToStr(fields->Memos[2]->AsVariant(), table->Format()), "");
  table->Next();
  EXPECT_EQ(fields->KONU->AsString(), "Kesirler");
}

TEST_F(QuestionTable, TheContractsEdgeCases) {
  table->Open();
  struct Case {
    const char* name;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"an empty table opens at Eof with no rows",
       [&] {
         EXPECT_TRUE(table->Eof());
         EXPECT_TRUE(table->Bof());
         EXPECT_EQ(table->RecordCount(), 0);
         EXPECT_EQ(table->RecNo(), -1);
       }},
      {"a posted new row takes the next Sira without the program setting it",
       [&] {
         EXPECT_EQ(AddQuestion("9", "Fizik", "Kuvvet", "s1"), 1);
         EXPECT_EQ(AddQuestion("9", "Fizik", "Ali'nin hızı", "s2"), 2);
         EXPECT_EQ(AddQuestion("9", "Fizik", "Kuvvet", "s3"), 3);
       }},
      {"RecNo of the last row equals RecordCount; Eof only after Next on it",
       [&] {
         table->First();
         EXPECT_EQ(table->RecNo(), 1);
         table->Next();
         EXPECT_EQ(table->RecNo(), 2);
         table->Last();
         EXPECT_EQ(table->RecNo(), table->RecordCount());
         table->First();
         table->MoveBy(2);
         EXPECT_FALSE(table->Eof());
         table->Next();
         EXPECT_TRUE(table->Eof());
       }},
      {"a topic holding a single quote selects its rows, through the filter event and the key",
       [&] {
         const std::string topic = "Ali'nin hızı";
         table->SetOnFilterRecord([&](platform::TDataSet*, bool& accept) { accept = fields->KONU->AsString() == topic; });
         table->SetFiltered(true);
         EXPECT_EQ(table->RecordCount(), 1);
         EXPECT_EQ(fields->Memos[0]->AsString(), "s2");
         EXPECT_TRUE(table->Bof());
         table->SetFiltered(false);
         EXPECT_EQ(table->RecordCount(), 3);
         EXPECT_TRUE(table->Locate("KONU", {Variant::FromString(platform::Utf8ToCp1254(topic))}, 0));
         EXPECT_EQ(fields->Sira->AsInteger(), 2);
       }},
      {"Lookup of a value that is not there is empty and does not move",
       [&] {
         const Variant none = table->Lookup("KONU", {Variant::FromString("Yok")}, "Sira");
         EXPECT_TRUE(none.IsEmpty());
         EXPECT_EQ(fields->Sira->AsInteger(), 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

// The editor's flow: open, filter on a topic with a quote, insert, type, move away and see
// the row written, delete, refresh.
TEST_F(QuestionTable, TheEditorsFlow) {
  AddQuestion("9", "Tarih", "Osmanlı'nın kuruluşu", "{\\rtf1 q1}");
  AddQuestion("9", "Tarih", "Cumhuriyet", "{\\rtf1 q2}");
  table->Close();
  std::string sinif = "9", ders = "Tarih", konu = "Osmanlı'nın kuruluşu";
  table->BeforePost = [&](platform::TDataSet*) {
    fields->SINIF->SetAsString(sinif);
    fields->DERS->SetAsString(ders);
    fields->KONU->SetAsString(konu);
  };
  table->Open();
  table->SetOnFilterRecord([&](platform::TDataSet*, bool& accept) {
    accept = fields->SINIF->AsString() == sinif && fields->DERS->AsString() == ders && fields->KONU->AsString() == konu;
  });
  table->SetFiltered(true);
  ASSERT_EQ(table->RecordCount(), 1);
  EXPECT_EQ(fields->Memos[0]->AsString(), "{\\rtf1 q1}");

  // "SORU EKLE", then the teacher types into the question and the answers.
  table->Insert();
  fields->Memos[0]->SetAsString("{\\rtf1 Yeni soru}");
  fields->Memos[1]->SetAsString("{\\rtf1 Doğru}");
  EXPECT_TRUE(table->Modified());
  // Moving away writes the row first.
  table->First();
  EXPECT_EQ(table->State(), platform::dsBrowse);
  EXPECT_EQ(table->RecordCount(), 2);
  table->Last();
  EXPECT_EQ(fields->Memos[0]->AsString(), "{\\rtf1 Yeni soru}");
  EXPECT_EQ(fields->KONU->AsString(), "Osmanlı'nın kuruluşu");
  EXPECT_EQ(fields->Sira->AsInteger(), 3);

  // An edit of the answer, moving away, and the change is there after a refresh.
  table->Edit();
  fields->Memos[2]->SetAsString("{\\rtf1 Yanlış}");
  table->Prior();
  table->Refresh();
  table->Last();
  EXPECT_EQ(fields->Memos[2]->AsString(), "{\\rtf1 Yanlış}");

  // "SORU SİL" on the new row, then "GÜNCELLE".
  table->Delete();
  EXPECT_EQ(table->RecordCount(), 1);
  table->Refresh();
  EXPECT_EQ(fields->Sira->AsInteger(), 1);
  table->SetFiltered(false);
  EXPECT_EQ(table->RecordCount(), 2);
}

TEST_F(QuestionTable, BlobValuesOfEverySizeComeBackThroughTheStream) {
  table->Open();
  const std::vector<size_t> sizes = {0, 1, 4095, 4096, 100 * 1024, 102400, 102401, 3 * 1024 * 1024 + 17};
  std::vector<std::string> values;
  for (size_t size : sizes) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + size) % 251);
    values.push_back(bytes);
    table->Append();
    {
      std::unique_ptr<TKRVStream> stream = table->CreateBlobStream(fields->Memos[0], platform::bmWrite);
      // Written in pieces of uneven size.
      for (size_t at = 0; at < size;) {
        const size_t piece = std::min<size_t>(size - at, 7000 + at % 999);
        stream->WriteBuffer(bytes.data() + at, static_cast<int64_t>(piece));
        at += piece;
      }
    }
    table->Post();
  }
  table->Close();
  table->Open();
  size_t i = 0;
  for (table->First(); !table->Eof(); table->Next(), ++i) {
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(fields->Memos[0]->IsNull(), sizes[i] == 0);
    std::unique_ptr<TKRVStream> stream = table->CreateBlobStream(fields->Memos[0], platform::bmRead);
    ASSERT_EQ(stream->Size(), static_cast<int64_t>(sizes[i]));
    std::string read(sizes[i], '\0');
    stream->ReadBuffer(read.data(), stream->Size());
    EXPECT_TRUE(read == values[i]);
  }
  EXPECT_EQ(i, sizes.size());
  // A read-write stream changes part of a value in place.
  table->First();
  table->Next();
  table->Edit();
  {
    std::unique_ptr<TKRVStream> stream = table->CreateBlobStream(fields->Memos[0], platform::bmReadWrite);
    stream->WriteBuffer("Z", 1);
  }
  table->Post();
  EXPECT_EQ(fields->Memos[0]->AsString(), "Z");
}

// ---- bad input ---------------------------------------------------------------------------

TEST_F(QuestionTable, BadInputEndsInTheErrorAndChangesNothing) {
  AddQuestion("9", "Fizik", "Kuvvet", "s1");
  table->Close();
  const std::string closed = "Tsoru: Cannot perform this operation on a closed dataset";
  EXPECT_EQ(ErrorText([&] { table->Edit(); }), closed);
  EXPECT_EQ(ErrorText([&] { table->Next(); }), closed);
  EXPECT_EQ(ErrorCode([&] { table->Locate("KONU", {Variant::FromString("x")}, 0); }), 10271);

  table->Open();
  EXPECT_EQ(ErrorText([&] { table->FieldByName("YOK"); }), "Tsoru: Field 'YOK' not found");
  EXPECT_EQ(ErrorText([&] { table->Locate("YOK", {Variant::FromString("x")}, 0); }),
            "Tsoru: Field 'YOK' not found");
  EXPECT_EQ(ErrorCode([&] { table->SetIndexName("YOK"); }), 10325);
  EXPECT_EQ(table->IndexName(), "");
  EXPECT_EQ(ErrorText([&] { table->SetIndexFieldNames("KONU"); }), "Tsoru: No index for fields 'KONU'");
  EXPECT_EQ(ErrorCode([&] { fields->KONU->SetAsString("x"); }), 10007);
  EXPECT_EQ(ErrorCode([&] { table->CreateBlobStream(fields->Memos[0], platform::bmWrite); }), 10111);

  // A filter text while no expression compiler is registered: refused, the old filter stays.
  table->Edit();
  fields->KONU->SetAsString("Hareket");
  table->SetFilter("KONU = 'Kuvvet'");
  EXPECT_EQ(ErrorCode([&] { table->SetFiltered(true); }), 40500);
  EXPECT_FALSE(table->Filtered());
  EXPECT_EQ(table->State(), platform::dsBrowse);
  EXPECT_EQ(table->RecordCount(), 1);
  EXPECT_EQ(fields->KONU->AsString(), "Hareket");
  table->Close();

  // A read-only table: every change refused with the dataset's text, nothing written.
  table->SetReadOnly(true);
  table->Open();
  const std::string readOnly = "Tsoru: Cannot modify a read-only dataset";
  EXPECT_EQ(ErrorText([&] { table->Edit(); }), readOnly);
  EXPECT_EQ(ErrorText([&] { table->Insert(); }), readOnly);
  EXPECT_EQ(ErrorCode([&] { table->Delete(); }), 10069);
  EXPECT_EQ(ErrorCode([&] { table->CreateBlobStream(fields->Memos[0], platform::bmWrite); }), 10106);
  EXPECT_EQ(table->State(), platform::dsBrowse);
  EXPECT_EQ(table->RecordCount(), 1);
  EXPECT_EQ(fields->KONU->AsString(), "Hareket");
  table->Close();

  table->SetReadOnly(false);
  table->SetTableName("   ");
  EXPECT_EQ(ErrorText([&] { table->Open(); }), "Tsoru: Missing TableName property");
  EXPECT_FALSE(table->Active());
  table->SetTableName("Yok");
  EXPECT_EQ(ErrorCode([&] { table->Open(); }), 10028);
  table->SetDatabaseName("");
  EXPECT_EQ(ErrorText([&] { table->Open(); }), "Tsoru: DatabaseName property is blank");
}

// A filter text goes through the registered compiler, with the options of FilterOptions,
// and the dataset ends on the first row that passes.
class KonuEqualsCompiler : public IKRVFilterCompiler {
 public:
  std::unique_ptr<ISearchExpression> CompileFilter(std::string_view text, TKRVCursor& cursor, bool caseInsensitive,
                                                   bool partialCompare) override {
    texts.emplace_back(text);
    options.push_back((caseInsensitive ? 1 : 0) + (partialCompare ? 2 : 0));
    // Not a parser: the test knows the one text it sets.
    if (text != "KONU = 'Ali''nin hızı'") throw EKRVException(2011, "unexpected filter text");
    const int field = cursor.TableFieldDefs().IndexOfName("KONU");
    const TKRVFieldDef& konu = cursor.TableFieldDefs().GetItem(field);
    struct Equals : ISearchExpression {
      int fieldNo;
      int32_t offset;
      std::string value;
      bool Matches(const uint8_t* record) override {
        return !IsFieldNull(record, fieldNo) && value == reinterpret_cast<const char*>(record + offset);
      }
    };
    auto expression = std::make_unique<Equals>();
    expression->fieldNo = field;
    expression->offset = konu.MemoryOffset();
    expression->value = platform::Utf8ToCp1254("Ali'nin hızı");
    return expression;
  }
  std::vector<std::string> texts;
  std::vector<int> options;
};

TEST_F(QuestionTable, AFilterTextGoesThroughTheRegisteredCompiler) {
  KonuEqualsCompiler compiler;
  SetFilterCompiler(&compiler);
  AddQuestion("9", "Fizik", "Kuvvet", "s1");
  AddQuestion("9", "Fizik", "Ali'nin hızı", "s2");
  AddQuestion("9", "Fizik", "Ali'nin hızı", "s3");
  table->Last();
  table->SetFiltered(false);
  table->SetFilter("KONU = 'Ali''nin hızı'");
  table->SetFilterOptions(platform::foCaseInsensitive);
  table->SetFiltered(true);
  EXPECT_EQ(table->RecordCount(), 2);
  EXPECT_EQ(fields->Memos[0]->AsString(), "s2");
  EXPECT_TRUE(table->Bof());
  EXPECT_EQ(compiler.options.back(), 3);
  table->SetFilterOptions(platform::foNoPartialCompare);
  EXPECT_EQ(compiler.options.back(), 0);
  EXPECT_EQ(ErrorCode([&] { table->SetFilter("KONU = 1"); }), 2011);
  EXPECT_EQ(table->Filter(), "KONU = 'Ali''nin hızı'");
  EXPECT_EQ(table->RecordCount(), 2);
  SetFilterCompiler(nullptr);
}

TEST_F(QuestionTable, ClosingWhileInsertingDiscardsTheRow) {
  table->Open();
  table->Insert();
  fields->Memos[0]->SetAsString(std::string(200000, 'x'));
  table->Close();
  table->Open();
  EXPECT_EQ(table->RecordCount(), 0);
  EXPECT_TRUE(table->Eof());
}

// ---- keys, ranges, indexes ---------------------------------------------------------------

TEST_F(EngineTest, KeysRangesAndIndexesOfATable) {
  TKRVIndexDefs indexes;
  testing::AddIndexDef(indexes, "BY_N", {"N"});
  testing::AddIndexDef(indexes, "PK", {"ID"}, true, true);
  CreateMemoryTable("K", testing::MakeFields({{"ID", dtInteger}, {"N", dtInteger}}), indexes);
  TKRVTable& table = MemoryTable("K");
  table.Open();
  for (int i = 1; i <= 10; ++i) table.AppendRecord({Variant::FromInteger(i), Variant::FromInteger(11 - i)});
  EXPECT_EQ(table.IndexDefs().Count(), 2);
  table.SetIndexFieldNames("N");
  EXPECT_EQ(table.IndexName(), "");
  table.First();
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 10);
  EXPECT_TRUE(table.FindKey({Variant::FromInteger(4)}));
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 7);
  EXPECT_FALSE(table.FindKey({Variant::FromInteger(40)}));
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 7);
  table.SetKey();
  EXPECT_EQ(ErrorCode([&] { table.FieldByName("ID")->SetAsInteger(1); }), 20019);
  table.Cancel();
  table.SetRange({Variant::FromInteger(3)}, {Variant::FromInteger(5)});
  EXPECT_EQ(table.RecordCount(), 3);
  std::vector<int> ids;
  for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.FieldByName("ID")->AsInteger());
  EXPECT_EQ(ids, (std::vector<int>{8, 7, 6}));
  table.CancelRange();
  EXPECT_EQ(table.RecordCount(), 10);
  table.SetIndexName("PK");
  table.First();
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 1);
  table.FindNearest({Variant::FromInteger(0)});
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 1);
}

}  // namespace
}  // namespace korvel
