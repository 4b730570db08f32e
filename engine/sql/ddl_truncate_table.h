// TKRVDDLTruncateTable: TRUNCATE [TABLE] target; a statement without tokens raises 30490
// "Blank SQL command", tokens after it 20260.
#pragma once

#include "engine/sql/ddl_table_manipulation.h"

namespace korvel {

class TKRVDDLTruncateTable : public TKRVDDLTableManipulation {
 public:
  using TKRVDDLTableManipulation::TKRVDDLTableManipulation;

  void Parse() override;
  std::string_view StatementName() const override { return "TRUNCATE"; }
};

}  // namespace korvel
