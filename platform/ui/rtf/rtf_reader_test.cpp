/*
 * Checks ReadRtf and ReadRichText with gtest. Whole samples of rich edit output are checked for
 * their text, runs, fonts and formats. A parameterized table of small inputs is compared as UTF-8
 * plain text. Further tests cover the code page chosen by the current font, symbol-font glyphs,
 * formatting scoped to groups, paragraph format, very deep nesting, and input that is not RTF.
 */
#include "platform/ui/rtf/rtf_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/unicode_text.h"

namespace platform {
namespace {

// Reads the input, flattens it with PlainText and converts it to UTF-8; as the cases below expect,
// paragraphs come out joined by "\r\n".
std::string Plain(std::string_view rtf) { return Utf16ToUtf8(PlainText(ReadRtf(rtf))); }

const char* const kRichEditSample =
    "{\\rtf1\\ansi\\ansicpg1254\\deff0\\deflang1055{\\fonttbl{\\f0\\fnil\\fcharset162 Times New Roman;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
    "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\b\\f0\\fs28 A\\'e7\\'fdlar\\'fdn \\ul "
    "toplam\\'fd\\ulnone  ka\\'e7t\\'fdr?\\par\r\n}\r\n";

TEST(RtfReader, RichEditTurkishSample) {
  const RtfDocument doc = ReadRtf(kRichEditSample);
  EXPECT_EQ(Utf16ToUtf8(PlainText(doc)), "Açıların toplamı kaçtır?");
  ASSERT_EQ(doc.paragraphs.size(), 1u);
  const auto& runs = doc.paragraphs[0].runs;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(Utf16ToUtf8(runs[0].text), "Açıların ");
  EXPECT_EQ(Utf16ToUtf8(runs[1].text), "toplamı");
  EXPECT_EQ(Utf16ToUtf8(runs[2].text), " kaçtır?");
  EXPECT_TRUE(runs[1].format.underline);
  EXPECT_FALSE(runs[0].format.underline);
  EXPECT_FALSE(runs[2].format.underline);
  for (const RtfRun& run : runs) {
    EXPECT_TRUE(run.format.bold);
    EXPECT_EQ(run.format.sizeHalfPoints, 28);
    ASSERT_EQ(run.format.font, 0);
  }
  ASSERT_EQ(doc.fonts.size(), 1u);
  EXPECT_EQ(doc.fonts[0].name, u"Times New Roman");
  EXPECT_EQ(doc.fonts[0].charset, 162);
}

// \f0 has no \fcharset under \ansi, so its \'fd decodes as Western ý. \plain clears bold, so run 1
// (" ý") is not bold. The group {\f1 ...} selects the symbol font, giving a third run holding
// glyph U+F0B7.
TEST(RtfReader, OldRichEditWithPerFontCharset) {
  // The default font has no character set, so its bytes are Western; the Turkish font's
  // bytes are 1254.
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss MS Sans Serif;}{\\f1\\froman\\fcharset2 Symbol;}\r\n"
      "{\\f2\\froman\\fcharset162 Times New Roman;}}{\\colortbl\\red0\\green0\\blue0;}\r\n"
      "\\deflang1055\\pard\\plain\\f2\\fs28\\b So\\'f0uk\\plain\\f0  \\'fd{\\f1\\'b7}\\par }";
  const RtfDocument doc = ReadRtf(rtf);
  EXPECT_EQ(Utf16ToUtf8(PlainText(doc)), "Soğuk ý\uf0b7");
  ASSERT_EQ(doc.paragraphs[0].runs.size(), 3u);
  EXPECT_TRUE(doc.paragraphs[0].runs[0].format.bold);
  EXPECT_FALSE(doc.paragraphs[0].runs[1].format.bold);
}

// name becomes the test's suffix, rtf is the input and plain is the expected UTF-8 text.
struct TextCase {
  const char* name;
  const char* rtf;
  const char* plain;
};

class RtfReaderText : public ::testing::TestWithParam<TextCase> {};

// Prints the input when the comparison fails.
TEST_P(RtfReaderText, PlainText) { EXPECT_EQ(Plain(GetParam().rtf), GetParam().plain) << GetParam().rtf; }

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfReaderText,
    ::testing::Values(
        TextCase{"TurkishHexLowerAndUpper", "{\\rtf1\\ansi\\ansicpg1254 \\'e7\\'C7\\'f0\\'D0\\'fd\\'DD\\'f6\\'D6\\'fe\\'DE\\'fc\\'DC\\'e2\\'ee\\'fb}",
                 "çÇğĞıİöÖşŞüÜâîû"},
        TextCase{"TurkishAsUnicode", "{\\rtf1\\ansi\\uc1 \\u351?\\u350?\\u305?\\u304?\\u287?\\u286?}", "şŞıİğĞ"},
        TextCase{"PunctuationOf1254", "{\\rtf1\\ansi\\ansicpg1254 \\'80\\'91\\'92\\'93\\'94\\'95\\'96\\'97\\'85}",
                 "€‘’“”•–—…"},
        TextCase{"BeyondCodePage", "{\\rtf1\\ansi\\ansicpg1254 \\u601?\\u8730?\\u-3913?}", "ə√\uf0b7"},
        TextCase{"SurrogatePair", "{\\rtf1 \\u-10179?\\u-8704?}", "😀"},
        TextCase{"LoneSurrogate", "{\\rtf1 a\\u-10179?b}", "a\xEF\xBF\xBD" "b"},
        TextCase{"FallbackOfTwo", "{\\rtf1\\uc2\\u351 abc}", "şc"},
        TextCase{"FallbackOfNone", "{\\rtf1\\uc0\\u351 abc}", "şabc"},
        TextCase{"FallbackIsAByteEscape", "{\\rtf1\\ansicpg1254\\u351\\'fex}", "şx"},
        TextCase{"FallbackEndsAtGroupEnd", "{\\rtf1 {\\uc3\\u351 a}bc}", "şbc"},
        TextCase{"UcIsScopedToTheGroup", "{\\rtf1 {\\uc0 x}\\u351 ab}", "xşb"},
        TextCase{"NestedGroups", "{\\rtf1 a{\\b b{\\i c{{{d}}}}e}f}", "abcdef"},
        TextCase{"UnknownWordsAndDestinations",
                 "{\\rtf1 x\\foo y{\\*\\bar hidden {nested}}{\\stylesheet{\\s1 Normal;}}z\\unknown123 w}", "xyzw"},
        TextCase{"FieldShowsItsResult",
                 "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt here}}.}", "see here."},
        TextCase{"ListNumbersAreNotText", "{\\rtf1 {\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt}item\\par}", "item"},
        TextCase{"BinaryDataIsSkipped", "{\\rtf1 a{\\pict\\bin4 {{}}}b}", "ab"},
        TextCase{"FinalParAddsNoLine", "{\\rtf1 X\\par}", "X"},
        TextCase{"EmptyLastParagraph", "{\\rtf1 X\\par\\par}", "X\r\n"},
        TextCase{"TextAfterLastPar", "{\\rtf1 X\\par Y}", "X\r\nY"},
        TextCase{"LineTabAndSpecials", "{\\rtf1 a\\line b\\tab c\\~d\\-e\\_f\\{\\}\\\\}",
                 "a\r\nb\tc\xC2\xA0" "d\xC2\xAD" "e\xE2\x80\x91" "f{}\\"},
        TextCase{"BackslashNewlineIsPar", "{\\rtf1 a\\\r\nb\\\nc}", "a\r\nb\r\nc"},
        TextCase{"LineEndsAsCharactersEndParagraphs", "{\\rtf1 a\\u13?\\u10?b\\'0dc\\'0ad\\u8233?e}",
                 "a\r\nbc\r\nd\r\ne"},
        TextCase{"BareLineEndsAreIgnored", "{\\rtf1 a\r\nb\rc\nd}", "abcd"},
        TextCase{"NamedCharacters", "{\\rtf1 \\lquote\\rquote\\ldblquote\\rdblquote\\bullet\\endash\\emdash}",
                 "‘’“”•–—"},
        TextCase{"TableRow", "{\\rtf1 \\trowd a\\cell b\\cell\\row c\\par}", "a\tb\r\nc"},
        TextCase{"TextAfterTheDocumentIsIgnored", "{\\rtf1 a}b{c}", "a"},
        TextCase{"EndsInsideAControlWord", "{\\rtf1 ab\\par c\\b", "ab\r\nc"},
        TextCase{"EndsInsideAnEscape", "{\\rtf1 ab\\'f", "ab"},
        TextCase{"EndsInsideAGroup", "{\\rtf1\\ansi\\ansicpg1254{\\fonttbl{\\f0 Arial;}}\\f0 Merhaba d\\'fc{\\b nya",
                 "Merhaba dünya"},
        TextCase{"EndsInsideTheFontTable", "{\\rtf1{\\fonttbl{\\f0 Ari", ""},
        TextCase{"ParameterOverflow", "{\\rtf1 \\u99999999999999999999 a\\fs-99999999999 b\\uc99999999999 \\u65 xyz}",
                 "\xEF\xBF\xBF" "bA"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The table gives f0 no charset, f1 Turkish 162, f2 Cyrillic 204, f3 symbol, and f4 its own
// \cpg1254. \f9 is absent from it.
TEST(RtfReader, CodePageFollowsTheCurrentFont) {
  const std::string table =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fnil\\fcharset162 Arial;}{\\f2\\fcharset204 Arial;}"
      "{\\f3\\fcharset2 Symbol;}{\\f4\\cpg1254 X;}}";
  EXPECT_EQ(Plain(table + "\\f0\\'fd}"), "ý");      // \ansi alone is Western
  EXPECT_EQ(Plain(table + "\\f1\\'fd}"), "ı");      // the font's Turkish character set
  EXPECT_EQ(Plain(table + "\\f2\\'c0\\'e1}"), "Аб");  // Cyrillic
  EXPECT_EQ(Plain(table + "\\f3\\'b7}"), "\uf0b7");  // symbol glyph number
  EXPECT_EQ(Plain(table + "\\f4\\'f0}"), "ğ");      // a font's own code page
  EXPECT_EQ(Plain(table + "\\f9\\'fd}"), "ý");      // unknown font: the document code page
  EXPECT_EQ(Plain("{\\rtf1\\ansi\\ansicpg1254\\'fd\\'fe}"), "ış");
  EXPECT_EQ(Plain("{\\rtf1\\ansi\\ansicpg1254 Raw \xFD\xFE}"), "Raw ış");  // raw 8-bit bytes
}

// Every printable byte of a symbol font is a glyph number, whether written as it is, as
// \'hh or as an escaped brace; control bytes, control words and \uN keep their meaning.
TEST(RtfReader, SymbolFontBytesAreGlyphs) {
  // \deff1 makes Arial the default font, but \f0 then selects the symbol font for every body.
  const std::string table = "{\\rtf1\\ansi\\ansicpg1254\\deff1{\\fonttbl{\\f0\\fcharset2 Symbol;}{\\f1 Arial;}}\\f0 ";
  struct Case {
    const char* body;
    const char16_t* text;
  };
  // Rows 2 and 6 mark the edges. Row 2: the space between "a" and "b" is a glyph, U+F020. Row 6:
  // {\f1 ...} decodes \'e7 normally, "b" is a glyph again after the group, and \plain returns to
  // the default font f1, so "c" is plain text.
  const Case cases[] = {
      {"a\\'e1}", u"\uF061\uF0E1"},
      {"a b\\'61\\'20}", u"\uF061\uF020\uF062\uF061\uF020"},
      {"\\{\\}\\\\}", u"\uF07B\uF07D\uF05C"},
      {"a\\tab b\\'09c\\line d\\~}", u"\uF061\t\uF062\t\uF063\u2028\uF064\u00A0"},
      {"\\u97?\\u945?x}", u"a\u03B1\uF078"},
      {"{\\f1 a\\'e7}b{\\plain c}}", u"a\u00E7\uF062c"},
  };
  for (const Case& c : cases) {
    const RtfDocument doc = ReadRtf(table + c.body);
    std::u16string text;
    // Joins paragraph Text() with no separator, so \line shows here as U+2028 rather than as a
    // line end.
    for (const RtfParagraph& paragraph : doc.paragraphs) text += paragraph.Text();
    EXPECT_EQ(text, c.text) << c.body;
  }
  // A symbol font's name is text in the document's code page.
  const RtfDocument named = ReadRtf("{\\rtf1\\ansicpg1254{\\fonttbl{\\f0\\fcharset2 Sembol\\'fc;}}\\f0 x}");
  ASSERT_EQ(named.fonts.size(), 1u);
  EXPECT_EQ(named.fonts[0].name, u"Sembol\u00FC");
  EXPECT_EQ(named.fonts[0].charset, 2);
}

TEST(RtfReader, FormattingIsScopedToGroupsAndPlainResets) {
  // The colour table's leading ';' is entry 0, so \cf1 and \highlight1 are red and \cf2 is blue.
  // Ten runs follow, one for each of the letters a to j.
  const RtfDocument doc = ReadRtf(
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
      "a{\\b b{\\i\\ul c}\\cf1 d}\\strike e\\strike0\\super f\\nosupersub\\cf2\\highlight1 g\\plain h\\ulw i\\ul0 j}");
  const auto& runs = doc.paragraphs.at(0).runs;
  ASSERT_EQ(runs.size(), 10u);
  EXPECT_EQ(runs[0].text, u"a");
  EXPECT_EQ(runs[0].format, RtfCharFormat{});
  EXPECT_TRUE(runs[1].format.bold && !runs[1].format.italic);
  EXPECT_TRUE(runs[2].format.bold && runs[2].format.italic && runs[2].format.underline);
  EXPECT_TRUE(runs[3].format.bold && !runs[3].format.underline);
  EXPECT_EQ(runs[3].format.color, (RtfColor{255, 0, 0}));
  EXPECT_FALSE(runs[4].format.bold);  // the group's bold ended with it
  EXPECT_FALSE(runs[4].format.color.has_value());
  EXPECT_TRUE(runs[4].format.strike);
  EXPECT_EQ(runs[5].format.vertical, RtfVerticalAlign::Superscript);
  EXPECT_EQ(runs[6].format.color, (RtfColor{0, 0, 255}));
  EXPECT_EQ(runs[6].format.highlight, (RtfColor{255, 0, 0}));
  // \plain resets every character format, including the colour and highlight set before it.
  EXPECT_EQ(runs[7].format, RtfCharFormat{});
  EXPECT_TRUE(runs[8].format.underline);
  EXPECT_FALSE(runs[9].format.underline);
}

TEST(RtfReader, ParagraphFormat) {
  // The second \pard resets the paragraph format, so the paragraph holding b has the default
  // format. \fi-180 checks a negative parameter.
  const RtfDocument doc = ReadRtf("{\\rtf1\\pard\\qc\\li720\\ri360\\fi-180\\sb120\\sa60 a\\par\\pard b\\par}");
  ASSERT_EQ(doc.paragraphs.size(), 2u);
  const RtfParagraphFormat& f = doc.paragraphs[0].format;
  EXPECT_EQ(f.alignment, RtfAlignment::Center);
  EXPECT_EQ(f.leftIndent, 720);
  EXPECT_EQ(f.rightIndent, 360);
  EXPECT_EQ(f.firstIndent, -180);
  EXPECT_EQ(f.spaceBefore, 120);
  EXPECT_EQ(f.spaceAfter, 60);
  EXPECT_EQ(doc.paragraphs[1].format, RtfParagraphFormat{});
}

TEST(RtfReader, DeepNestingIsDroppedNotRecursed) {
  std::string rtf = "{\\rtf1 a";
  // 300 levels exceed kMaxRtfGroupDepth (256), so the whole group holding "b" is dropped and the
  // text resumes with "c".
  rtf += std::string(300, '{') + "b" + std::string(300, '}');
  rtf += "c}";
  EXPECT_EQ(Plain(rtf), "ac");
  // Far deeper than any stack, and unclosed.
  EXPECT_EQ(Plain("{\\rtf1 x" + std::string(1'000'000, '{') + "y"), "x");
}

TEST(RtfReader, NonRtfIsCodePage1254Text) {
  // A truncated prefix is not RTF; the full five bytes are needed.
  EXPECT_FALSE(IsRtf("{\\rt"));
  EXPECT_TRUE(IsRtf("{\\rtf1}"));
  // "\xFD" "f" is split so the escape does not take "f" as a hex digit. \xFD decodes as ı under
  // 1254.
  EXPECT_EQ(Utf16ToUtf8(PlainText(ReadRichText("S\xFDn\xFD" "f\r\nDers"))), "Sınıf\r\nDers");
  // Lone "\n" and "\r" also end paragraphs, and the trailing line end stays in the text.
  EXPECT_EQ(Utf16ToUtf8(PlainText(ReadRichText("a\nb\rc\r\n"))), "a\r\nb\r\nc\r\n");
  EXPECT_TRUE(ReadRichText("").paragraphs.empty());
}

}  // namespace
}  // namespace platform
