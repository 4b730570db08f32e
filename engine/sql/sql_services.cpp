#include "engine/sql/sql_services.h"

#include "engine/access/filter_compiler.h"
#include "engine/sql/default_value.h"
#include "engine/sql/sql_filter_compiler.h"

namespace korvel {

void RegisterSqlServices() {
  RegisterDefaultExpressionCompiler();
  // Stateless and never destroyed before the cursors that use it: one for the process.
  static TKRVSQLFilterCompiler filterCompiler;
  SetFilterCompiler(&filterCompiler);
}

}  // namespace korvel
