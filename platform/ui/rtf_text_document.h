// Conversion between the toolkit-neutral rich-text document and Qt's text document, so that
// what the RTF reader loads is what a rich edit shows, and what a user typed or pasted is
// what the RTF writer saves. A paragraph is a text block; a run is a span of one character
// format; indents and spacing convert between twips and pixels at 96 dots per inch.
//
// Fonts: a font is shown by its family; an old localised alias ("Times New Roman TUR") is
// shown as its family, and its name as written is kept with the text so that it is saved
// unchanged. Text whose format sets no font, size, weight or style takes them from the
// document's default font when it is read back, as a rich edit saves its control's font.
#pragma once

#include <QString>
#include <QTextDocument>

#include "platform/ui/rtf/rtf_document.h"

namespace platform {

// The family that shows a font name: old localised aliases lose their script suffix.
QString DisplayFamily(const std::u16string& fontName);

// Replaces the content of `target` with the paragraphs and runs of `source`.
void FillTextDocument(QTextDocument& target, const RtfDocument& source);

RtfDocument DocumentFromTextDocument(const QTextDocument& source);

}  // namespace platform
