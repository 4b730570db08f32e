#include "platform/ui/rtf/rtf_writer.h"

#include <gtest/gtest.h>

#include "platform/text/unicode_text.h"
#include "platform/ui/rtf/rtf_reader.h"

namespace platform {
namespace {

RtfCharFormat Format(bool bold, bool underline, int size) {
  RtfCharFormat f;
  f.bold = bold;
  f.underline = underline;
  f.font = 0;
  f.sizeHalfPoints = size;
  return f;
}

TEST(RtfWriter, WritesAsARichEditDoes) {
  RtfDocument doc;
  doc.fonts.push_back(RtfFont{u"Times New Roman", kTurkishCharset});
  RtfParagraph p;
  p.Append(u"Açıların ", Format(true, false, 28));
  p.Append(u"toplamı", Format(true, true, 28));
  p.Append(u" kaçtır?", Format(true, false, 28));
  doc.paragraphs.push_back(p);
  EXPECT_EQ(WriteRtf(doc),
            "{\\rtf1\\ansi\\ansicpg1254\\deff0\\deflang1055{\\fonttbl{\\f0\\fnil\\fcharset162 Times New Roman;}}\r\n"
            "\\viewkind4\\uc1\\pard\\b\\f0\\fs28 A\\'e7\\'fdlar\\'fdn \\ul toplam\\'fd\\ulnone  ka\\'e7t\\'fdr?\\b0\\par\r\n"
            "}");
}

// A format that runs to the end of a paragraph is closed before the paragraph mark, so that
// text after it (a later paragraph, or text appended to what was written) does not take
// the format over.
TEST(RtfWriter, FormatsOpenAtTheEndOfAParagraphAreClosed) {
  struct Case {
    const char* name;
    void (*set)(RtfCharFormat&);
    const char* closing;
  } cases[] = {
      {"bold", [](RtfCharFormat& f) { f.bold = true; }, "\\b0\\par"},
      {"italic", [](RtfCharFormat& f) { f.italic = true; }, "\\i0\\par"},
      {"underline", [](RtfCharFormat& f) { f.underline = true; }, "\\ulnone\\par"},
      {"strike", [](RtfCharFormat& f) { f.strike = true; }, "\\strike0\\par"},
      {"superscript", [](RtfCharFormat& f) { f.vertical = RtfVerticalAlign::Superscript; }, "\\nosupersub\\par"},
      {"colour", [](RtfCharFormat& f) { f.color = RtfColor{255, 0, 0}; }, "\\cf0\\par"},
      {"highlight", [](RtfCharFormat& f) { f.highlight = RtfColor{0, 255, 0}; }, "\\highlight0\\par"},
  };
  for (const Case& c : cases) {
    RtfCharFormat format;
    c.set(format);
    RtfDocument doc;
    RtfParagraph formatted;
    formatted.Append(u"A", format);
    doc.paragraphs = {formatted, RtfParagraph{}};
    std::string rtf = WriteRtf(doc);
    EXPECT_NE(rtf.find(std::string(" A") + c.closing), std::string::npos) << c.name << ": " << rtf;

    // Text appended after the last paragraph mark starts without the format.
    ASSERT_EQ(rtf.back(), '}');
    rtf.pop_back();
    const RtfDocument back = ReadRtf(rtf + "later\\par}");
    ASSERT_EQ(back.paragraphs.size(), 3u) << c.name;
    ASSERT_EQ(back.paragraphs[2].runs.size(), 1u) << c.name;
    const RtfCharFormat& later = back.paragraphs[2].runs[0].format;
    RtfCharFormat plain;
    plain.font = later.font;
    plain.sizeHalfPoints = later.sizeHalfPoints;
    EXPECT_EQ(later, plain) << c.name;
    RtfCharFormat first = back.paragraphs[0].runs.at(0).format;
    first.font = format.font;
    first.sizeHalfPoints = format.sizeHalfPoints;
    EXPECT_EQ(first, format) << c.name;
  }
}

TEST(RtfWriter, EscapesAndCharactersBeyondTheCodePage) {
  RtfDocument doc;
  RtfParagraph p;
  p.Append(u"{a\\b}\tc\u2028d\u00A0e\u00AD" u"f\u2011g ə√😀€", RtfCharFormat{});
  doc.paragraphs.push_back(p);
  const std::string rtf = WriteRtf(doc);
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil\\fcharset162 Times New Roman;}}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\{a\\\\b\\}\\tab c\\line d\\~e\\-f\\_g \\u601?\\u8730?\\u-10179?\\u-8704?\\'80\\par\r\n}"),
            std::string::npos)
      << rtf;
  for (char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_EQ(PlainText(ReadRtf(rtf)), PlainText(doc));
}

