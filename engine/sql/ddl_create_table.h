// TKRVDDLCreateTable: CREATE TABLE [IF NOT EXISTS] target ( elements ), the target and the
// elements as TKRVDDLTableManipulation reads them. IF NOT EXISTS: 30486 "Token 'NOT' expected
// ...", 30487 "Token 'EXISTS' expected ...". A token after the closing parenthesis raises
// 30246 "Unexpected token '%s' found at line %d, column %d"; a statement without tokens 30249
// "Blank SQL command".
#pragma once

#include "engine/sql/ddl_table_manipulation.h"

namespace korvel {

class TKRVDDLCreateTable : public TKRVDDLTableManipulation {
 public:
  using TKRVDDLTableManipulation::TKRVDDLTableManipulation;

  void Parse() override;
  std::string_view StatementName() const override { return "CREATE TABLE"; }

  bool IfNotExists() const noexcept { return FIfNotExists; }

 protected:
  bool FIfNotExists = false;
};

}  // namespace korvel
