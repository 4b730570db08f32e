// The expression parser on arbitrary text, as boolean and as value expressions: it parses
// or raises an engine error; what it parses writes text that parses back to the same tree,
// and evaluates over the fuzz rows to a value or an engine error.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/common/exception.h"
#include "engine/sql/expression.h"
#include "fuzz/sql_fuzz_rows.h"

using namespace korvel;

namespace {

// Parses the statement at the lexer's place; nullptr-free expression or an engine error.
void Parse(TKRVExpression& e, TKRVLexer& lexer, bool boolean) {
  if (boolean) {
    e.ParseBoolean(nullptr, lexer);
  } else {
    e.ParseValue(nullptr, lexer);
  }
}

void Check(std::string_view text, bool boolean, bool caseInsensitive, bool partial, fuzzing::FuzzRows& rows) {
  TKRVExpression first;
  first.SetCaseInsensitive(caseInsensitive);
  first.SetPartialKey(partial);
  try {
    TKRVLexer lexer(text, &rows.Params());
    if (!lexer.NextCommand()) return;
    Parse(first, lexer, boolean);
  } catch (const EKRVException&) {
    return;
  }
  // Round trip: the written text is one statement that parses completely to the same tree.
  // The text puts every operation in parentheses, so a tree near the nesting bound may write
  // a text beyond it, which the parser refuses with its nesting error (40600); nothing else
  // may go wrong.
  const std::string written = first.Text();
  TKRVExpression second;
  second.SetCaseInsensitive(caseInsensitive);
  second.SetPartialKey(partial);
  TKRVLexer again(written, &rows.Params());
  if (again.CommandCount() != 1 || !again.NextCommand()) std::abort();
  try {
    Parse(second, again, boolean);
  } catch (const EKRVException& e) {
    if (e.NativeError() != 40600) std::abort();
    return;
  }
  if (again.GetCurrentTokenNo() != again.Command(0).TokenCount()) std::abort();
  if (second.Describe() != first.Describe()) std::abort();
  if (second.Text() != written) std::abort();

  try {
    first.SetRowSource({&rows});
    (void)first.GetDataType();
    (void)first.GetDataSize();
    for (size_t r = 0; r < rows.Count(); ++r) {
      rows.MoveTo(r);
      first.Root()->ResetAggregate();
      first.Root()->Accumulate();
      (void)first.GetValue(true);
      (void)first.IsTrue();
    }
  } catch (const EKRVException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::FuzzRows rows;
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Check(text, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, rows);
  return 0;
}