TEST(RtfWriter, ColourTableAndSymbolFont) {
  RtfDocument doc;
  doc.fonts = {RtfFont{u"Arial", kTurkishCharset}, RtfFont{u"Symbol", kTurkishCharset}, RtfFont{u"A;B", 162}};
  RtfParagraph p;
  RtfCharFormat red;
  red.font = 0;
  red.color = RtfColor{255, 0, 0};
  red.highlight = RtfColor{0, 255, 0};
  p.Append(u"kırmızı", red);
  RtfCharFormat symbol;
  symbol.font = 1;
  p.Append(u"\uF0B7\uF061a", symbol);
  RtfCharFormat odd;
  odd.font = 2;
  p.Append(u"x", odd);
  doc.paragraphs.push_back(p);
  const std::string rtf = WriteRtf(doc);
  EXPECT_NE(rtf.find("{\\f1\\fnil\\fcharset2 Symbol;}{\\f2\\fnil\\fcharset162 A\\'3bB;}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\cf1\\highlight2 k\\'fdrm\\'fdz\\'fd"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\'b7a\\u97?"), std::string::npos) << rtf;
  const RtfDocument back = ReadRtf(rtf);
  EXPECT_EQ(PlainText(back), u"kırmızı\uF0B7\uF061ax");
  EXPECT_EQ(back.fonts.at(2).name, u"A;B");
  EXPECT_EQ(back.paragraphs.at(0).runs.at(0).format.color, (RtfColor{255, 0, 0}));
  EXPECT_EQ(back.paragraphs.at(0).runs.at(0).format.highlight, (RtfColor{0, 255, 0}));
  // No colour, no colour table.
  EXPECT_EQ(WriteRtf(ReadRtf("{\\rtf1 a}")).find("colortbl"), std::string::npos);
}

// A symbol font's text is glyph numbers: its glyphs are written as bytes and read back as
// glyphs, and any other character is written so that it does not turn into a glyph.
TEST(RtfWriter, SymbolFontGlyphsAreBytes) {
  RtfDocument doc;
  doc.fonts = {RtfFont{u"Wingdings", kSymbolCharset}};
  RtfCharFormat symbol;
  symbol.font = 0;
  RtfParagraph p;
  const std::u16string text = u"\uF07B\uF05C\uF07D\uF020\uF061a\uF0FF\t\uF01F{\u00E7\u2028\uF041";
  p.Append(text, symbol);
  doc.paragraphs.push_back(p);
  const std::string rtf = WriteRtf(doc);
  EXPECT_NE(rtf.find("\\f0\\{\\\\\\} a\\u97?\\'ff\\tab\\u-4065?\\u123?\\u231?\\line A\\par"),
            std::string::npos)
      << rtf;
  const RtfDocument back = ReadRtf(rtf);
  ASSERT_EQ(back.paragraphs.size(), 1u);
  ASSERT_EQ(back.paragraphs[0].runs.size(), 1u);
  EXPECT_EQ(back.paragraphs[0].runs[0].text, text);
}

TEST(RtfWriter, EmptyDocumentsAndEmptyParagraphs) {
  EXPECT_EQ(PlainText(ReadRtf(WriteRtf(RtfDocument{}))), u"");
  EXPECT_TRUE(ReadRtf(WriteRtf(RtfDocument{})).paragraphs.empty());
  const RtfDocument twoLines = ReadRtf("{\\rtf1 X\\par\\par}");
  EXPECT_EQ(PlainText(ReadRtf(WriteRtf(twoLines))), u"X\r\n");
}

// What the writer writes reads back to the same document, and a second pass changes
// nothing: write(read(write(read(x)))) == write(read(x)).
TEST(RtfWriter, RoundTripIsStable) {
  const char* const fixtures[] = {
      "{\\rtf1\\ansi\\ansicpg1254\\deff0\\deflang1055{\\fonttbl{\\f0\\fnil\\fcharset162 Times New Roman;}}"
      "\\viewkind4\\uc1\\pard\\b\\f0\\fs28 A\\'e7\\'fdlar\\'fdn \\ul toplam\\'fd\\ulnone  ka\\'e7t\\'fdr?\\par}",
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss MS Sans Serif;}{\\f1\\fcharset2 Symbol;}{\\f2\\fcharset162 Times New Roman "
      "TUR;}}\\plain\\f2\\fs28\\b So\\'f0uk\\plain\\f0 \\'fd{\\f1\\'b7}\\par }",
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\pard\\qc\\li720\\fi-180 a{\\b\\cf1 b}\\par\\pard\\qj\\sb120 "
      "\\super c\\sub d\\nosupersub\\strike e\\par\\par}",
      "{\\rtf1 \\u601?\\u-10179?\\u-8704? tab\\tab line\\line nb\\~sp\\-h\\_\\{\\}\\\\ \\'80\\par}",
      "{\\rtf1\\ansi\\ansicpg1254 {\\fonttbl{\\f0\\fcharset204 Arial Cyr;}}\\f0\\'c0\\'e1 x}",
      "plain \xFD\xFE text\r\nsecond line\r\n",
      "{\\rtf1 a\\fs1 b\\fs3276 c\\highlight7 d}",
  };
  for (const char* fixture : fixtures) {
    const RtfDocument first = ReadRichText(fixture);
    const std::string written = WriteRtf(first);
    const RtfDocument second = ReadRtf(written);
    EXPECT_EQ(PlainText(second), PlainText(first)) << fixture;
    const std::string rewritten = WriteRtf(second);
    EXPECT_EQ(WriteRtf(ReadRtf(rewritten)), rewritten) << fixture;
    ASSERT_EQ(second.paragraphs.size(), first.paragraphs.size()) << fixture;
    for (size_t i = 0; i < first.paragraphs.size(); ++i) {
      EXPECT_EQ(second.paragraphs[i].format, first.paragraphs[i].format) << fixture;
      const auto& a = first.paragraphs[i].runs;
      const auto& b = second.paragraphs[i].runs;
      ASSERT_EQ(a.size(), b.size()) << fixture;
      for (size_t r = 0; r < a.size(); ++r) {
        EXPECT_EQ(a[r].text, b[r].text);
        EXPECT_EQ(a[r].format.bold, b[r].format.bold);
        EXPECT_EQ(a[r].format.italic, b[r].format.italic);
        EXPECT_EQ(a[r].format.underline, b[r].format.underline);
        EXPECT_EQ(a[r].format.vertical, b[r].format.vertical);
        EXPECT_EQ(a[r].format.color, b[r].format.color);
      }
    }
  }
}

}  // namespace
}  // namespace platform
