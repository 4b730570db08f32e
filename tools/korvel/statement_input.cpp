/*
 * Scans the text once and remembers whether the last significant character outside quoted strings,
 * [...] and `...` names and comments was ";". An unclosed quote, name or block comment means the
 * statement is unfinished.
 */
#include "tools/korvel/statement_input.h"

namespace korvel::shell {

bool EndsStatement(std::string_view text) {
  bool ends = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const size_t end = text.find(close, i + 1);
      if (end == std::string_view::npos) return false;
      i = end;
      ends = false;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      const size_t end = text.find('\n', i);
      // An unterminated line comment keeps the earlier result, so "SELECT 1; -- note" still ends a
      // statement.
      if (end == std::string_view::npos) return ends;
      i = end;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 1;
    } else if (c == ';') {
      ends = true;
    } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      ends = false;
    }
  }
  return ends;
}

}  // namespace korvel::shell
