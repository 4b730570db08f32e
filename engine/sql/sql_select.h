// TKRVSQLSelect: one SELECT. Every SELECT statement is run through
// a TKRVSQLUnion that holds one or more of these.
//
// Grammar, in this fixed order of clauses:
//   SELECT                               30156 "SQL token expected, but '%s' found ..."
//   [ALL | DISTINCT]
//   [TOP count [, start]]                each an integer literal or a parameter (its value as
//                                        an integer): 30158 (count) / 30159 (start) "Integer
//                                        expected, but '%s' found ..."; a NULL parameter too.
//                                        A negative count counts as 0; a negative start as no
//                                        start. Without TOP both are -1, without a start it is -1
//   list                                 a lone "*", or items separated by commas: value [alias]
//                                        | "*" | name.*. When the list starts at FROM, INTO or
//                                        the end: 30164 "Field list expected, but '%s' found
//                                        ..."; the same after a comma: 30163 "Field name
//                                        expected, but '%s' found ..."; an item that is no value:
//                                        30160 "Expression expected, but '%s' found ..."
//     alias                              AS name (a name, quoted or bracketed name: 30162
//                                        "Field pseudonym expected, but '%s' found ..."), or such
//                                        a name directly
//   [INTO [MEMORY [IMMEDIATE]] [database .] table]   30176 "Table name expected ..." for a name
//   FROM refs                            30184 "Token 'FROM' expected, but '%s' found ...";
//                                        references separated by commas
//   [WHERE boolean]  [GROUP BY columns (30185 "Token 'BY' expected")]  [HAVING boolean]
//   [ORDER BY sort keys]                     (sql_cursor_command.h)
// A plain column item (a single column reference) keeps its TableName and FieldName and drops
// the expression; a plain column that repeats one already in the list (same table and column,
// letters compared without regard to case) stays computed with Duplicate set and, without an
// alias, gets "<column>_<n>" with the smallest n from 1 that no other item of that table uses
// as column name or alias. The lone "*" sets SelectAll and stays in the list as an AllFields
// item. When the list is not the lone "*", WHERE and HAVING may name select-list aliases of
// computed items.
//
// Table references:
//   ref      := primary { join }
//   primary  := SELECT ...                              a derived table (a query expression)
//             | ( ref ) [alias]                         30179 "Field name expected ..." when
//                                                       the inner reference is missing, 20256
//                                                       "Missing symbol ')' ..." when not closed
//             | [MEMORY] name [. name] [alias] [PASSWORD secret]
//   join     := [NATURAL] [INNER | LEFT [OUTER] | RIGHT [OUTER] | FULL [OUTER]] JOIN primary
//                 [ON boolean | USING ( columns )]
//             | CROSS JOIN primary
// A table name missing after FROM raises 30180, after a comma 30181, after MEMORY 30182,
// after "database." 30183 ("Table name expected, but '%s' found ..."); a password that is
// neither a quoted string nor a parameter 30178; a join word without JOIN 30175 "Token 'JOIN'
// expected ..."; a missing right reference 30176; USING without "(" 30167 "Token '(' expected
// ..."; in a column list a name missing 30163, a wrong separator 30212.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/select_list_item.h"
#include "engine/sql/sql_cursor_command.h"
#include "engine/sql/table_reference.h"

namespace korvel {

class TKRVSQLSelect : public TKRVSQLCursorCommand {
 public:
  TKRVSQLSelect(TKRVLexer& lexer, TKRVStatementQuery& query);
  ~TKRVSQLSelect() override;

  void Parse() override;
  std::string_view StatementName() const override { return "SELECT"; }

  bool Distinct() const noexcept { return FDistinct; }
  int64_t TopCount() const noexcept { return FTopCount; }
  int64_t TopStart() const noexcept { return FTopStart; }
  bool SelectAll() const noexcept { return FSelectAll; }
  const std::vector<TKRVSelectListItem>& SelectList() const noexcept { return FSelectList; }
  const std::vector<std::unique_ptr<TKRVTableReference>>& FromList() const noexcept { return FFromList; }
  const TKRVExpression* Where() const noexcept { return FWhere.get(); }
  TKRVExpression* Where() noexcept { return FWhere.get(); }
  const TKRVExpression* Having() const noexcept { return FHaving.get(); }
  const std::vector<TKRVSelectListItem>& GroupBy() const noexcept { return FGroupBy; }

  // SQL text that reads back as the same SELECT.
  std::string Text() const;

 protected:
  bool FDistinct = false;
  int64_t FTopCount = -1;
  int64_t FTopStart = -1;
  bool FSelectAll = false;
  std::vector<TKRVSelectListItem> FSelectList;
  std::vector<std::unique_ptr<TKRVTableReference>> FFromList;
  std::unique_ptr<TKRVExpression> FWhere;
  std::unique_ptr<TKRVExpression> FHaving;
  std::vector<TKRVSelectListItem> FGroupBy;
  // Set while building when a derived table of FROM reports leftover conditions.
  bool FDerivedNotConsumed = false;

 private:
  int64_t ParseTopNumber(int code);
  void ParseSelectList();
  void ParseSelectItem();
  void MakeDuplicate(TKRVSelectListItem& item) const;
  void ParseInto();
  std::unique_ptr<TKRVTableReference> ParseTableReference(int nameCode);
  std::unique_ptr<TKRVTableReference> ParseTableReferencePrimary(int nameCode);
  bool ParseJoinType(bool& natural, TKRVJoinType& type);
  void ResolveAliases();

  // A query expression takes the ORDER BY of its last SELECT.
  friend class TKRVSQLUnion;
  // Execution binds and evaluates the clauses' expressions.
  friend class TKRVQueryExecutor;
};

}  // namespace korvel
