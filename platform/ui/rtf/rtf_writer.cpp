/*
 * Serializes an RtfDocument to RTF with a fixed header for code page 1254. The constructor copies
 * the fonts, adding one default font from the options when there are none. It also collects every
 * run's colour and highlight into a colour table in first-seen order, which must happen before
 * Write, since CharFormat only looks colours up. Write emits the font table, the colour table,
 * then each paragraph. Paragraph format is written only when it changes, and character format is
 * written as differences from current_. Text is escaped character by character. needSpace_ records
 * whether the last output was a control word whose delimiter a following literal must supply.
 */
#include "platform/ui/rtf/rtf_writer.h"

#include <map>
#include <string_view>
#include <vector>

#include "platform/text/code_page_1254.h"
#include "platform/text/unicode_text.h"
#include "platform/ui/rtf/rtf_code_page.h"

namespace platform {

namespace {

// True for charset 2, or for a name that matches one of five symbol fonts ignoring ASCII case. Any
// non-ASCII character in the name means no match.
bool IsSymbolFont(const RtfFont& font) {
  if (font.charset == kSymbolCharset) return true;
  std::string lower;
  for (char16_t c : font.name) {
    if (c >= 0x80) return false;
    lower.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c));
  }
  return lower == "symbol" || lower == "wingdings" || lower == "webdings" || lower == "wingdings 2" ||
         lower == "wingdings 3";
}

