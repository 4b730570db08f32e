// TKRVSQLFilterCompiler: the SQL layer's compiler of dataset filter texts, which the local
// cursor calls through the access layer's IKRVFilterCompiler hook (RegisterSqlServices plugs
// it in).
//
// The text comes from the program in UTF-8 and is converted to the engine's code page
// first; a character the code page has no byte for raises 40614 rather than being replaced,
// so a filter never matches rows it was not written for. The converted text parses as one
// boolean expression over the cursor's visible fields (ParseFilter: 30119 for a blank text,
// 20260 for tokens left after it, the parser's own errors otherwise).
//
// The compiled filter tests in-memory records of the cursor's table: a column reads its
// bytes in place from the record; a BLOB column reads the record's stored value through the
// cursor's table, uncompressed, into a buffer that lives until the next record.
#pragma once

#include <memory>
#include <string_view>

#include "engine/access/filter_compiler.h"

namespace korvel {

class TKRVSQLFilterCompiler : public IKRVFilterCompiler {
 public:
  std::unique_ptr<ISearchExpression> CompileFilter(std::string_view text, TKRVCursor& cursor, bool caseInsensitive,
                                                   bool partialCompare) override;
};

}  // namespace korvel
