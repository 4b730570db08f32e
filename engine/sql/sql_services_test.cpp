// The SQL layer's engine-start call plugs its services into the layers below.
#include <gtest/gtest.h>

#include "engine/core/field_def.h"
#include "engine/sql/sql_services.h"

namespace korvel {
namespace {

TEST(SqlServices, RegisterSqlServicesPlugsTheDefaultCompiler) {
  // Clearing any compiler first means the "before" definition sees none, whatever ran earlier, and
  // the test clears it again at the end.
  SetDefaultExpressionCompiler(nullptr);
  TKRVVariant expression(stString);
  expression.SetAsString("6 * 7");
  TKRVFieldDef before;
  before.SetDataType(dtInteger, 0);
  before.SetDefaultValue(expression);
  EXPECT_EQ(before.DefaultExpression(), nullptr);

  RegisterSqlServices();
  // The second call checks that repeating the registration changes nothing.
  RegisterSqlServices();
  TKRVFieldDef after;
  after.SetDataType(dtInteger, 0);
  after.SetDefaultValue(expression);
  ASSERT_NE(after.DefaultExpression(), nullptr);
  TKRVVariant value;
  after.DefaultExpression()->Evaluate(value);
  // 6 * 7 evaluating to 42 shows the string default was compiled as an expression.
  EXPECT_EQ(value.AsInteger(), 42);
  SetDefaultExpressionCompiler(nullptr);
}

}  // namespace
}  // namespace korvel
