/*
 * Parses one SELECT from the lexer's tokens into its clauses and can write it back as SQL. Parse
 * reads the clauses in a fixed order, and each helper leaves FToken on the first token after what
 * it consumed, so the next keyword test sees the right token. FROM builds each reference as a
 * left-deep tree of join nodes over primaries; a primary may be a parenthesised reference or a
 * derived SELECT parsed by a nested TKRVSQLUnion on the same lexer and query. Once every clause
 * exists, ResolveAliases links WHERE and HAVING to the aliases of computed select items, and Text
 * walks the same fields in the same order.
 */
#include "engine/sql/sql_select.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "engine/common/exception.h"
#include "engine/sql/sql_union.h"
#include "platform/text/case_mapping.h"

namespace korvel {

TKRVSQLSelect::TKRVSQLSelect(TKRVLexer& lexer, TKRVStatementQuery& query) : TKRVSQLCursorCommand(lexer, query) {}

TKRVSQLSelect::~TKRVSQLSelect() = default;

void TKRVSQLSelect::Parse() {
  // A statement with no token at all raises 30155 before any keyword check.
  if (!ReadToken()) throw KRVError(30155);
  if (!IsWord(rwSELECT)) RaiseFound(30156);
  NextToken();
  // ALL is accepted and dropped; only DISTINCT is recorded.
  if (IsWord(rwALL)) {
    NextToken();
  } else if (IsWord(rwDISTINCT)) {
    FDistinct = true;
    NextToken();
  }
  if (IsWord(rwTOP)) {
    NextToken();
    // A negative count is clamped to 0, so "TOP -3" stores 0, while FTopCount stays -1 when there
    // is no TOP; Text relies on that -1 to leave TOP out.
    FTopCount = std::max<int64_t>(ParseTopNumber(30158), 0);
    if (IsKind(tktComma)) {
      NextToken();
      const int64_t start = ParseTopNumber(30159);
      // Every negative start is stored as -1, the same as no start, so Text omits it.
      FTopStart = start < 0 ? -1 : start;
    }
  }
  ParseSelectList();
  if (IsWord(rwINTO)) ParseInto();
  if (!IsWord(rwFROM)) RaiseExpected(30184, "FROM");
  NextToken();
  // The first reference reports a missing name as 30180 and later ones as 30181, which tells apart
  // a name missing after FROM from one missing after a comma.
  FFromList.push_back(ParseTableReference(30180));
  while (IsKind(tktComma)) {
    NextToken();
    FFromList.push_back(ParseTableReference(30181));
  }
  if (IsWord(rwWHERE)) {
    NextToken();
    FWhere = std::make_unique<TKRVExpression>();
    FWhere->ParseBoolean(FQuery, *FLexer);
    // The expression parser moves the lexer, and ReadToken brings FToken up to the token where it
    // stopped, so the GROUP, HAVING and ORDER tests below see it.
    ReadToken();
  }
  if (IsWord(rwGROUP)) {
    NextToken();
    if (!IsWord(rwBY)) RaiseExpected(30185, "BY");
    NextToken();
    ParseColumnRefList(FGroupBy);
  }
  if (IsWord(rwHAVING)) {
    NextToken();
    FHaving = std::make_unique<TKRVExpression>();
    FHaving->ParseBoolean(FQuery, *FLexer);
    ReadToken();
  }
  if (IsWord(rwORDER)) ParseOrderBy();
  // Runs last, because WHERE and HAVING must both be parsed before aliases can be linked into
  // them.
  ResolveAliases();
}

int64_t TKRVSQLSelect::ParseTopNumber(int code) {
  int64_t value = 0;
  // A literal must convert completely into int64_t; leftover characters or a value beyond the
  // int64_t range throws 30062 with the token's line and column.
  if (IsKind(tktInt)) {
    const std::string& text = FToken.Text;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
      throw KRVError(30062, text, FToken.LineNum, FToken.ColumnNum);
  } else if (IsKind(tktParameter) && FToken.ParamValue && !FToken.ParamValue->IsNull()) {
    try {
      value = FToken.ParamValue->AsLargeInt(FQuery->Settings());
    } catch (const EKRVException&) {
      RaiseFound(code);
    }
  } else {
    RaiseFound(code);
  }
  // The token is consumed only after a valid number, so the caller continues at the comma or at
  // the select list.
  NextToken();
  return value;
}

void TKRVSQLSelect::ParseSelectList() {
  // "SELECT FROM t" raises 30164 here, and "SELECT a, FROM t" raises 30163 below.
  if (AtEnd() || IsWord(rwFROM) || IsWord(rwINTO)) RaiseFound(30164);
  ParseSelectItem();
  while (IsKind(tktComma)) {
    NextToken();
    if (AtEnd() || IsWord(rwFROM) || IsWord(rwINTO)) RaiseFound(30163);
    ParseSelectItem();
  }
  const TKRVSelectListItem& first = FSelectList.front();
  // Only a single unqualified star sets SelectAll: "SELECT *" sets it, while "SELECT t.*" and
  // "SELECT *, a" do not.
  FSelectAll = FSelectList.size() == 1 && first.AllFields && first.TableName.empty();
}

void TKRVSQLSelect::ParseSelectItem() {
  TKRVSelectListItem item;
  if (IsOperator("*")) {
    item.AllFields = true;
    NextToken();
    FSelectList.push_back(std::move(item));
    return;
  }
  // name.* is found by looking two tokens ahead without moving; only on a match does the position
  // jump past the name, the dot and the star, at + 3.
  if (IsNameToken(FToken, ntNames)) {
    const int at = FLexer->GetCurrentTokenNo();
    const TToken* dot = FLexer->TokenAt(at + 1);
    const TToken* star = FLexer->TokenAt(at + 2);
    if (dot && dot->TokenType == tktDot && star && star->TokenType == tktString && star->Text == "*") {
      item.TableName = FToken.Text;
      item.AllFields = true;
      FLexer->SetCurrentTokenNo(at + 3, FToken);
      FSelectList.push_back(std::move(item));
      return;
    }
  }
  auto expression = std::make_unique<TKRVExpression>();
  // Anything that is neither star form must parse as a value, or 30160 is raised.
  if (!expression->TryParseValue(FQuery, *FLexer)) RaiseFound(30160);
  ReadToken();
  // After AS the alias must be a name token (30162). Without AS, a name token directly after the
  // value is taken as the alias, so "SELECT a b FROM t" aliases a as b.
  if (IsWord(rwAS)) {
    NextToken();
    if (!IsNameToken(FToken, ntQuoted)) RaiseFound(30162);
    item.Pseudonym = FToken.Text;
    NextToken();
  } else if (IsNameToken(FToken, ntQuoted)) {
    item.Pseudonym = FToken.Text;
    NextToken();
  }
  if (!expression->IsField()) {
    item.IsExpression = true;
    item.Expression = std::move(expression);
    FSelectList.push_back(std::move(item));
    return;
  }
  // A plain column keeps only its table and field names; the expression is released at the end of
  // the function unless the column repeats one already listed.
  expression->GetFieldName(item.TableName, item.FieldName);
  // Only earlier plain column items are compared, by table and field name with SameIdentifier, so
  // computed items and star items never make a column a repeat.
  const bool repeats = std::any_of(FSelectList.begin(), FSelectList.end(), [&](const TKRVSelectListItem& other) {
    return !other.IsExpression && !other.AllFields && platform::SameIdentifier(other.TableName, item.TableName) &&
           platform::SameIdentifier(other.FieldName, item.FieldName);
  });
  if (repeats) {
    item.IsExpression = true;
    item.Duplicate = true;
    item.Expression = std::move(expression);
    // An explicit alias is kept as written; a generated alias is made only when none was given.
    if (item.Pseudonym.empty()) MakeDuplicate(item);
  }
  FSelectList.push_back(std::move(item));
}

// The alias "<column>_<n>" with the smallest n that no item of the same table uses as its
// column name or alias.
void TKRVSQLSelect::MakeDuplicate(TKRVSelectListItem& item) const {
  // The item is not yet in FSelectList, so its own field name enters the set through the earlier
  // item it repeats. Example: for "SELECT a, a AS a_1, a" the third item finds a and a_1 taken and
  // gets a_2. The loop ends because the set is finite.
  std::unordered_set<std::string> taken;
  for (const TKRVSelectListItem& other : FSelectList) {
    if (!platform::SameIdentifier(other.TableName, item.TableName)) continue;
    taken.insert(platform::FoldIdentifier(other.FieldName));
    taken.insert(platform::FoldIdentifier(other.Pseudonym));
  }
  for (size_t n = 1;; ++n) {
    std::string candidate = item.FieldName + "_" + std::to_string(n);
    if (!taken.contains(platform::FoldIdentifier(candidate))) {
      item.Pseudonym = std::move(candidate);
      return;
    }
  }
}

void TKRVSQLSelect::ParseInto() {
  NextToken();
  // IMMEDIATE is recognised only directly after MEMORY.
  if (IsWord(rwMEMORY)) {
    FIntoMemory = true;
    NextToken();
    if (IsWord(rwIMMEDIATE)) {
      FIntoImmediate = true;
      NextToken();
    }
  }
  // Both a missing database part and a missing table part raise 30176.
  ParseQualifiedName(30176, 30176, FIntoDatabaseName, FIntoTableName);
}

std::unique_ptr<TKRVTableReference> TKRVSQLSelect::ParseTableReference(int nameCode) {
  Nesting nesting(*this, 0);
  std::unique_ptr<TKRVTableReference> reference = ParseTableReferencePrimary(nameCode);
  bool natural = false;
  TKRVJoinType type = jtInner;
  // Each join wraps what was built so far as its left side, so "a JOIN b JOIN c" becomes
  // join(join(a, b), c).
  while (ParseJoinType(natural, type)) {
    nesting.Deeper();
    auto join = std::make_unique<TKRVTableReference>();
    join->Kind = trkJoin;
    join->Natural = natural;
    join->JoinType = type;
    join->Left = std::move(reference);
    join->Right = ParseTableReferencePrimary(30176);
    // CROSS JOIN takes no ON or USING. For the other joins both are optional, so a plain JOIN with
    // neither leaves OnCondition null and UsingColumns empty.
    if (type != jtCross) {
      if (IsWord(rwON)) {
        NextToken();
        join->OnCondition = std::make_unique<TKRVExpression>();
        join->OnCondition->ParseBoolean(FQuery, *FLexer);
        ReadToken();
      } else if (IsWord(rwUSING)) {
        NextToken();
        if (!IsKind(tktLeftParenthesis)) RaiseExpected(30167, "(");
        NextToken();
        ParseFieldNameList(join->UsingColumns, 30163, 30212);
      }
    }
    reference = std::move(join);
  }
  return reference;
}

std::unique_ptr<TKRVTableReference> TKRVSQLSelect::ParseTableReferencePrimary(int nameCode) {
  Nesting nesting(*this);
  // The inner reference reports a missing name as 30179 and needs a closing ")" (20256); an alias
  // after ")" replaces the inner reference's alias only when ParseAlias finds one.
  if (IsKind(tktLeftParenthesis)) {
    NextToken();
    std::unique_ptr<TKRVTableReference> inner = ParseTableReference(30179);
    if (!IsKind(tktRightParenthesis)) RaiseAt(20256);
    NextToken();
    std::string alias;
    if (ParseAlias(alias)) inner->Alias = std::move(alias);
    return inner;
  }
  auto reference = std::make_unique<TKRVTableReference>();
  // A SELECT in FROM becomes a derived table parsed as a full query expression by a TKRVSQLUnion
  // sharing this lexer and query.
  if (IsWord(rwSELECT)) {
    reference->Kind = trkDerived;
    reference->SubQuery = std::make_unique<TKRVSQLUnion>(*FLexer, *FQuery);
    reference->SubQuery->Parse();
    ReadToken();
    return reference;
  }
  // The caller's code covers a name missing at the start; 30182 covers one missing after MEMORY,
  // 30183 one missing after "database.", and 30178 a bad password.
  ParseTableName(TKRVTableNameCodes{nameCode, 30182, 30183, 30178, true}, reference->DatabaseName,
                 reference->TableName, reference->InMemory, reference->Password, reference->Alias);
  return reference;
}

// A join's words up to and including JOIN; false, having read nothing, when no join starts.
bool TKRVSQLSelect::ParseJoinType(bool& natural, TKRVJoinType& type) {
  // Both outputs are reset first, so a call that returns false leaves a plain inner, non-natural
  // join type.
  natural = false;
  type = jtInner;
  if (IsWord(rwNATURAL)) {
    natural = true;
    NextToken();
  } else if (IsWord(rwCROSS)) {
    type = jtCross;
    NextToken();
    if (!IsWord(rwJOIN)) RaiseExpected(30175, "JOIN");
    NextToken();
    return true;
  }
  if (IsWord(rwINNER)) {
    NextToken();
  } else if (IsWord(rwLEFT) || IsWord(rwRIGHT) || IsWord(rwFULL)) {
    // The type is chosen before NextToken, because IsWord tests the current token.
    type = IsWord(rwLEFT) ? jtLeftOuter : IsWord(rwRIGHT) ? jtRightOuter : jtFullOuter;
    NextToken();
    if (IsWord(rwOUTER)) NextToken();
  } else if (!natural && !IsWord(rwJOIN)) {
    return false;
  }
  if (!IsWord(rwJOIN)) RaiseExpected(30175, "JOIN");
  NextToken();
  return true;
}

void TKRVSQLSelect::ResolveAliases() {
  // A lone star has no aliases to link.
  if (FSelectAll) return;
  std::vector<TKRVSelectListReference> aliases;
  for (const TKRVSelectListItem& item : FSelectList)
    if (item.Expression && !item.Pseudonym.empty()) aliases.push_back({item.Pseudonym, item.Expression->Root()});
  if (aliases.empty()) return;
  if (FWhere) FWhere->ResolveSelectListReferences(aliases);
  if (FHaving) FHaving->ResolveSelectListReferences(aliases);
}

std::string TKRVSQLSelect::Text() const {
  std::string out = "SELECT";
  if (FDistinct) out += " DISTINCT";
  // TOP is written only when it was parsed, since its absence is stored as -1.
  if (FTopCount >= 0) {
    out += " TOP " + std::to_string(FTopCount);
    if (FTopStart >= 0) out += ", " + std::to_string(FTopStart);
  }
  for (size_t i = 0; i < FSelectList.size(); ++i) {
    const TKRVSelectListItem& item = FSelectList[i];
    out += i == 0 ? " " : ", ";
    if (item.AllFields) {
      if (!item.TableName.empty()) {
        WriteStatementName(out, item.TableName);
        out += '.';
      }
      out += '*';
      continue;
    }
    // Computed and duplicate items are written from their expression; plain columns are rebuilt
    // from their table and field names.
    if (item.Expression) {
      out += item.Expression->Text();
    } else {
      if (!item.TableName.empty()) {
        WriteStatementName(out, item.TableName);
        out += '.';
      }
      WriteStatementName(out, item.FieldName);
    }
    if (!item.Pseudonym.empty()) {
      out += " AS ";
      WriteStatementName(out, item.Pseudonym);
    }
  }
  // INTO is written before FROM, and ORDER BY after HAVING, matching the order in which Parse
  // reads the clauses.
  WriteInto(out);
  out += " FROM ";
  for (size_t i = 0; i < FFromList.size(); ++i) {
    if (i > 0) out += ", ";
    FFromList[i]->WriteText(out);
  }
  if (FWhere) out += " WHERE " + FWhere->Text();
  for (size_t i = 0; i < FGroupBy.size(); ++i) {
    out += i == 0 ? " GROUP BY " : ", ";
    if (!FGroupBy[i].TableName.empty()) {
      WriteStatementName(out, FGroupBy[i].TableName);
      out += '.';
    }
    WriteStatementName(out, FGroupBy[i].FieldName);
  }
  if (FHaving) out += " HAVING " + FHaving->Text();
  WriteOrderBy(out);
  return out;
}

}  // namespace korvel
