/*
 * Evaluates the two engine-kept values by operator. ROWNUM increments the node's own counter on
 * each GetValue, so its value depends on how often this node was evaluated, not on any row.
 * LASTAUTOINC asks the source given at construction to fill FValue for the stored database, table,
 * memory flag and field.
 */
#include "engine/sql/expr_node_system.h"

#include "engine/common/exception.h"
#include "engine/sql/operator_codes.h"

namespace korvel {

TKRVExprNodeSystem::TKRVExprNodeSystem(const TKRVEngineSettings& settings) : TKRVExprNode(opRowNum, settings) {}

TKRVExprNodeSystem::TKRVExprNodeSystem(TKRVLastAutoincSource* source, std::string databaseName,
                                       std::string tableName, bool inMemory, std::string fieldName,
                                       const TKRVEngineSettings& settings)
    : TKRVExprNode(opLastAutoinc, settings),
      source_(source),
      databaseName_(std::move(databaseName)),
      tableName_(std::move(tableName)),
      inMemory_(inMemory),
      fieldName_(std::move(fieldName)) {}

const TKRVVariant& TKRVExprNodeSystem::GetValue() {
  switch (FOperator) {
    // Pre-increment: the first call gives 1 and the third gives 3; nothing here resets the
    // counter.
    case opRowNum: return StoreInteger(++rowNumber_, stLargeInt);
    case opLastAutoinc:
      if (!source_) throw KRVError(40603, "LASTAUTOINC");
      source_->GetLastAutoincValue(databaseName_, tableName_, inMemory_, fieldName_, FValue);
      return FValue;
    default: throw KRVError(30338, OperatorName(FOperator));
  }
}

TKRVDeclaredType TKRVExprNodeSystem::GetDataType() const {
  if (FOperator == opRowNum) return dtLargeInt;
  // Without a source the type is reported as a large integer, though GetValue would raise 40603.
  if (!source_) return dtLargeInt;
  return source_->GetFieldDataType(databaseName_, tableName_, inMemory_, fieldName_);
}

void TKRVExprNodeSystem::WriteText(std::string& out) const {
  if (FOperator == opRowNum) {
    out += "ROWNUM";
    return;
  }
  out += "LASTAUTOINC(";
  WriteBracketedName(out, tableName_);
  if (inMemory_) out += " MEMORY";
  out += ", ";
  WriteBracketedName(out, fieldName_);
  out += ')';
}

void TKRVExprNodeSystem::DescribeAttributes(std::string& out) const {
  if (FOperator == opLastAutoinc) out += " " + tableName_ + (inMemory_ ? " memory " : " ") + fieldName_;
}

}  // namespace korvel
