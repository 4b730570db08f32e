// The lexer on arbitrary text: it tokenises or raises an engine error. Every token it makes
// starts at a real place, in order, and a parameter carries a value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/common/exception.h"
#include "engine/sql/lexer.h"
#include "fuzz/sql_fuzz_rows.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::FuzzRows rows;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    TKRVLexer lexer(text, (size & 1) ? &rows.Params() : nullptr);
    for (int c = 0; c < lexer.CommandCount(); ++c) {
      const TSQLCommand& command = lexer.Command(c);
      if (command.Tokens.empty()) std::abort();
      int32_t line = 0, column = 0;
      for (const TToken& t : command.Tokens) {
        if (t.LineNum < 1 || t.ColumnNum < 1 || t.TokenType == tktNone) std::abort();
        if (t.LineNum < line || (t.LineNum == line && t.ColumnNum <= column)) std::abort();
        if (t.TokenType == tktParameter && !t.ParamValue) std::abort();
        if (t.TokenType == tktReservedWord && (t.ReservedWord < 1 || t.ReservedWord > rwNone)) std::abort();
        line = t.LineNum;
        column = t.ColumnNum;
      }
    }
    TToken t;
    while (lexer.NextCommand())
      while (lexer.GetNextToken(t)) {
      }
  } catch (const EKRVException&) {
  }
  return 0;
}
