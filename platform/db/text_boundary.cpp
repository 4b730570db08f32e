/*
 * Converts a program's UTF-8 text to the engine's code page 1254. When a character has no place in
 * that code page, it raises a database error naming the kind, the name, the character and its code
 * point.
 */
#include "platform/db/text_boundary.h"

#include "platform/db/db_errors.h"
#include "platform/text/code_page_1254.h"
#include "platform/text/unicode_text.h"

namespace platform {

std::string ToEngineText(std::string_view utf8, std::string_view kind, std::string_view name,
                         const TComponent* component) {
  std::string out;
  char32_t unmappable = 0;
  if (!TryUtf8ToCp1254(utf8, out, &unmappable)) {
    std::string character;
    // The refused code point is turned back into UTF-8 so that the message can show the character
    // itself as well as its number.
    AppendUtf8(character, unmappable);
    DatabaseErrorFmt(texts::kCharacterNotInCodePage, {kind, name, character, static_cast<uint32_t>(unmappable)},
                     component);
  }
  return out;
}

}  // namespace platform
