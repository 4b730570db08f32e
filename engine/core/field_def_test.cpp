#include "engine/core/field_def.h"

#include <gtest/gtest.h>

#include "engine/core/test_util.h"

namespace korvel {
namespace {

using namespace testing;

TEST(FieldDef, TypesAndSizes) {
  TKRVFieldDef f;
  EXPECT_EQ(f.ObjectID(), -1);
  EXPECT_EQ(f.Tag(), -1);
  EXPECT_EQ(f.BlobBlockSize(), 102400);
  EXPECT_EQ(f.AutoincMaxValue(), INT64_MAX);
  f.SetDataType(dtWideString, 40);
  EXPECT_EQ(f.StorageType(), stWideString);
  EXPECT_EQ(f.MemorySize(), 82);
  EXPECT_EQ(f.StorageSize(), 82);
  f.SetDataType(dtFormattedMemo, 0);
  EXPECT_EQ(f.MemorySize(), 10);
  EXPECT_EQ(f.StorageSize(), 6);
  try {
    f.SetDataType(static_cast<TKRVDeclaredType>(40), 0);
    FAIL();
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.Message(), "Unsupported data type 'Unknown' - Native error: 30007");
  }
  EXPECT_EQ(f.DeclaredType(), dtFormattedMemo);  // unchanged
}

TEST(FieldDef, StreamFormOfAMemoField) {
  TKRVFieldDef f;
  f.SetName("SORU");
  f.SetObjectID(5);
  f.SetDataType(dtFormattedMemo, 0);
  f.SetBlobCompressionAlgorithm(1);
  f.SetBlobCompressionMode(6);
  const auto expected =
      Cat({{4}, Bytes("SORU"), LE(5, 4), {19, 34}, LE(0, 4), {1, 6}, LE(102400, 4), LE(1, 8), LE(0, 8), LE(0, 8),
           LE(INT64_MAX, 8), {0}, {0, 255}});
  EXPECT_EQ(Saved(f), expected);

  // Without BLOB storage the three options are absent; a default value follows in full.
  TKRVFieldDef s;
  s.SetName("SINIF");
  s.SetObjectID(2);
  s.SetDataType(dtString, 40);
  TKRVVariant def;
  def.SetAsString("9");
  s.SetDefaultValue(def);
  EXPECT_EQ(Saved(s), Cat({{5}, Bytes("SINIF"), LE(2, 4), {3, 2}, LE(40, 4), LE(1, 8), LE(0, 8), LE(0, 8),
                           LE(INT64_MAX, 8), {0}, {3, 0}, LE(2, 4), {'9', 0}}));
}

TEST(FieldDef, ListRoundTripAndOffsets) {
  TKRVFieldDefs defs;
  const std::pair<const char*, TKRVDeclaredType> fields[] = {
      {"Sira", dtAutoInc}, {"SINIF", dtString}, {"SORU", dtFormattedMemo}, {"W", dtWideChar}, {"X", dtExtended}};
  int id = 1;
  for (const auto& [name, type] : fields) {
    TKRVFieldDef& f = defs.AddCreated();
    f.SetName(name);
    f.SetObjectID(id++);
    f.SetDataType(type, type == dtString ? 40 : type == dtWideChar ? 3 : 0);
    f.SetAutoincCycled(type == dtAutoInc);
  }
  defs.ComputeOffsets();
  TKRVMemoryStream s;
  defs.SaveToStream(s);
  s.SetPosition(0);
  TKRVFieldDefs back;
  back.LoadFromStream(s);
  ASSERT_EQ(back.Count(), defs.Count());
  for (int i = 0; i < defs.Count(); ++i) {
    const TKRVFieldDef& a = defs.GetItem(i);
    const TKRVFieldDef& b = back.GetItem(i);
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.ObjectID(), b.ObjectID());
    EXPECT_EQ(a.DeclaredType(), b.DeclaredType());
    EXPECT_EQ(a.MemorySize(), b.MemorySize());
    EXPECT_EQ(a.StorageSize(), b.StorageSize());
    EXPECT_EQ(a.MemoryOffset(), b.MemoryOffset());
    EXPECT_EQ(a.StorageOffset(), b.StorageOffset());
    EXPECT_EQ(a.AutoincCycled(), b.AutoincCycled());
  }
  EXPECT_EQ(Saved(back), Saved(defs));
  EXPECT_EQ(back.MemoryRecordSize(), defs.MemoryRecordSize());
}

