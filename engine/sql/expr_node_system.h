// TKRVExprNodeSystem: values the engine keeps rather than the row holds.
//   LASTAUTOINC(table [MEMORY], field)  the last auto-increment value issued for the field
//                       (the built-in in-memory database's table with MEMORY), in the
//                       field's type, read from the table layer through the query; without
//                       a query over a database it raises 40603
//   ROWNUM              1 at the node's first evaluation, one more at each further one
#pragma once

#include <string>

#include "engine/sql/expr_node.h"
#include "engine/sql/expression_query.h"

namespace korvel {

class TKRVExprNodeSystem : public TKRVExprNode {
 public:
  // ROWNUM.
  explicit TKRVExprNodeSystem(const TKRVEngineSettings& settings);
  // LASTAUTOINC; `source` may be nullptr.
  TKRVExprNodeSystem(TKRVLastAutoincSource* source, std::string databaseName, std::string tableName, bool inMemory,
                     std::string fieldName, const TKRVEngineSettings& settings);

  const TKRVVariant& GetValue() override;
  TKRVDeclaredType GetDataType() const override;
  void WriteText(std::string& out) const override;

 protected:
  std::string_view KindName() const override { return "System"; }
  void DescribeAttributes(std::string& out) const override;

 private:
  TKRVLastAutoincSource* source_ = nullptr;
  std::string databaseName_;
  std::string tableName_;
  bool inMemory_ = false;
  std::string fieldName_;
  int64_t rowNumber_ = 0;
};

}  // namespace korvel
