// The filter text of a dataset is an expression of the SQL language, which the SQL layer
// (above this one) compiles. This layer only declares what it needs of a compiled filter:
// an ISearchExpression (search_condition.h) that tests an in-memory record of the cursor's
// table and may offer index conditions to searches. The SQL layer registers its compiler at
// start-up; until it has, a filter text cannot be applied, and setting one raises 40500
// "Cannot apply the filter '%s': no filter expression compiler is registered" instead of
// ignoring the filter.
#pragma once

#include <memory>
#include <string_view>

#include "engine/core/search_condition.h"

namespace korvel {

class TKRVCursor;

class IKRVFilterCompiler {
 public:
  virtual ~IKRVFilterCompiler() = default;
  // Compiles `text` against the cursor's visible fields (FieldDefs, each naming its table
  // field through TableFieldNo) into an expression over the cursor's in-memory records.
  // String comparisons ignore case with `caseInsensitive`; with `partialCompare` a string
  // constant ending in "*" matches every value it is a prefix of. A text that does not
  // compile raises the SQL layer's own error.
  virtual std::unique_ptr<ISearchExpression> CompileFilter(std::string_view text, TKRVCursor& cursor,
                                                           bool caseInsensitive, bool partialCompare) = 0;
};

// The registered compiler (not owned; it must outlive every cursor), or nullptr.
void SetFilterCompiler(IKRVFilterCompiler* compiler) noexcept;
IKRVFilterCompiler* FilterCompiler() noexcept;

}  // namespace korvel
