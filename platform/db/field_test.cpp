/*
 * Tests the field classes against an in-memory fixture dataset. A table of parameterised cases
 * stores a value into one column of each type. Each case then checks the text, display text and
 * variant type read back, or checks the error and that a refused value left the field unchanged.
 * Further tests cover null reads, refused conversions, text events, validation, read-only fields,
 * binding of persistent, default, calculated and lookup fields, memo streams, and creating a field
 * for each engine type.
 */
#include "platform/db/field.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "engine/common/memory_stream.h"
#include "platform/db/field_classes.h"
#include "platform/db/variant_text.h"
#include "platform/db/vector_data_set_fixture.h"

namespace platform {
namespace {

using fixture::FixtureColumn;
using fixture::VectorDataSetFixture;

// Only ID is set in the one row, so every other column starts null. STR has size 10 and WIDE size
// 5, which the truncation cases depend on.
std::unique_ptr<VectorDataSetFixture> AllKinds() {
  auto set = std::make_unique<VectorDataSetFixture>(std::vector<FixtureColumn>{
      {"ID", ftInteger, 0, true},  {"SMALL", ftSmallint}, {"WORD", ftWord},   {"BIG", ftLargeint},
      {"FLT", ftFloat},            {"CUR", ftCurrency},   {"BOOL", ftBoolean}, {"DATE", ftDate},
      {"TIME", ftTime},            {"DT", ftDateTime},    {"STR", ftString, 10}, {"WIDE", ftWideString, 5},
      {"MEMO", ftFmtMemo}});
  set->SetName("Kinds");
  set->AddRow({Variant::FromInteger(1)});
  return set;
}

// When `error` is set the case stops after checking the refusal, and the other expectations are
// not used.
struct ConversionCase {
  const char* name;
  const char* field;
  std::function<void(TField&)> store;
  const char* asString;     // expected AsString after storing (null: not checked)
  const char* displayText;  // expected DisplayText (null: not checked)
  uint16_t varType;         // expected variant type code (0: not checked)
  const char* error;        // the store must raise an error containing this (null: none)
};

// The expected texts show the fixture's settings use a decimal comma and day.month.year dates.
// IntegerRoundsHalfToEven expects 2.5 to store 2. CurrencyShowsFourDecimals expects AsString to
// keep 1,23456 while DisplayText rounds it to 1,2346. In WideStringNeverSplitsAPair, abcd plus an
// emoji needs six UTF-16 units against a size of 5, and the expected text drops the whole emoji
// rather than half of it.
const ConversionCase kConversions[] = {
    {"IntegerFromText", "ID", [](TField& f) { f.SetAsString(" -7 "); }, "-7", "-7", varInteger, nullptr},
    {"IntegerRefusesText", "ID", [](TField& f) { f.SetAsString("4x"); }, nullptr, nullptr, 0,
     "'4x' is not a valid integer value"},
    {"IntegerRoundsHalfToEven", "ID", [](TField& f) { f.SetAsFloat(2.5); }, "2", nullptr, 0, nullptr},
    {"IntegerFromEmptyTextIsNull", "SMALL",
     [](TField& f) {
       // A non-null value goes in first, so the case shows that empty text turns the field back to
       // null rather than leaving it as it was.
       f.SetAsInteger(3);
       f.SetAsString("");
     },
     "", "", varNull, nullptr},
    {"SmallintRange", "SMALL", [](TField& f) { f.SetAsInteger(40000); }, nullptr, nullptr, 0,
     "40000 is not a valid value for field 'SMALL'. The allowed range is -32768 to 32767"},
    {"SmallintValue", "SMALL", [](TField& f) { f.SetAsInteger(-32768); }, "-32768", nullptr, varSmallint, nullptr},
    {"WordRange", "WORD", [](TField& f) { f.SetAsInteger(-1); }, nullptr, nullptr, 0,
     "-1 is not a valid value for field 'WORD'. The allowed range is 0 to 65535"},
    {"WordValue", "WORD", [](TField& f) { f.SetAsInteger(65535); }, "65535", nullptr, varWord, nullptr},
    {"LargeintExtreme", "BIG", [](TField& f) { f.SetAsString("9223372036854775807"); }, "9223372036854775807",
     nullptr, varInt64, nullptr},
    {"FloatUsesTheDecimalComma", "FLT", [](TField& f) { f.SetAsString("3,5"); }, "3,5", "3,5", varDouble, nullptr},
    {"FloatRefusesThePoint", "FLT", [](TField& f) { f.SetAsString("3.5"); }, nullptr, nullptr, 0,
     "'3.5' is not a valid floating point value"},
    {"FloatRefusesInfinity", "FLT", [](TField& f) { f.SetAsFloat(std::numeric_limits<double>::infinity()); }, nullptr, nullptr, 0,
     "is not a valid value for field 'FLT'"},
    {"CurrencyShowsFourDecimals", "CUR", [](TField& f) { f.SetAsFloat(1.23456); }, "1,23456", "1,2346", varCurrency,
     nullptr},
    {"BooleanFromItsText", "BOOL", [](TField& f) { f.SetAsString("true"); }, "True", "True", varBoolean, nullptr},
    {"BooleanFromAPrefix", "BOOL", [](TField& f) { f.SetAsString("F"); }, "False", nullptr, 0, nullptr},
    {"BooleanRefusesOtherText", "BOOL", [](TField& f) { f.SetAsString("maybe"); }, nullptr, nullptr, 0,
     "'maybe' is not a valid boolean value for field 'BOOL'"},
    {"BooleanFromAVariantNumber", "BOOL", [](TField& f) { f.SetAsVariant(Variant::FromInteger(2)); }, "True",
     nullptr, 0, nullptr},
    {"DateInTurkishOrder", "DATE", [](TField& f) { f.SetAsString("05.03.2024"); }, "05.03.2024", "05.03.2024", varDate,
     nullptr},
    {"DateRefusesNonsense", "DATE", [](TField& f) { f.SetAsString("31.02.2024"); }, nullptr, nullptr, 0,
     "'31.02.2024' is not a valid date"},
    {"DateKeepsOnlyTheDay", "DATE", [](TField& f) { f.SetAsDateTime(45356.75); }, "05.03.2024", nullptr, 0, nullptr},
    {"TimeOfDay", "TIME", [](TField& f) { f.SetAsString("13:45:10"); }, "13:45:10", nullptr, varDate, nullptr},
    {"TimeRefusesNonsense", "TIME", [](TField& f) { f.SetAsString("25:00"); }, nullptr, nullptr, 0,
     "'25:00' is not a valid time"},
    {"DateTimeWithTime", "DT", [](TField& f) { f.SetAsDateTime(45356.5); }, "05.03.2024 12:00:00", nullptr, varDate,
     nullptr},
    {"DateTimeMidnightLeavesOutTheTime", "DT", [](TField& f) { f.SetAsString("05.03.2024"); }, "05.03.2024", nullptr,
     0, nullptr},
    {"DateTimeBeforeTheBaseDay", "DT", [](TField& f) { f.SetAsDateTime(-1.25); }, "29.12.1899 06:00:00", nullptr, 0,
     nullptr},
    {"DateTimeOutOfRange", "DT", [](TField& f) { f.SetAsDateTime(1e300); }, nullptr, nullptr, 0,
     "is not a valid value for the date and time field 'DT'"},
    {"StringFromANumber", "STR", [](TField& f) { f.SetAsFloat(0.5); }, "0,5", nullptr, varString, nullptr},
    {"StringTruncatesToItsSize", "STR", [](TField& f) { f.SetAsString("ÇğıİöşüÇğıİö"); }, "ÇğıİöşüÇğı", nullptr, 0,
     nullptr},
    {"StringRefusesWhatTheCodePageCannotHold", "STR", [](TField& f) { f.SetAsString("a√b"); }, nullptr, nullptr, 0,
     "Kinds: Field 'STR' cannot hold the character '√' (U+221A)"},
    {"StringFromAWideVariant", "STR", [](TField& f) { f.SetAsVariant(Variant::FromOleStr(u"Şık")); }, "Şık", nullptr,
     varString, nullptr},
    {"WideStringHoldsAnyCharacter", "WIDE", [](TField& f) { f.SetAsString("ə√😀"); }, "ə√😀", nullptr, varOleStr,
     nullptr},
    {"WideStringNeverSplitsAPair", "WIDE", [](TField& f) { f.SetAsString("abcd😀"); }, "abcd", nullptr, 0, nullptr},
    {"MemoKeepsItsBytes", "MEMO", [](TField& f) { f.SetAsString("{\\rtf1 \\'fe}"); }, "{\\rtf1 \\'fe}", "(FMTMEMO)",
     varString, nullptr},
    {"MemoEmptyIsNull", "MEMO", [](TField& f) { f.SetAsString(""); }, "", "(FmtMemo)", varNull, nullptr},
    {"MemoFromAVariantNumber", "MEMO", [](TField& f) { f.SetAsVariant(Variant::FromInteger(12)); }, "12", nullptr, 0,
     nullptr},
};

// Names each case in failure messages instead of printing its bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class FieldConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FieldConversion, StoresAndReadsBack) {
  const ConversionCase& c = GetParam();
  auto set = AllKinds();
  set->Open();
  // Stores need edit mode: MemoStreamsFollowTheEditState shows that a write while browsing raises
  // an error.
  set->Edit();
  TField& field = *set->FieldByName(c.field);
  if (c.error) {
    // Captured before the store, so a value applied before the refusal would show up in the
    // comparison below.
    const Variant before = field.AsVariant();
    try {
      c.store(field);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_EQ(field.AsVariant(), before) << "a refused value must leave the field as it was";
    return;
  }
  c.store(field);
  if (c.asString) {
    EXPECT_EQ(field.AsString(), c.asString);
  }
  if (c.displayText) {
    EXPECT_EQ(field.DisplayText(), c.displayText);
  }
  if (c.varType) {
    EXPECT_EQ(field.AsVariant().VarType(), c.varType);
  }
  // What was stored survives the round trip through the record.
  const std::string before = field.AsString();
  set->Post();
  EXPECT_EQ(set->FieldByName(c.field)->AsString(), before);
}

// The fourth argument names each generated test after its case, so a failure reads as
// Cases/FieldConversion.StoresAndReadsBack/SmallintRange.
INSTANTIATE_TEST_SUITE_P(Cases, FieldConversion, ::testing::ValuesIn(kConversions),
                         [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(Field, NullReadsAsEmptyValues) {
  auto set = AllKinds();
  set->Open();
  for (TField* field : set->Fields()) {
    // AllKinds sets ID to 1 in its only row, so ID is the one field that is not null.
    if (field->FieldName() == "ID") continue;
    EXPECT_TRUE(field->IsNull()) << field->FieldName();
    EXPECT_TRUE(field->AsVariant().IsNull()) << field->FieldName();
    EXPECT_EQ(VarToStr(field->AsVariant(), set->Format()), "") << field->FieldName();
    // Blob fields are left out of these checks: MemoEmptyIsNull expects a null memo to show a type
    // tag as its DisplayText, not empty text.
    if (!field->IsBlob()) {
      EXPECT_EQ(field->AsString(), "") << field->FieldName();
      EXPECT_EQ(field->DisplayText(), "") << field->FieldName();
    }
  }
  // Null numbers and booleans read as zero and false instead of raising an error.
  EXPECT_EQ(set->FieldByName("SMALL")->AsInteger(), 0);
  EXPECT_EQ(set->FieldByName("FLT")->AsFloat(), 0.0);
  EXPECT_FALSE(set->FieldByName("BOOL")->AsBoolean());
}

TEST(Field, ConversionsAFieldKindDoesNotOfferAreRefused) {
  auto set = AllKinds();
  set->Open();
  try {
    // An integer field offers no boolean reading; the message names both the field and the
    // requested type.
    set->FieldByName("ID")->AsBoolean();
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Cannot access field 'ID' as type Boolean");
  }
  EXPECT_THROW(set->FieldByName("BOOL")->AsDateTime(), EDatabaseError);
  EXPECT_THROW(set->FieldByName("MEMO")->AsInteger(), EDatabaseError);
}

TEST(Field, DisplayFormatAndTextEvents) {
  auto set = AllKinds();
  set->Open();
  auto* date = static_cast<TDateTimeField*>(set->FieldByName("DATE"));
  // The display format applies only to DisplayText; Text keeps the default day.month.year form, as
  // the two expectations below show.
  date->SetDisplayFormat("yyyy-MM-dd dddd");
  TField* str = set->FieldByName("STR");
  // The `display` flag tells the two readings apart: the handler starts the text with '<' for
  // DisplayText and '[' for Text, and the last two checks rely on that difference.
  str->OnGetText = [](TField* f, std::string& text, bool display) { text = (display ? "<" : "[") + f->AsString() + ">"; };
  // SetText goes through OnSetText instead of storing the text directly, so "hey" is stored as
  // "hey!".
  str->OnSetText = [](TField* f, std::string_view text) { f->SetAsString(std::string(text) + "!"); };
  set->Edit();
  date->SetAsDateTime(45356);
  EXPECT_EQ(date->DisplayText(), "2024-03-05 Salı");
  EXPECT_EQ(date->Text(), "05.03.2024");
  str->SetText("hey");
  EXPECT_EQ(str->AsString(), "hey!");
  EXPECT_EQ(str->DisplayText(), "<hey!>");
  EXPECT_EQ(str->Text(), "[hey!>");
}

TEST(Field, ValidateSeesTheNewValueAndCanRefuseIt) {
  auto set = AllKinds();
  set->Open();
  TField* small = set->FieldByName("SMALL");
  std::vector<std::string> seen;
  // OnValidate can already read the new value from the field, yet a throw from it keeps the old
  // value: it sees "-5", but the field still reads 5 afterwards.
  small->OnValidate = [&](TField* f) {
    seen.push_back(f->AsString());
    if (f->AsInteger() < 0) throw EDatabaseError("no negatives");
  };
  int changes = 0;
  // OnChange fires only for accepted values, so two stores count one change.
  small->OnChange = [&](TField*) { ++changes; };
  set->Edit();
  small->SetAsInteger(5);
  EXPECT_THROW(small->SetAsInteger(-5), EDatabaseError);
  EXPECT_EQ(small->AsInteger(), 5);
  EXPECT_EQ(seen, (std::vector<std::string>{"5", "-5"}));
  EXPECT_EQ(changes, 1);
}

TEST(Field, ReadOnlyFieldRefusesChanges) {
  auto set = AllKinds();
  set->FieldDefs().Update();
  set->Open();
  TField* str = set->FieldByName("STR");
  // Read-only is set on the field object, not its definition; the dataset still enters edit mode.
  str->SetReadOnly(true);
  set->Edit();
  try {
    str->SetAsString("x");
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Kinds: Field 'STR' cannot be modified");
  }
  EXPECT_FALSE(str->CanModify());
}

std::vector<FixtureColumn> IdAndName() { return {{"ID", ftInteger, 0, true}, {"NAME", ftString, 20}}; }

// Persistent fields: made by the program, bound by name at open, kept over a close.
TEST(Field, PersistentFieldsBindByNameAndOutliveTheCursor) {
  TComponent form;
  // The dataset and fields are created with new and handed to `form` as owner; the test never
  // deletes them.
  auto* set = new VectorDataSetFixture(IdAndName(), &form);
  set->SetName("Table");
  set->AddRow({Variant::FromInteger(1), Variant::FromString("a")});
  auto* name = new TStringField(&form);
  name->SetFieldName("NAME");
  name->SetDataSet(set);
  EXPECT_EQ(name->AsString(), "");  // closed: reads as empty, no error
  EXPECT_TRUE(name->IsNull());
  set->Open();
  // With a persistent field present the dataset makes no default fields, so the list holds NAME
  // alone and ID has no field object.
  EXPECT_FALSE(set->DefaultFields());
  EXPECT_EQ(set->FieldCount(), 1);
  EXPECT_EQ(name->AsString(), "a");
  // FieldNo comes from NAME's definition, which is the second column.
  EXPECT_EQ(name->FieldNo(), 2);
  EXPECT_THROW(name->SetSize(30), EDatabaseError);  // not while open
  set->Close();
  // Close keeps persistent fields, unlike the default fields in the next test.
  EXPECT_EQ(set->FieldCount(), 1);
  EXPECT_EQ(name->AsString(), "");
}

TEST(Field, DefaultFieldsAreMadeAtOpenAndDestroyedAtClose) {
  auto set = std::make_unique<VectorDataSetFixture>(IdAndName());
  set->Open();
  EXPECT_TRUE(set->DefaultFields());
  ASSERT_EQ(set->FieldCount(), 2);
  EXPECT_EQ(set->Fields()[0]->FieldName(), "ID");
  EXPECT_EQ(set->Fields()[0]->DataType(), ftInteger);
  EXPECT_TRUE(set->Fields()[0]->Required());
  EXPECT_EQ(set->Fields()[1]->Size(), 20);
  set->Close();
  // Close destroys the default fields but keeps the definitions read at open.
  EXPECT_EQ(set->FieldCount(), 0);
  EXPECT_EQ(set->FieldDefs().Count(), 2);
}

// Each case binds one persistent field that disagrees with the definitions. Open must fail with
// the case's message, leave the set closed and have LiveBuffers at zero.
TEST(Field, BindingRefusesFieldsThatDoNotMatchTheDefinitions) {
  const struct {
    const char* name;
    std::function<TField*(TComponent*)> make;
    const char* error;
  } cases[] = {
      {"MissingDefinition",
       [](TComponent* owner) {
         auto* f = new TStringField(owner);
         f->SetFieldName("NOPE");
         return f;
       },
       "Table: Field 'NOPE' not found"},
      {"OtherType",
       [](TComponent* owner) {
         auto* f = new TStringField(owner);
         f->SetFieldName("ID");
         return f;
       },
       "Table: Type mismatch for field 'ID', expecting: Integer actual: String"},
      {"OtherSize",
       [](TComponent* owner) {
         auto* f = new TStringField(owner);
         f->SetFieldName("NAME");
         f->SetSize(10);
         return f;
       },
       "Table: Size mismatch for field 'NAME', expecting: 20 actual: 10"},
  };
  for (const auto& c : cases) {
    // A fresh form and dataset for each case, so one case's field never takes part in the next
    // case's Open.
    TComponent form;
    auto* set = new VectorDataSetFixture(IdAndName(), &form);
    set->SetName("Table");
    c.make(&form)->SetDataSet(set);
    try {
      set->Open();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.error) << c.name;
    }
    EXPECT_FALSE(set->Active()) << c.name;
    EXPECT_EQ(set->LiveBuffers, 0) << c.name;
  }
}

TEST(Field, CalculatedFieldsAreComputedForEachRecordAndAfterEachChange) {
  TComponent form;
  auto* set = new VectorDataSetFixture(IdAndName(), &form);
  set->AddRow({Variant::FromInteger(1), Variant::FromString("a")});
  set->AddRow({Variant::FromInteger(2), Variant::FromString("b")});
  auto* id = new TIntegerField(&form);
  id->SetFieldName("ID");
  id->SetDataSet(set);
  auto* name = new TStringField(&form);
  name->SetFieldName("NAME");
  name->SetDataSet(set);
  auto* label = new TStringField(&form);
  label->SetFieldName("LABEL");
  // The fixture has no LABEL column, so without fkCalculated this field would fail to bind just as
  // NOPE does in the test above.
  label->SetFieldKind(fkCalculated);
  label->SetDataSet(set);
  int runs = 0;
  // The handler writes LABEL through the dataset while the state is dsCalcFields, and it asserts
  // that state on every run.
  set->OnCalcFields = [&](TDataSet* d) {
    ++runs;
    EXPECT_EQ(d->State(), dsCalcFields);
    d->FieldByName("LABEL")->SetAsString(id->AsString() + ":" + name->AsString());
  };
  set->Open();
  EXPECT_EQ(set->CalcFieldsSize(), 21 + 1);
  EXPECT_EQ(label->AsString(), "1:a");
  set->Next();
  EXPECT_EQ(label->AsString(), "2:b");
  set->Edit();
  // Changing NAME during edit reruns the calculation at once, before any Post.
  name->SetAsString("z");
  EXPECT_EQ(label->AsString(), "2:z");
  // Cancel restores the record, and the calculated value with it.
  set->Cancel();
  EXPECT_EQ(label->AsString(), "2:b");
  // Two records, the edit and the cancel each recalculate, so at least four runs; the exact count
  // is left open.
  EXPECT_GE(runs, 4);
  // A calculated field refuses modification even while its dataset is open.
  EXPECT_FALSE(label->CanModify());
}

TEST(Field, LookupFieldsTakeTheirValueFromAnotherDataset) {
  auto names = std::make_unique<VectorDataSetFixture>(IdAndName());
  names->AddRow({Variant::FromInteger(10), Variant::FromString("on")});
  names->AddRow({Variant::FromInteger(20), Variant::FromString("yirmi")});
  names->Open();
  TComponent form;
  auto* set = new VectorDataSetFixture(std::vector<FixtureColumn>{{"ID", ftInteger}, {"CODE", ftInteger}}, &form);
  set->AddRow({Variant::FromInteger(1), Variant::FromInteger(20)});
  set->AddRow({Variant::FromInteger(2), Variant::FromInteger(30)});
  for (const char* n : {"ID", "CODE"}) {
    auto* f = new TIntegerField(&form);
    f->SetFieldName(n);
    f->SetDataSet(set);
  }
  auto* word = new TStringField(&form);
  word->SetFieldName("WORD");
  word->SetFieldKind(fkLookup);
  word->SetLookupDataSet(names.get());
  // CODE in this set is matched against ID in `names`, and NAME is shown: code 20 finds "yirmi",
  // and code 30 finds no row, so the field reads as null.
  word->SetKeyFields("CODE");
  word->SetLookupKeyFields("ID");
  word->SetLookupResultField("NAME");
  word->SetDataSet(set);
  set->Open();
  EXPECT_EQ(word->AsString(), "yirmi");
  set->Next();
  EXPECT_TRUE(word->IsNull());
  set->Close();
  names.reset();  // the lookup field forgets a dataset that is gone
  EXPECT_EQ(word->LookupDataSet(), nullptr);
}

TEST(Field, MemoStreamsFollowTheEditState) {
  auto set = AllKinds();
  set->Open();
  auto* memo = static_cast<TBlobField*>(set->FieldByName("MEMO"));
  EXPECT_THROW(memo->SetAsString("x"), EDatabaseError);  // browsing: no write stream
  set->Edit();
  korvel::TKRVMemoryStream source;
  const std::string big(100000, 'r');
  source.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
  // Loading marks both the field and the dataset as modified, and Cancel then drops all 100000
  // bytes, so the memo is null again.
  memo->LoadFromStream(source);
  EXPECT_TRUE(memo->Modified());
  EXPECT_TRUE(set->Modified());
  EXPECT_EQ(memo->BlobSize(), 100000);
  set->Cancel();
  EXPECT_TRUE(memo->IsNull());
  set->Edit();
  memo->SetAsString("{\\rtf1 soru}");
  set->Post();
  korvel::TKRVMemoryStream saved;
  memo->SaveToStream(saved);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.Memory()), static_cast<size_t>(saved.Size())),
            "{\\rtf1 soru}");
  EXPECT_EQ(memo->Text(), "{\\rtf1 soru}");
  set->Edit();
  // Clear followed by Post leaves the memo null, as storing empty text does in MemoEmptyIsNull.
  memo->Clear();
  set->Post();
  EXPECT_TRUE(memo->IsNull());
}

TEST(Field, CreatedForEveryTypeOfTheEngine) {
  const TFieldType types[] = {ftString, ftFixedChar, ftWideString, ftSmallint, ftInteger, ftLargeint, ftWord,
                              ftAutoInc, ftFloat, ftBCD, ftBoolean, ftCurrency, ftDate, ftTime, ftDateTime,
                              ftTimeStamp, ftBytes, ftVarBytes, ftBlob, ftGraphic, ftMemo, ftFmtMemo, ftGuid,
                              ftParadoxOle, ftTypedBinary, ftDBaseOle};
  TComponent owner;
  for (TFieldType type : types) {
    // Each field is owned by `owner`; the test checks that it reports the type it was created for.
    TField* field = CreateFieldOfType(&owner, type, "F");
    EXPECT_EQ(field->DataType(), type) << FieldTypeName(type);
  }
  try {
    // ftCursor is outside the served types, so creation raises the unknown-type message with the
    // given name.
    CreateFieldOfType(&owner, ftCursor, "C");
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'C' is of an unknown type");
  }
}

}  // namespace
}  // namespace platform
