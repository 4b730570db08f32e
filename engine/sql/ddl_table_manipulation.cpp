/*
 * Parses the pieces the table statements share: the target name, and the parenthesized element
 * list of columns and indexes. Columns go into FFieldDefs and indexes into FIndexes, in written
 * order. ParseElementList hands each element to ParseIndexElement or ParseColumnDefinition, which
 * use ParseSize, ParseAutoincOptions and ParseColumnOption. Values after DEFAULT, MINVALUE and
 * MAXVALUE are evaluated at parse time by ParseEvaluatedValue. A column-level PRIMARY or UNIQUE
 * also appends an entry to FIndexes.
 */
#include "engine/sql/ddl_table_manipulation.h"

#include <charconv>

#include "engine/common/exception.h"
#include "engine/sql/default_value.h"
#include "engine/stream/compression.h"

namespace korvel {

namespace {

std::string AsciiUpper(std::string_view text) {
  // ASCII-only: bytes outside a-z are kept, so "now" gives "NOW" and other bytes pass through
  // unchanged.
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// A quoted DEFAULT text as it is kept: in double quotes, a double quote inside doubled.
std::string QuotedDefault(std::string_view text) {
  // Example: a"b becomes "a""b", the form UnquoteDefault in default_value.cpp reads back to a"b.
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  quoted += '"';
  return quoted;
}

TKRVVariant TextValue(std::string_view text) {
  TKRVVariant value(stString);
  value.SetAsString(text);
  return value;
}

// The declared type that an integer type name gives AUTOINC, or dtNone.
TKRVDeclaredType AutoincWidth(TKRVDeclaredType integerType) {
  switch (integerType) {
    case dtShortInt: return dtAutoIncShortInt;
    case dtSmallInt: return dtAutoIncSmallInt;
    case dtInteger: return dtAutoInc;
    case dtLargeInt: return dtAutoIncLargeInt;
    case dtByte: return dtAutoIncByte;
    case dtWord: return dtAutoIncWord;
    case dtCardinal: return dtAutoIncCardinal;
    default: return dtNone;
  }
}

}  // namespace

void TKRVDDLTableManipulation::ParseTarget() {
  std::string alias;
  // All name errors share 30230; the alias that ParseTableName reads is discarded.
  ParseTableName(TKRVTableNameCodes{30230, 30230, 30230, 30178, false}, FDatabaseName, FTableName, FInMemory,
                 FPassword, alias);
}

void TKRVDDLTableManipulation::ParseElementList(bool indexesAllowed) {
  if (!IsKind(tktLeftParenthesis)) RaiseExpected(30226, "(");
  NextToken();
  do {
    // Only these three words start an index element; every other token is read as a column
    // definition.
    if (IsWord(rwPRIMARY) || IsWord(rwUNIQUE) || IsWord(rwINDEX)) {
      if (!indexesAllowed) throw KRVError(30350);
      ParseIndexElement();
    } else {
      ParseColumnDefinition();
    }
  } while (ListContinues(30229));
}

void TKRVDDLTableManipulation::ParseIndexElement() {
  TSQLIndexDef& index = FIndexes.emplace_back();
  if (IsWord(rwPRIMARY)) {
    index.Primary = true;
    NextToken();
    // KEY and the name are both optional, so PRIMARY ( a ) leaves Name empty.
    if (IsWord(rwKEY)) NextToken();
    if (IsNameToken(FToken, ntQuoted)) {
      index.Name = FToken.Text;
      NextToken();
    }
  } else {
    if (IsWord(rwUNIQUE)) {
      index.Unique = true;
      NextToken();
      // After UNIQUE, FToken must be INDEX; the plain INDEX branch also arrives still on INDEX,
      // and the NextToken below skips it in both cases.
      if (!IsWord(rwINDEX)) RaiseFound(30267);
    }
    NextToken();
    if (!IsNameToken(FToken, ntQuoted)) RaiseFound(30269);
    index.Name = FToken.Text;
    NextToken();
  }
  ParseIndexColumns(index.Fields);
}

void TKRVDDLTableManipulation::ParseIndexColumns(std::vector<TKRVIndexField>& fields) {
  if (!IsKind(tktLeftParenthesis)) RaiseFound(30273);
  NextToken();
  do {
    if (!IsNameToken(FToken, ntQuoted)) RaiseFound(30274);
    TKRVIndexField& field = fields.emplace_back();
    field.FieldName = FToken.Text;
    NextToken();
    // Modifiers repeat until another token appears; the last of each pair wins, so a DESC ASC is
    // ascending.
    while (true) {
      if (IsWord(rwASC) || IsWord(rwDESC)) {
        field.Descending = IsWord(rwDESC);
      } else if (IsWord(rwCASE) || IsWord(rwNOCASE)) {
        field.CaseInsensitive = IsWord(rwNOCASE);
      } else {
        break;
      }
      NextToken();
    }
  } while (ListContinues(30229));
}

void TKRVDDLTableManipulation::ParseColumnDefinition() {
  TSQLFieldDef& field = FFieldDefs.emplace_back();
  if (!IsNameToken(FToken, ntQuoted)) RaiseFound(30227);
  field.Name = FToken.Text;
  NextToken();
  if (IsWord(rwIF)) {
    NextToken();
    if (!IsWord(rwNOT)) RaiseExpected(30488, "NOT");
    NextToken();
    if (!IsWord(rwEXISTS)) RaiseExpected(30489, "EXISTS");
    NextToken();
    field.IfNotExists = true;
  }
  // The type must be a reserved word, or a plain word token whose text is not an operator.
  if (!IsKind(tktReservedWord) && !(IsKind(tktString) && !IsOperatorText(FToken.Text))) RaiseFound(30228);
  const TSQLFieldType* type = FindSQLFieldType(FToken.Text);
  if (!type) throw KRVError(30232, FToken.Text, FToken.LineNum, FToken.ColumnNum);
  field.DataType = type->DeclaredType;
  NextToken();
  // Sized types must be followed by (n); auto-increment types take an option list only when "("
  // follows.
  if (HasDeclaredSize(field.DataType)) {
    ParseSize(field);
  } else if (IsAutoincType(field.DataType) && IsKind(tktLeftParenthesis)) {
    // Only plain AUTOINC may name an integer type inside its option list to choose the width.
    ParseAutoincOptions(field, field.DataType == dtAutoInc);
  }
  while (!IsKind(tktComma) && !IsKind(tktRightParenthesis)) ParseColumnOption(field);
}

void TKRVDDLTableManipulation::ParseSize(TSQLFieldDef& field) {
  if (!IsKind(tktLeftParenthesis)) RaiseFound(30233);
  NextToken();
  // The cap of INT32_MAX makes the cast lossless; 0 is accepted.
  field.Size = static_cast<int32_t>(ParseDecimal(INT32_MAX));
  if (!IsKind(tktRightParenthesis)) RaiseFound(30236);
  NextToken();
}

void TKRVDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& field, bool plainAutoinc) {
  while (true) {
    // Each round advances first: past "(" at the start, past "," or past the last token of the
    // previous option (a number or a word).
    if (!NextToken()) RaiseAt(30290);
    if (IsKind(tktRightParenthesis)) break;
    // Commas are optional: (INCREMENT 2 MINVALUE 1) reads the same as (INCREMENT 2, MINVALUE 1).
    if (IsKind(tktComma)) continue;
    if (IsWord(rwINCREMENT)) {
      field.Increment = ParseAutoincNumber(30291);
    } else if (IsWord(rwINITIALVALUE) || IsWord(rwSTARTVALUE)) {
      field.InitialValue = ParseAutoincNumber(30291);
    } else if (IsWord(rwMINVALUE)) {
      field.MinValue = ParseAutoincNumber(30292);
    } else if (IsWord(rwNOMINVALUE)) {
      field.MinValue = 0;
    } else if (IsWord(rwMAXVALUE)) {
      field.MaxValue = ParseAutoincNumber(30292);
    } else if (IsWord(rwNOMAXVALUE)) {
      field.MaxValue = INT64_MAX;
    } else if (IsWord(rwCYCLED) || IsWord(rwNOCYCLED)) {
      field.Cycled = IsWord(rwCYCLED);
    } else if (!plainAutoinc) {
      RaiseFound(30294);
    } else {
      // Example: AUTOINC(SMALLINT) gives dtAutoIncSmallInt through AutoincWidth, while an
      // auto-increment type name is taken as it stands.
      const TSQLFieldType* type = FindSQLFieldType(FToken.Text);
      const TKRVDeclaredType width = type ? AutoincWidth(type->DeclaredType) : dtNone;
      if (width != dtNone) {
        field.DataType = width;
      } else if (type && IsAutoincType(type->DeclaredType)) {
        field.DataType = type->DeclaredType;
      } else {
        throw KRVError(30295, FToken.Text, FToken.LineNum, FToken.ColumnNum);
      }
    }
  }
  // Steps past the closing ")".
  NextToken();
}

int64_t TKRVDDLTableManipulation::ParseAutoincNumber(int code) {
  if (!NextToken()) RaiseAt(30290);
  int64_t value = 0;
  const std::string& text = FToken.Text;
  if (!IsKind(tktInt)) RaiseFound(code);
  // The whole token must convert; trailing characters or a value outside int64_t raise `code`.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) RaiseFound(code);
  return value;
}

int64_t TKRVDDLTableManipulation::ParseDecimal(int64_t max) {
  // -1 marks a failure, so a non-integer token and a failed conversion both fail the range check;
  // for example, 300 with max 255 raises 30235.
  int64_t value = -1;
  const std::string& text = FToken.Text;
  if (IsKind(tktInt)) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) value = -1;
  }
  if (value < 0 || value > max) RaiseFound(30235);
  NextToken();
  return value;
}