TEST(FieldDef, ListLookUpAndAssign) {
  TKRVFieldDefs defs;
  defs.AddCreated().SetName("Sira");
  defs.AddCreated().SetName("S\xDDRA");  // SİRA is another name
  EXPECT_EQ(defs.IndexOfName("SIRA"), 0);
  EXPECT_EQ(defs.IndexOfName("sira"), 0);
  EXPECT_EQ(defs.IndexOfName("s\xFDra"), 0);  // sıra
  EXPECT_EQ(defs.IndexOfName("S\xDDRA"), 1);
  EXPECT_EQ(defs.FindByName("nope"), nullptr);
  defs.GetItem(1).SetObjectID(9);
  EXPECT_EQ(defs.IndexOfObjectID(9), 1);

  TKRVFieldDefs copy;
  copy.Assign(defs);
  EXPECT_EQ(copy.Count(), 2);
  TKRVFieldDefs dup;
  dup.AddCreated().SetName("Sira");
  dup.AddCreated().SetName("SIRA");
  try {
    copy.Assign(dup);
    FAIL();
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.Message(), "Duplicate field name SIRA - Native error: 10424");
  }
  // The refused copy left the target's items alone.
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.GetItem(0).Name(), "Sira");
  EXPECT_EQ(copy.GetItem(1).Name(), "S\xDDRA");
  copy.Clear();
  copy.AddCreated().SetName("a");
  copy.AddCreated().SetName("b");
  copy.AddCreated().SetName("c");
  copy.Move(0, 2);
  EXPECT_EQ(copy.GetItem(2).Name(), "a");
  copy.Delete(0);
  EXPECT_EQ(copy.GetItem(0).Name(), "c");
  EXPECT_EQ(ErrorCode([&] { copy.GetItem(5); }), 40011);
  EXPECT_EQ(ErrorCode([&] { copy.Add(std::make_unique<TKRVMetaObjectDef>()); }), 40012);
  TKRVMetaObjectDefs plain;
  try {
    plain.AddCreated();
    FAIL();
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.Message(),
              "The method 'InternalAddCreated' not overrided in class 'TKRVMetaObjectDefs' - Native error: 30339");
  }
}

TEST(FieldDef, DamagedStreams) {
  TKRVMemoryStream s;
  Load(s, LE(100000, 4));
  TKRVFieldDefs defs;
  EXPECT_EQ(ErrorCode([&] { defs.LoadFromStream(s); }), 40014);
  Load(s, LE(-1, 4));
  EXPECT_EQ(ErrorCode([&] { defs.LoadFromStream(s); }), 40014);
  // A field with a storage type that does not exist.
  Load(s, Cat({LE(1, 4), {1, 'F'}, LE(1, 4), {99, 2}, LE(4, 4), std::vector<uint8_t>(33, 0), {0, 255}}));
  EXPECT_EQ(ErrorCode([&] { defs.LoadFromStream(s); }), 30050);
  // A negative size.
  Load(s, Cat({LE(1, 4), {1, 'F'}, LE(1, 4), {3, 2}, LE(-5, 4), std::vector<uint8_t>(33, 0), {0, 255}}));
  EXPECT_EQ(ErrorCode([&] { defs.LoadFromStream(s); }), 40013);
  // An autoincrement field stored as a double: the declared type names another storage type.
  Load(s, Cat({LE(1, 4), {1, 'F'}, LE(1, 4), {stDouble, dtAutoInc}, LE(0, 4), std::vector<uint8_t>(33, 0), {0, 255}}));
  EXPECT_EQ(ErrorCode([&] { defs.LoadFromStream(s); }), 40010);
  // Cut short.
  Load(s, Cat({LE(1, 4), {1, 'F'}, LE(1, 4), {3, 2}, LE(4, 4), std::vector<uint8_t>(36, 0)}));
  EXPECT_EQ(ErrorCode([&] { defs.LoadFromStream(s); }), 40000);
  // A name that a length byte cannot carry is refused when saving.
  TKRVFieldDef f;
  f.SetName(std::string(256, 'n'));
  EXPECT_EQ(ErrorCode([&] { Saved(f); }), 40015);
}

// A compiler that treats texts starting with "=" as expressions yielding their rest.
class EqualsCompiler : public IDefaultExpressionCompiler {
 public:
  std::unique_ptr<IDefaultExpression> Compile(const TKRVVariant& value) override {
    const std::string text = value.AsString();
    if (text.empty() || text[0] != '=') return nullptr;
    struct Expr : IDefaultExpression {
      std::string result;
      void Evaluate(TKRVVariant& out) override { out.SetAsString(result); }
    };
    auto e = std::make_unique<Expr>();
    e->result = text.substr(1);
    return e;
  }
};

TEST(FieldDef, DefaultExpressionsComeFromTheRegisteredCompiler) {
  TKRVFieldDef f;
  f.SetDataType(dtString, 10);
  TKRVVariant def;
  def.SetAsString("=x");
  f.SetDefaultValue(def);
  EXPECT_EQ(f.DefaultExpression(), nullptr);  // no compiler: a literal
  EqualsCompiler compiler;
  SetDefaultExpressionCompiler(&compiler);
  f.SetDefaultValue(def);
  ASSERT_NE(f.DefaultExpression(), nullptr);
  TKRVVariant out;
  f.DefaultExpression()->Evaluate(out);
  EXPECT_EQ(out.AsString(), "x");
  TKRVFieldDef copy;
  copy.Assign(f);  // assigning recompiles
  EXPECT_NE(copy.DefaultExpression(), nullptr);
  def.SetAsString("plain");
  f.SetDefaultValue(def);
  EXPECT_EQ(f.DefaultExpression(), nullptr);
  SetDefaultExpressionCompiler(nullptr);
}

}  // namespace
}  // namespace korvel
