#include "platform/ui/question_table.h"

#include <string>

#include "engine/access/database.h"
#include "engine/access/local_cursor.h"
#include "engine/common/exception.h"
#include "platform/db/blob_fields.h"
#include "platform/db/numeric_fields.h"
#include "platform/db/string_fields.h"

namespace platform {

korvel::TKRVFieldDefs QuestionFieldDefs() {
  struct TColumn {
    TQuestionColumn Column;
    korvel::TKRVDeclaredType Type;
    int Size;
  };
  static constexpr TColumn kColumns[] = {
      {qcSira, korvel::dtAutoInc, 0},         {qcSinif, korvel::dtString, kSinifSize},
      {qcDers, korvel::dtString, kDersSize},  {qcKonu, korvel::dtString, kKonuSize},
      {qcSoru, korvel::dtFormattedMemo, 0},   {qcA, korvel::dtFormattedMemo, 0},
      {qcB, korvel::dtFormattedMemo, 0},      {qcC, korvel::dtFormattedMemo, 0},
      {qcD, korvel::dtFormattedMemo, 0}};
  korvel::TKRVFieldDefs defs;
  for (const TColumn& column : kColumns) {
    korvel::TKRVFieldDef& def = defs.AddCreated();
    def.SetName(kQuestionColumnNames[column.Column]);
    def.SetDataType(column.Type, column.Size);
  }
  defs.ComputeOffsets();
  return defs;
}

void CreateQuestionTable(korvel::TKRVDatabase& database) {
  if (!database.Connected()) database.Open();
  const std::string name(kQuestionTableName);
  // The cursor's create replaces a table of the same name; the question bank is never
  // replaced by an empty one.
  if (database.TableExists(name)) throw korvel::KRVError(40700, name);
  korvel::TKRVLocalCursor cursor(*database.LocalSession());
  korvel::TKRVLocalCursorOptions options;
  options.TableName = name;
  cursor.SetOptions(options);
  cursor.TableFieldDefs().Assign(QuestionFieldDefs());
  cursor.TableFieldDefs().ComputeOffsets();
  cursor.CreateTable();
}

TQuestionFields::TQuestionFields(TComponent& owner, TDataSet& dataSet, std::string_view prefix) {
  auto named = [&](auto* field, TQuestionColumn column) {
    field->SetName(std::string(prefix) + std::string(kQuestionColumnNames[column]));
    field->SetFieldName(std::string(kQuestionColumnNames[column]));
    return field;
  };
  auto text = [&](TQuestionColumn column, int size) {
    auto* field = named(new TStringField(&owner), column);
    field->SetSize(size);
    field->SetDataSet(&dataSet);
    return field;
  };
  auto memo = [&](TQuestionColumn column) {
    auto* field = named(new TMemoField(&owner), column);
    field->SetBlobType(ftFmtMemo);
    field->SetDataSet(&dataSet);
    return field;
  };
  Sira = named(new TAutoIncField(&owner), qcSira);
  Sira->SetDataSet(&dataSet);
  SINIF = text(qcSinif, kSinifSize);
  DERS = text(qcDers, kDersSize);
  KONU = text(qcKonu, kKonuSize);
  SORU = memo(qcSoru);
  A = memo(qcA);
  B = memo(qcB);
  C = memo(qcC);
  D = memo(qcD);
}

}  // namespace platform
