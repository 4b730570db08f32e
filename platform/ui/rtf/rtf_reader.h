// Reading RTF as a Windows rich edit, Word or LibreOffice write it, into a document.
//
// Understood: groups; control words with a signed parameter and control symbols; the
// document code page (\ansi, \ansicpgN, \pc, \pca, \mac) and the font table's character
// sets and code pages, by which \'hh and raw 8-bit bytes are decoded; \uN with its fallback
// (\ucN, scoped to the group); the colour table; bold, italic, underline (all its kinds),
// strike-through, super- and subscript, font, size, colour and highlight; \plain and \pard;
// alignment, indents and spacing; \par, \line, \tab, the special characters and the
// escaped braces and backslash; table cells (a tab between cells, a paragraph a row).
// In a symbol font (\fcharset2) every printable byte of the text, 7-bit ones and escaped
// braces and backslash included, is a glyph number and reads as U+F020..U+F0FF; the
// font's name in the font table is text in the document's code page.
// Skipped: every \* destination, the style sheet, information, pictures, object data,
// field instructions (a field's result is shown), headers, footers, footnotes and the
// list numbers that a reader regenerates; \binN data. Unknown control words are ignored.
//
// The reader never fails and never recurses: groups nested deeper than kMaxRtfGroupDepth
// are skipped whole, input that ends early keeps what was read, and its time is linear in
// the input.
#pragma once

#include <string_view>

#include "platform/ui/rtf/rtf_document.h"

namespace platform {

constexpr int kMaxRtfGroupDepth = 256;

RtfDocument ReadRtf(std::string_view rtf);

// True when the bytes begin with "{\rtf".
bool IsRtf(std::string_view bytes);

// RTF is read as RTF; anything else is code page 1254 text (see DocumentFromPlainText).
RtfDocument ReadRichText(std::string_view bytes);

}  // namespace platform
