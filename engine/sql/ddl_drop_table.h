// TKRVDDLDropTable: DROP TABLE [IF EXISTS] target (30485 "Token 'EXISTS' expected ..." after
// IF); a statement without tokens raises 30251 "Blank SQL command", tokens after it 20260.
#pragma once

#include "engine/sql/ddl_table_manipulation.h"

namespace korvel {

class TKRVDDLDropTable : public TKRVDDLTableManipulation {
 public:
  using TKRVDDLTableManipulation::TKRVDDLTableManipulation;

  void Parse() override;
  std::string_view StatementName() const override { return "DROP TABLE"; }

  bool IfExists() const noexcept { return FIfExists; }

 protected:
  bool FIfExists = false;
};

}  // namespace korvel
