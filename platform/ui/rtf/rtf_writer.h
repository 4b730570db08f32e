// Writing a document as RTF in the form a Windows rich edit gives Turkish text:
//
//   {\rtf1\ansi\ansicpg1254\deff0\deflang1055{\fonttbl{\f0\fnil\fcharset162 Times New Roman;}}
//   {\colortbl ;\red255\green0\blue0;}
//   \viewkind4\uc1\pard\b\f0\fs28 A\'e7\'fdlar\b0\par
//   }
//
// Only 7-bit ASCII is written. A character of code page 1254 above 0x7F becomes \'hh (lower
// case hex), any other \uN? (N signed, a surrogate pair for characters beyond U+FFFF); a tab
// \tab, a line break \line, a no-break space \~, a soft hyphen \-, a non-breaking hyphen \_.
// Every font gets \fcharset162, a symbol font \fcharset2. A symbol font's glyphs
// U+F020..U+F0FF are written as their bytes 0x20..0xFF (7-bit ones as they are, \'hh above),
// and every other printable character of its text as \uN?, so that it does not read back
// as a glyph.
// The colour table, written only when colours are used, starts with the automatic colour.
// Every character format still open at the end of a paragraph (bold, italic, underline,
// strike, raised or lowered text, colour, highlight) is closed before its \par, as a rich
// edit writes it, so that nothing after the paragraph mark inherits it. Every paragraph
// ends with \par and CR LF, and the closing brace follows the last \par.
#pragma once

#include <string>

#include "platform/ui/rtf/rtf_document.h"

namespace platform {

struct RtfWriteOptions {
  // The font table's only font when the document names none.
  std::u16string defaultFontName = u"Times New Roman";
};

std::string WriteRtf(const RtfDocument& document, const RtfWriteOptions& options = {});

}  // namespace platform
