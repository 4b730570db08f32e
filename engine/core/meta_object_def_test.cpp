#include "engine/core/meta_object_def.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "engine/core/constraint_def.h"
#include "engine/core/field_def.h"
#include "engine/core/index_def.h"
#include "engine/core/test_util.h"

namespace korvel {
namespace {

using namespace testing;

// Two definitions of each kind, named A and B, in a list of that kind.
std::unique_ptr<TKRVMetaObjectDefs> FieldList() {
  auto defs = std::make_unique<TKRVFieldDefs>();
  for (const char* name : {"A", "B"}) {
    TKRVFieldDef& f = defs->AddCreated();
    f.SetName(name);
    f.SetDataType(dtFormattedMemo, 0);
  }
  return defs;
}

std::unique_ptr<TKRVMetaObjectDefs> IndexList() {
  auto defs = std::make_unique<TKRVIndexDefs>();
  for (const char* name : {"A", "B"}) {
    TKRVIndexDef& ix = defs->AddCreated();
    ix.SetName(name);
    ix.SetColumnCount(2);
  }
  return defs;
}

std::unique_ptr<TKRVMetaObjectDefs> ConstraintList() {
  auto defs = std::make_unique<TKRVConstraintDefs>();
  for (const char* name : {"A", "B"}) {
    auto unique = std::make_unique<TKRVConstraintDefUnique>();
    unique->SetName(name);
    unique->KeyFields.push_back({"F", 1});
    defs->Add(std::move(unique));
  }
  return defs;
}

// A list read from a stream takes its items only when every one of them was read and
// checked: a damaged second item leaves the list as it was.
TEST(MetaObjectDefs, AFailedLoadLeavesTheListAsItWas) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TKRVMetaObjectDefs>()> make;
    // Damages the saved form of the list (A, B) so that reading B fails.
    std::function<void(std::vector<uint8_t>&)> damage;
    int error;
  } cases[] = {
      {"fields: B's stream is cut short", FieldList, [](auto& bytes) { bytes.resize(bytes.size() - 3); }, 40000},
      {"fields: B's BLOB block size of 2 GiB", FieldList,
       [](auto& bytes) {
         // B is the second half; its block size follows header (6), types (2), size (4) and the two BLOB options.
         const size_t at = bytes.size() / 2 + 2 + 6 + 2 + 4 + 2;
         for (size_t i = 0; i < 4; ++i) bytes[at + i] = i == 3 ? 0x7F : 0xFF;
       },
       40018},
      {"indexes: B's stream is cut short", IndexList, [](auto& bytes) { bytes.resize(bytes.size() - 1); }, 40000},
      {"constraints: B's type is unknown", ConstraintList, [](auto& bytes) { bytes[bytes.size() / 2 + 2] = 9; },
       30316},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Saved(*c.make());
    c.damage(bytes);
    std::unique_ptr<TKRVMetaObjectDefs> list = c.make();
    list->Delete(1);
    list->GetItem(0).SetName("OLD");
    TKRVMemoryStream s;
    Load(s, bytes);
    EXPECT_EQ(ErrorCode([&] { list->LoadFromStream(s); }), c.error) << c.name;
    ASSERT_EQ(list->Count(), 1) << c.name;
    EXPECT_EQ(list->GetItem(0).Name(), "OLD") << c.name;
    // The undamaged form reads back whole.
    Load(s, Saved(*c.make()));
    list->LoadFromStream(s);
    ASSERT_EQ(list->Count(), 2) << c.name;
    EXPECT_EQ(list->GetItem(1).Name(), "B") << c.name;
  }
}

TEST(MetaObjectDefs, AFailedLoadLeavesTheRecordLayoutAsItWas) {
  TKRVFieldDefs defs;
  defs.AddCreated().SetDataType(dtInteger, 0);
  defs.ComputeOffsets();
  std::vector<uint8_t> bytes = Saved(*FieldList());
  bytes.pop_back();
  TKRVMemoryStream s;
  Load(s, bytes);
  EXPECT_EQ(ErrorCode([&] { defs.LoadFromStream(s); }), 40000);
  EXPECT_EQ(defs.MemoryRecordSize(), 1 + 4);
  EXPECT_EQ(defs.GetItem(0).MemoryOffset(), 1);
}

TEST(MetaObjectDefs, BlobBlockSizesAreBoundedWhenRead) {
  for (const int32_t size : {-1, 0, 102400, kMaxBlobBlockSize, kMaxBlobBlockSize + 1, INT32_MAX}) {
    TKRVFieldDef f;
    f.SetName("SORU");
    f.SetDataType(dtFormattedMemo, 0);
    f.SetBlobBlockSize(size);
    TKRVMemoryStream s;
    Load(s, Saved(f));
    TKRVFieldDef back;
    const bool allowed = size >= 0 && size <= kMaxBlobBlockSize;
    EXPECT_EQ(ErrorCode([&] { back.LoadFromStream(s); }), allowed ? 0 : 40018) << size;
    if (allowed) {
      EXPECT_EQ(back.BlobBlockSize(), size);
    }
  }
}

TEST(MetaObjectDefs, ACountBeyondThirtyTwoBitsIsNeverWritten) {
  TKRVMemoryStream s;
  EXPECT_EQ(ErrorCode([&] { s.WriteItemCount(static_cast<size_t>(std::numeric_limits<int32_t>::max()) + 1); }),
            40014);
  EXPECT_EQ(s.Size(), 0);
  s.WriteItemCount(static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  s.SetPosition(0);
  EXPECT_EQ(s.ReadInt32(), std::numeric_limits<int32_t>::max());
}

}  // namespace
}  // namespace korvel
