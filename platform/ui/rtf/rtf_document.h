// A rich-text document as runs of formatted text in paragraphs, independent of any widget
// toolkit: the RTF reader fills it, the RTF writer writes it, and the rich edit converts it
// to and from its own text document. Text is UTF-16; a line break inside a paragraph is
// U+2028 (LINE SEPARATOR), a tab is U+0009.
//
// Plain text, the visible text that the programs compare and log: the paragraphs joined by
// CR LF, every line break inside a paragraph also written as CR LF, every other character as
// it is (no-break space, soft hyphen and non-breaking hyphen keep their code points). A
// paragraph exists once it is ended by a paragraph mark or holds text, so a document ending
// "X\par" has one paragraph "X" and its plain text has no empty last line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct RtfColor {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const RtfColor&) const = default;
};

// The character set that the writer gives a symbol font, whose bytes are glyph numbers.
constexpr int kSymbolCharset = 2;
// The character set of Turkish text, code page 1254.
constexpr int kTurkishCharset = 162;
// The largest font size kept, in half points (1638 points).
constexpr int kMaxFontHalfPoints = 3276;

struct RtfFont {
  std::u16string name;  // as written, e.g. "Times New Roman" or "Times New Roman TUR"
  int charset = kTurkishCharset;
  bool operator==(const RtfFont&) const = default;
};

enum class RtfVerticalAlign : uint8_t { Normal, Superscript, Subscript };
enum class RtfAlignment : uint8_t { Left, Center, Right, Justify };

struct RtfCharFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  RtfVerticalAlign vertical = RtfVerticalAlign::Normal;
  int font = -1;               // index into RtfDocument::fonts; -1 = the document's default
  int sizeHalfPoints = 0;      // 0 = the default size, else at most kMaxFontHalfPoints
  std::optional<RtfColor> color;      // none = automatic (the text colour of the widget)
  std::optional<RtfColor> highlight;  // none = no background
  bool operator==(const RtfCharFormat&) const = default;
};

struct RtfRun {
  std::u16string text;
  RtfCharFormat format;
  bool operator==(const RtfRun&) const = default;
};

// Indents and spacing in twips (1/1440 inch).
struct RtfParagraphFormat {
  RtfAlignment alignment = RtfAlignment::Left;
  int leftIndent = 0;
  int rightIndent = 0;
  int firstIndent = 0;
  int spaceBefore = 0;
  int spaceAfter = 0;
  bool operator==(const RtfParagraphFormat&) const = default;
};

struct RtfParagraph {
  std::vector<RtfRun> runs;
  RtfParagraphFormat format;
  bool operator==(const RtfParagraph&) const = default;

  // Appends text in a format, joining it to the last run when the format is the same.
  void Append(std::u16string_view text, const RtfCharFormat& format);
  std::u16string Text() const;
};

struct RtfDocument {
  std::vector<RtfFont> fonts;
  std::vector<RtfParagraph> paragraphs;
  bool operator==(const RtfDocument&) const = default;
};

constexpr char16_t kLineSeparator = 0x2028;

std::u16string PlainText(const RtfDocument& document);

// A document of unformatted text: CR LF, a lone CR and a lone LF each end a paragraph; a
// line end at the very end leaves an empty last paragraph, so that the plain text of the
// result is the text with its line ends made CR LF. Empty text gives no paragraph.
RtfDocument DocumentFromPlainText(std::u16string_view text);

}  // namespace platform