void TKRVDDLTableManipulation::ParseColumnOption(TSQLFieldDef& field) {
  if (IsWord(rwNOT)) {
    NextToken();
    if (!IsWord(rwNULL)) RaiseFound(2011);
    field.Required = true;
    NextToken();
  } else if (IsWord(rwNULL)) {
    field.Required = false;
    NextToken();
  } else if (IsWord(rwBLOBBLOCKSIZE)) {
    NextToken();
    field.BlobBlockSize = static_cast<int32_t>(ParseDecimal(INT32_MAX));
  } else if (IsWord(rwBLOBCOMPRESSIONMODE)) {
    NextToken();
    field.BlobCompressionMode = static_cast<uint8_t>(ParseDecimal(UINT8_MAX));
  } else if (IsWord(rwBLOBCOMPRESSIONALGORITHM)) {
    NextToken();
    // A token that is not a name gives an empty string, which never matches, so it raises 40613;
    // zlib matches as ZLIB.
    const std::string name = IsNameToken(FToken, ntQuoted) ? AsciiUpper(FToken.Text) : std::string();
    std::optional<uint8_t> algorithm;
    for (const auto a : {TKRVCompressionAlgorithm::None, TKRVCompressionAlgorithm::Zlib,
                         TKRVCompressionAlgorithm::Bzip, TKRVCompressionAlgorithm::Ppm})
      if (!name.empty() && CompressionAlgorithmName(a) == name) algorithm = static_cast<uint8_t>(a);
    if (!algorithm) throw KRVError(40613, FToken.Text, FToken.LineNum, FToken.ColumnNum);
    field.BlobCompressionAlgorithm = algorithm;
    NextToken();
  } else if (IsWord(rwDEFAULT)) {
    // Presence is tested, not value, so DEFAULT NULL followed by DEFAULT 1 still raises 30299,
    // because NULL is stored as an engaged empty variant.
    if (field.DefaultValue) throw KRVError(30299, field.Name);
    NextToken();
    ParseDefault(field);
  } else if (IsWord(rwMINVALUE)) {
    NextToken();
    field.MinLimit = ParseEvaluatedValue();
  } else if (IsWord(rwNOMINVALUE)) {
    // An engaged null limit, distinct from an option not written, which stays empty.
    field.MinLimit = TKRVVariant();
    NextToken();
  } else if (IsWord(rwMAXVALUE)) {
    NextToken();
    field.MaxLimit = ParseEvaluatedValue();
  } else if (IsWord(rwNOMAXVALUE)) {
    field.MaxLimit = TKRVVariant();
    NextToken();
  } else if (IsWord(rwPRIMARY) || IsWord(rwUNIQUE)) {
    TSQLIndexDef& index = FIndexes.emplace_back();
    index.Primary = IsWord(rwPRIMARY);
    index.Unique = !index.Primary;
    // The column alone forms an ascending, case-sensitive index with an empty name.
    index.Fields.push_back(TKRVIndexField{field.Name, false, false});
    NextToken();
    // Only PRIMARY may be followed by KEY.
    if (index.Primary && IsWord(rwKEY)) NextToken();
  } else {
    RaiseFound(30229);
  }
}

