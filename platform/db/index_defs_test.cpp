/*
 * Checks field-list and name lookup on index definitions, and naming rules on field definitions. A
 * table of cases goes through GetIndexForFields, and the text of each raised EDatabaseError is
 * compared with the expected message.
 */
#include "platform/db/index_defs.h"

#include <gtest/gtest.h>

#include "platform/db/db_errors.h"
#include "platform/db/field_defs.h"

namespace platform {
namespace {

TEST(IndexDefs, AnIndexServesTheFieldsItBeginsWith) {
  TIndexDefs defs;
  defs.Add("ByName", "SINIF;DERS;KONU");
  defs.Add("ByNameNoCase", "SINIF", ixCaseInsensitive);
  defs.Add("Primary", "Sira", ixPrimary | ixUnique);
  defs.Add("Expr", "UPPER(KONU)", ixExpression);
  defs.Add("Exact", "SINIF;DERS");
  // Expected results: blanks around names are trimmed, the case-insensitive flag picks between
  // ByName and ByNameNoCase, and "DERS" matches nothing because no index begins with it. The
  // expression index never serves, and asking for more fields than any index has yields null.
  const struct {
    const char* fields;
    bool caseInsensitive;
    const char* index;  // null: none
  } cases[] = {
      {"sira", false, "Primary"},         {"SINIF;DERS", false, "Exact"},   {" SINIF ; DERS ", false, "Exact"},
      {"SINIF", false, "ByName"},         {"SINIF", true, "ByNameNoCase"}, {"SINIF;DERS;KONU", false, "ByName"},
      {"DERS", false, nullptr},           {"UPPER(KONU)", false, nullptr}, {"", false, nullptr},
      {"SINIF;DERS;KONU;X", false, nullptr},
  };
  for (const auto& c : cases) {
    const TIndexDef* def = defs.GetIndexForFields(c.fields, c.caseInsensitive);
    if (c.index) {
      ASSERT_NE(def, nullptr) << c.fields;
      EXPECT_EQ(def->Name(), c.index) << c.fields;
    } else {
      EXPECT_EQ(def, nullptr) << c.fields;
    }
  }
  // The try/catch form lets the message be compared; ADD_FAILURE records the case where nothing is
  // thrown.
  try {
    defs.FindIndexForFields("DERS");
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "No index for fields 'DERS'");
  }
  // Find ignores case; Primary was added third, so it sits at index 2.
  EXPECT_EQ(&defs.Find("primary"), &defs[2]);
  EXPECT_THROW(defs.Find("none"), EDatabaseError);
}

TEST(FieldDefs, NamesAreUniqueAndNumbered) {
  TFieldDefs defs;
  defs.Add("Sira", ftAutoInc, 0, true);
  defs.Add("SINIF", ftString, 40);
  // FieldNo is the 1-based position in the list.
  EXPECT_EQ(defs[1].FieldNo(), 2);
  // "sınıf" with a dotless i finds "SINIF" through the code-page identifier fold.
  EXPECT_EQ(&defs.Find("sınıf"), &defs[1]);
  try {
    defs.Add("SIRA", ftInteger);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Duplicate field name 'SIRA'");
  }
  EXPECT_THROW(defs.Add("", ftInteger), EDatabaseError);
  EXPECT_THROW(defs.Find("KONU"), EDatabaseError);
  // The rejected Adds left no entry behind.
  EXPECT_EQ(defs.Count(), 2);
}

}  // namespace
}  // namespace platform
