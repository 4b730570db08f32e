/*
 * Registers the SQL layer's compiler for field default expressions.
 */
#include "engine/sql/sql_services.h"

#include "engine/sql/default_value.h"

namespace korvel {

void RegisterSqlServices() { RegisterDefaultExpressionCompiler(); }

}  // namespace korvel
