// What an SQL expression needs of the query it belongs to: the engine settings for its
// conversions, the query's database (functions that name tables), the parser of its
// sub-selects and the table layer's last auto-increment values. Filters and key searches
// parse without a query and get the defaults below.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/engine_settings.h"
#include "engine/core/types.h"
#include "engine/core/variant.h"

namespace korvel {

class TKRVSubqueryParser;

// The last auto-increment values that a session's inserts issued (the table layer).
class TKRVLastAutoincSource {
 public:
  virtual ~TKRVLastAutoincSource() = default;
  // The last value issued for field `fieldName` of table `tableName` of the query's database
  // (the built-in in-memory database when `inMemory`), in the field's type.
  virtual void GetLastAutoincValue(std::string_view databaseName, std::string_view tableName, bool inMemory,
                                   std::string_view fieldName, TKRVVariant& value) = 0;
  // The declared type of that field.
  virtual TKRVDeclaredType GetFieldDataType(std::string_view databaseName, std::string_view tableName,
                                            bool inMemory, std::string_view fieldName) = 0;
};

class TKRVExpressionQuery {
 public:
  virtual ~TKRVExpressionQuery() = default;
  virtual const TKRVEngineSettings& Settings() const { return DefaultEngineSettings(); }
  // Whether the query works on the built-in in-memory database.
  virtual bool InMemory() const { return false; }
  virtual std::string DatabaseName() const { return std::string(); }
  // nullptr: the expression may hold no sub-select.
  virtual TKRVSubqueryParser* SubqueryParser() { return nullptr; }
  // nullptr: LASTAUTOINC has no values to read.
  virtual TKRVLastAutoincSource* LastAutoincSource() { return nullptr; }

  // The nesting depth of the parse in progress for this query. The parsers of an expression,
  // of the sub-selects inside it and of their statements all count their levels here, so
  // that one bound holds for the whole text however the levels alternate.
  int& ParseNesting() noexcept { return parseNesting_; }

 private:
  int parseNesting_ = 0;
};

}  // namespace korvel
