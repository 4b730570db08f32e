// The dataset filter parser on arbitrary text: a filter parses and binds to the row or an
// engine error says why not; a parsed filter evaluates on every row to true or false, or an
// engine error.
#include <cstdint>
#include <string_view>

#include "engine/common/exception.h"
#include "engine/sql/expression.h"
#include "fuzz/sql_fuzz_rows.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::FuzzRows rows;
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  TKRVExpression filter;
  try {
    filter.ParseFilter(rows, text, (flags & 1) != 0, (flags & 2) != 0);
  } catch (const EKRVException&) {
    return 0;
  }
  for (size_t r = 0; r < rows.Count(); ++r) {
    rows.MoveTo(r);
    try {
      (void)filter.IsTrue();
    } catch (const EKRVException&) {
    }
  }
  return 0;
}
