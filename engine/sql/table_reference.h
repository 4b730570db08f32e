// TKRVTableReference: one entry of a SELECT's FROM list.
//
//   Kind          trkTable: a named table; trkJoin: a join of Left and Right; trkDerived: a
//                 sub-select (SubQuery)
//   DatabaseName  the database file that holds the table, or empty for the query's database
//   TableName, Alias, Password   the password opens an enciphered database file
//   InMemory      MEMORY was written before the table name
//   Natural, JoinType            a NATURAL join; cross, inner, left, right or full outer
//   Left, Right   the joined references (trkJoin); joins are left-deep
//   UsingColumns  the columns of USING (...)
//   OnCondition   the condition of ON, or none
//   SubQuery      the query expression of a derived table
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expression.h"

namespace korvel {

class TKRVSQLUnion;

enum TKRVTableReferenceKind : uint8_t { trkTable = 0, trkJoin = 1, trkDerived = 2 };

enum TKRVJoinType : uint8_t { jtCross = 0, jtInner = 1, jtLeftOuter = 2, jtRightOuter = 3, jtFullOuter = 4 };

struct TKRVTableReference {
  TKRVTableReference();
  TKRVTableReference(const TKRVTableReference&) = delete;
  TKRVTableReference& operator=(const TKRVTableReference&) = delete;
  ~TKRVTableReference();

  // SQL text that reads back as the same reference.
  void WriteText(std::string& out) const;
  // The text of a join (Kind trkJoin) without its alias.
  void WriteJoin(std::string& out) const;

  TKRVTableReferenceKind Kind = trkTable;
  std::string DatabaseName;
  std::string TableName;
  std::string Alias;
  std::string Password;
  bool InMemory = false;
  bool Natural = false;
  TKRVJoinType JoinType = jtCross;
  std::unique_ptr<TKRVTableReference> Left;
  std::unique_ptr<TKRVTableReference> Right;
  std::vector<std::string> UsingColumns;
  std::unique_ptr<TKRVExpression> OnCondition;
  std::unique_ptr<TKRVSQLUnion> SubQuery;
};

}  // namespace korvel