void TKRVDDLTableManipulation::ParseDefault(TSQLFieldDef& field) {
  const bool word = IsKind(tktQuotedString) || IsKind(tktString) || IsKind(tktReservedWord);
  // Peeks at the following token without consuming it, so NOW() is evaluated as an expression
  // while a bare NOW or 'now' stores the text.
  const TToken* next = FLexer->TokenAt(FLexer->GetCurrentTokenNo() + 1);
  const bool call = next && next->TokenType == tktLeftParenthesis;
  if (word && !call && AsciiUpper(FToken.Text) == "NOW") {
    field.DefaultValue = TextValue("NOW");
    NextToken();
  } else if (IsKind(tktQuotedString)) {
    // Stored in double quotes so that TKRVDefaultExpressionCompiler::Compile recognises it as a
    // quoted text default.
    field.DefaultValue = TextValue(QuotedDefault(FToken.Text));
    NextToken();
  } else if (IsWord(rwNULL)) {
    field.DefaultValue = TKRVVariant();
    NextToken();
  } else {
    field.DefaultValue = StoredDefaultValue(ParseEvaluatedValue());
  }
}

TKRVVariant TKRVDDLTableManipulation::ParseEvaluatedValue() {
  // Copied before parsing moves FToken, so the error points at the value's first token.
  const TToken start = FToken;
  TKRVExpression expression;
  if (!expression.TryParseValue(FQuery, *FLexer)) RaiseFound(30297);
  ReadToken();
  try {
    // With an empty row source a column reference cannot be evaluated; its exception is rethrown
    // as 30297 at the start token.
    expression.SetRowSource({});
    return expression.GetValue(true);
  } catch (const EKRVException&) {
    throw KRVError(30297, start.Text, start.LineNum, start.ColumnNum);
  }
}

}  // namespace korvel