// Packs a colour into 24 bits, e.g. {255, 0, 0} becomes 0xFF0000, so equal colours share one table
// entry.
uint32_t ColorKey(const RtfColor& c) { return (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue; }

class Writer {
 public:
  // Colours are added here with add=true so that each has an index before Write. The first
  // distinct colour seen gets index 1.
  Writer(const RtfDocument& document, const RtfWriteOptions& options) : document_(document) {
    fonts_ = document.fonts;
    if (fonts_.empty()) fonts_.push_back(RtfFont{options.defaultFontName, kTurkishCharset});
    for (const RtfParagraph& paragraph : document.paragraphs) {
      for (const RtfRun& run : paragraph.runs) {
        if (run.format.color) ColorIndex(*run.format.color, true);
        if (run.format.highlight) ColorIndex(*run.format.highlight, true);
      }
    }
  }

  std::string Write() {
    out_ = "{\\rtf1\\ansi\\ansicpg1254\\deff0\\deflang1055{\\fonttbl";
    for (size_t i = 0; i < fonts_.size(); ++i) {
      const bool symbol = IsSymbolFont(fonts_[i]);
      // Each font's charset is written as symbol or Turkish from IsSymbolFont, not from its stored
      // charset.
      out_ += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" + std::to_string(symbol ? kSymbolCharset : kTurkishCharset);
      needSpace_ = true;
      // The name is written as non-symbol text with ';' escaped, whatever the font, since a reader
      // decodes font names in the document code page.
      Text(fonts_[i].name, false, true);
      out_ += ";}";
    }
    out_ += "}\r\n";
    if (!colors_.empty()) {
      // The empty entry before the first ';' is the automatic colour 0, so colours_[0] is \cf1.
      out_ += "{\\colortbl ;";
      for (const RtfColor& c : colors_) {
        out_ += "\\red" + std::to_string(c.red) + "\\green" + std::to_string(c.green) + "\\blue" +
                std::to_string(c.blue) + ";";
      }
      out_ += "}\r\n";
    }
    out_ += "\\viewkind4\\uc1";
    needSpace_ = true;
    const RtfParagraphFormat* previous = nullptr;
    for (const RtfParagraph& paragraph : document_.paragraphs) {
      // \pard is written for the first paragraph and whenever the format differs from the one
      // before. Because \pard resets, each emission restates every non-default value.
      if (previous == nullptr || !(paragraph.format == *previous)) ParagraphFormat(paragraph.format);
      previous = &paragraph.format;
      for (const RtfRun& run : paragraph.runs) {
        CharFormat(run.format);
        Text(run.text, IsSymbolFont(fonts_[FontIndex(run.format.font)]), false);
      }
      // Clearing open formats before \par keeps them off the paragraph mark; current_ is updated,
      // so the next run reopens what it needs.
      CloseCharFormat();
      out_ += "\\par\r\n";
      // The line end after \par already ends the control word, and a reader ignores bare line
      // ends, so the next literal needs no space.
      needSpace_ = false;
    }
    // A document with no paragraphs still gets a \pard.
    if (previous == nullptr) ParagraphFormat(RtfParagraphFormat{});
    out_ += "}";
    return std::move(out_);
  }

 private:
  // Negative or out-of-range numbers fall back to font 0, e.g. font 7 with two fonts gives 0.
  size_t FontIndex(int font) const {
    return font >= 0 && static_cast<size_t>(font) < fonts_.size() ? static_cast<size_t>(font) : 0;
  }

  // With add=false an unknown colour yields 0, the automatic colour. Only the constructor adds
  // entries.
  int ColorIndex(const RtfColor& color, bool add) {
    const auto found = colorIndex_.find(ColorKey(color));
    if (found != colorIndex_.end()) return found->second;
    if (!add) return 0;
    colors_.push_back(color);
    const int index = static_cast<int>(colors_.size());  // entry 0 is the automatic colour
    colorIndex_.emplace(ColorKey(color), index);
    return index;
  }

  void Word(std::string_view word) {
    out_ += '\\';
    out_ += word;
    needSpace_ = true;
  }
  // E.g. Word("fi", -180) writes "\fi-180".
  void Word(std::string_view word, int value) {
    Word(word);
    out_ += std::to_string(value);
  }

  void ParagraphFormat(const RtfParagraphFormat& format) {
    Word("pard");
    switch (format.alignment) {
      case RtfAlignment::Left: break;
      case RtfAlignment::Center: Word("qc"); break;
      case RtfAlignment::Right: Word("qr"); break;
      case RtfAlignment::Justify: Word("qj"); break;
    }
    if (format.leftIndent != 0) Word("li", format.leftIndent);
    if (format.rightIndent != 0) Word("ri", format.rightIndent);
    if (format.firstIndent != 0) Word("fi", format.firstIndent);
    if (format.spaceBefore != 0) Word("sb", format.spaceBefore);
    if (format.spaceAfter != 0) Word("sa", format.spaceAfter);
  }

  void CharFormat(const RtfCharFormat& format) {
    // Only attributes that differ from current_ are written, and each is turned off with its
    // explicit off word.
    if (format.bold != current_.bold) Word(format.bold ? "b" : "b0");
    if (format.italic != current_.italic) Word(format.italic ? "i" : "i0");
    if (format.underline != current_.underline) Word(format.underline ? "ul" : "ulnone");
    if (format.strike != current_.strike) Word(format.strike ? "strike" : "strike0");
    if (format.vertical != current_.vertical) {
      Word(format.vertical == RtfVerticalAlign::Superscript ? "super"
           : format.vertical == RtfVerticalAlign::Subscript ? "sub"
                                                              : "nosupersub");
    }
    // currentFont_ starts at -1, so the first run always writes \f.
    const int font = static_cast<int>(FontIndex(format.font));
    if (font != currentFont_) Word("f", font);
    currentFont_ = font;
    if (format.sizeHalfPoints != current_.sizeHalfPoints) {
      // A size of zero or less is written as \fs24.
      Word("fs", format.sizeHalfPoints > 0 ? format.sizeHalfPoints : 24);
    }
    // Index 0 selects the automatic colour when the run has none.
    if (format.color != current_.color) Word("cf", format.color ? ColorIndex(*format.color, false) : 0);
    if (format.highlight != current_.highlight) {
      Word("highlight", format.highlight ? ColorIndex(*format.highlight, false) : 0);
    }
    current_ = format;
  }

  // Closes every character format still open, so that the paragraph mark and whatever
  // follows it start without them: bold, italic, underline, strike, raised or lowered
  // text, colour and highlight. Font and size stay.
  void CloseCharFormat() {
    RtfCharFormat closed = current_;
    closed.bold = closed.italic = closed.underline = closed.strike = false;
    closed.vertical = RtfVerticalAlign::Normal;
    closed.color.reset();
    closed.highlight.reset();
    // Nothing is written when no such format is open.
    if (!(closed == current_)) CharFormat(closed);
  }

  void Literal(char c) {
    // The space after a control word is taken by a reader as its delimiter, not as text.
    if (needSpace_) out_ += ' ';
    needSpace_ = false;
    out_ += c;
  }
  void Symbol(char c) {
    out_ += '\\';
    out_ += c;
    needSpace_ = false;
  }
  // Two lowercase hex digits, e.g. 0xFD is written as \'fd.
  void Hex(uint8_t byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out_ += "\\'";
    out_ += kDigits[byte >> 4];
    out_ += kDigits[byte & 15];
    needSpace_ = false;
  }
  // A byte of a symbol font: 7-bit ones as they are (braces and backslash escaped).
  void Glyph(uint8_t byte) {
    if (byte == '\\' || byte == '{' || byte == '}') {
      Symbol(static_cast<char>(byte));
    } else if (byte < 0x7F) {
      Literal(static_cast<char>(byte));
    } else {
      Hex(byte);
    }
  }
  void Unicode(char32_t codePoint) {
    std::u16string units;
    AppendUtf16(units, codePoint);
    for (char16_t unit : units) {
      Word("u", static_cast<int16_t>(unit));
      out_ += '?';
      needSpace_ = false;
    }
  }

  // A font name ends at ';', so a ';' inside one is written as a byte. In a symbol font
  // every printable byte is a glyph number: its glyphs U+F020..U+F0FF are written as bytes,
  // and any other character (an ASCII letter too) as \uN so that it reads back unchanged.
  void Text(std::u16string_view text, bool symbol, bool fontName) {
    size_t i = 0;
    while (i < text.size()) {
      const char32_t c = NextUtf16CodePoint(text, i);
      uint8_t byte = 0;
      if (symbol && SymbolGlyphByte(c, byte)) {
        Glyph(byte);
      } else if (symbol && c >= 0x20 && c < 0x7F) {
        Unicode(c);
      } else if (c == U'\\' || c == U'{' || c == U'}') {
        Symbol(static_cast<char>(c));
      } else if (fontName && c == U';') {
        // ';' would end the font name, so it is written as \'3b.
        Hex(';');
      } else if (c == U'\t') {
        Word("tab");
      } else if (c == kLineSeparator || c == U'\n') {
        Word("line");
      } else if (c == U'\r') {
        // Paragraphs end with \par; a stray CR carries nothing.
      } else if (c == 0x00A0) {
        Symbol('~');
      } else if (c == 0x00AD) {
        Symbol('-');
      } else if (c == 0x2011) {
        Symbol('_');
      } else if (c >= 0x20 && c < 0x7F) {
        Literal(static_cast<char>(c));
      } else if (!symbol && c >= 0x80 && UnicodeToCp1254(c, byte)) {
        Hex(byte);
      } else {
        Unicode(c);
      }
    }
  }

  // Held by reference, so the document must outlive the Writer; WriteRtf uses a temporary Writer.
  const RtfDocument& document_;
  std::vector<RtfFont> fonts_;
  std::vector<RtfColor> colors_;
  std::map<uint32_t, int> colorIndex_;
  std::string out_;
  bool needSpace_ = false;
  // Starts as the default format, which is the state a reader assumes at the start of the body.
  RtfCharFormat current_;
  int currentFont_ = -1;
};

}  // namespace

// Constructs a Writer for one call of Write and returns its output.
std::string WriteRtf(const RtfDocument& document, const RtfWriteOptions& options) {
  return Writer(document, options).Write();
}

}  // namespace platform
