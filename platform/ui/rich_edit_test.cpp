/*
 * Exercises TRichEdit against the RTF reader and document model. The tests load RTF and plain
 * bytes into the widget, save and reload them, paste HTML and RTF through the system clipboard,
 * and type text in the widget font. They also underline a selection and run Lines and SetLines
 * both ways. Most checks either compare the widget's text with the parser's own plain text, or
 * reread the saved RTF with ReadRtf and inspect the runs it gives.
 */
#include "platform/ui/rich_edit.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

#include "platform/ui/rtf/rtf_reader.h"
#include "platform/ui/rtf_text_document.h"

namespace platform {
namespace {

const char* const kSample =
    "{\\rtf1\\ansi\\ansicpg1254\\deff0\\deflang1055{\\fonttbl{\\f0\\fnil\\fcharset162 Times New Roman;}}\r\n"
    "\\viewkind4\\uc1\\pard\\b\\f0\\fs28 A\\'e7\\'fdlar\\'fdn \\ul toplam\\'fd\\ulnone  ka\\'e7t\\'fdr?\\par\r\n"
    "\\b0 \\u601?ki\\~bo\\line \\'fe\\tab x\\par\\par\r\n}";

// Pastes through the clipboard, as a user does.
void Paste(TRichEdit& edit, QMimeData* mime) {
  // The clipboard takes ownership of the QMimeData, so callers allocate it with new and never
  // delete it.
  QGuiApplication::clipboard()->setMimeData(mime);
  edit.paste();
}

// QTextCursor::charFormat gives the format of the character before the cursor, so the cursor is
// set one past position to read the character at position. The const_cast is there because
// QTextCursor takes a non-const document.
QTextCharFormat FormatAt(const QTextDocument& doc, int position) {
  QTextCursor cursor(const_cast<QTextDocument*>(&doc));
  cursor.setPosition(position + 1);
  return cursor.charFormat();
}

TEST(RichEdit, LoadsRtfIntoTheWidget) {
  TRichEdit edit;
  edit.LoadRichText(kSample);
  // The \line inside the second paragraph becomes CR LF in plain text. The empty paragraph left by
  // the final \par\par gives the trailing CR LF and the empty fourth line.
  EXPECT_EQ(edit.PlainText(), QString::fromUtf8("Açıların toplamı kaçtır?\r\nəki\u00A0bo\r\nş\tx\r\n"));
  EXPECT_EQ(edit.Lines(), (QStringList{QString::fromUtf8("Açıların toplamı kaçtır?"),
                                       QString::fromUtf8("əki\u00A0bo"), QString::fromUtf8("ş\tx"), QString()}));
  // The widget shows what the parse gave: same text as the parser's own plain text.
  EXPECT_EQ(edit.PlainText().toStdU16String(), PlainText(ReadRtf(kSample)));
  const QTextDocument& doc = *edit.document();
  // There are three blocks, not four: the \line stays a line separator inside the second block and
  // does not start a new one.
  EXPECT_EQ(doc.blockCount(), 3);
  const QTextCharFormat first = FormatAt(doc, 0);
  EXPECT_EQ(first.fontWeight(), QFont::Bold);
  EXPECT_FALSE(first.fontUnderline());
  EXPECT_EQ(first.fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
  // \fs28 is in half points, so the size is 14 points.
  EXPECT_DOUBLE_EQ(first.fontPointSize(), 14.0);
  EXPECT_TRUE(FormatAt(doc, 10).fontUnderline());  // "toplamı"
  EXPECT_FALSE(FormatAt(doc, 18).fontUnderline());
}

TEST(RichEdit, SaveAndReloadKeepTextAndFormatting) {
  TRichEdit edit;
  edit.LoadRichText(kSample);
  const std::string saved = edit.RichText();
  TRichEdit again;
  again.LoadRichText(saved);
  EXPECT_EQ(again.PlainText(), edit.PlainText());
  // Comparing the parsed documents, not only the text, checks that fonts, runs and formats survive
  // the save. The last check requires the writer to reproduce its own output byte for byte.
  EXPECT_EQ(again.Document(), edit.Document());
  EXPECT_EQ(again.RichText(), saved);
}

TEST(RichEdit, PastedHtmlSurvivesSaveAndReload) {
  TRichEdit edit;
  auto* mime = new QMimeData;
  mime->setHtml(QString::fromUtf8(
      "<p><span style=\"font-family:'Liberation Serif'; font-size:19px; font-weight:700\">Çalış</span> "
      "<u>ğüşİ</u>&nbsp;<span style=\"color:#ff0000\">kırmızı</span> ə</p><p><i>ikinci</i></p>"));
  Paste(edit, mime);
  const QString plain = edit.PlainText();
  // &nbsp; arrives as U+00A0, and the second <p> becomes a CR LF paragraph break.
  EXPECT_EQ(plain, QString::fromUtf8("Çalış ğüşİ\u00A0kırmızı ə\r\nikinci"));
  TRichEdit again;
  again.LoadRichText(edit.RichText());
  EXPECT_EQ(again.PlainText(), plain);
  const RtfDocument doc = again.Document();
  ASSERT_EQ(doc.paragraphs.size(), 2u);
  const auto& runs = doc.paragraphs[0].runs;
  // Differently formatted pieces of the first paragraph cannot be merged by RtfParagraph::Append,
  // so at least four runs remain.
  ASSERT_GE(runs.size(), 4u);
  EXPECT_TRUE(runs[0].format.bold);
  EXPECT_EQ(doc.fonts.at(static_cast<size_t>(runs[0].format.font)).name, u"Liberation Serif");
  EXPECT_EQ(runs[0].format.sizeHalfPoints, 28);  // 19 px
  bool underlined = false, red = false;
  for (const RtfRun& run : runs) {
    if (run.text == u"ğüşİ") underlined = run.format.underline;
    if (run.text == u"kırmızı") red = run.format.color == RtfColor{255, 0, 0};
  }
  EXPECT_TRUE(underlined);
  EXPECT_TRUE(red);
  EXPECT_TRUE(doc.paragraphs[1].runs.at(0).format.italic);
}

TEST(RichEdit, PastedRtfGoesThroughTheReader) {
  TRichEdit edit;
  auto* mime = new QMimeData;
  // No text/html is offered, so the paste falls back to RTF and goes through ReadRtf.
  mime->setData(QStringLiteral("text/rtf"), QByteArray("{\\rtf1\\ansi\\ansicpg1254 {\\b G\\'fczel}}"));
  Paste(edit, mime);
  EXPECT_EQ(edit.PlainText(), QString::fromUtf8("Güzel"));
  EXPECT_TRUE(edit.Document().paragraphs.at(0).runs.at(0).format.bold);
}

TEST(RichEdit, TypedTextIsSavedInTheWidgetFont) {
  TRichEdit edit;
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(19);
  font.setBold(true);
  // The expected RTF requires the widget font to be saved as font 0 with charset 162 and bold,
  // with the 19 px size written as \fs28.
  edit.setFont(font);
  edit.textCursor().insertText(QStringLiteral("Soru"));
  const std::string rtf = edit.RichText();
  EXPECT_NE(rtf.find("\\fcharset162 Times New Roman;"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\b\\f0\\fs28 Soru\\b0\\par"), std::string::npos) << rtf;
}

TEST(RichEdit, LocalisedFontAliasIsShownByFamilyAndSavedAsWritten) {
  TRichEdit edit;
  // The font name is stored as written, for saving, while the widget is expected to show only the
  // family.
  edit.LoadRichText("{\\rtf1{\\fonttbl{\\f0\\fcharset162 Times New Roman TUR;}}\\f0 a\\par}");
  EXPECT_EQ(FormatAt(*edit.document(), 0).fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
  EXPECT_NE(edit.RichText().find("Times New Roman TUR;"), std::string::npos);
}

TEST(RichEdit, UnderlineOnTheSelection) {
  TRichEdit edit;
  edit.LoadRichText("{\\rtf1 bir iki \\ul \\'fc\\'e7\\par}");
  QTextCursor cursor = edit.textCursor();
  // Positions count characters in the single block: "bir " is 0 to 3, "iki" is 4 to 6, the space
  // is 7 and "üç" is 8 to 9.
  cursor.setPosition(4);
  cursor.setPosition(7, QTextCursor::KeepAnchor);  // "iki"
  edit.setTextCursor(cursor);
  edit.SetSelectionUnderline(true);
  cursor.setPosition(8);
  cursor.setPosition(10, QTextCursor::KeepAnchor);  // "üç"
  edit.setTextCursor(cursor);
  // Removing the underline from "üç" makes it match the plain space before it, so the reread has
  // three runs rather than four.
  edit.SetSelectionUnderline(false);
  const RtfDocument doc = ReadRtf(edit.RichText());
  ASSERT_EQ(doc.paragraphs.size(), 1u) << edit.RichText();
  const auto& runs = doc.paragraphs[0].runs;
  ASSERT_EQ(runs.size(), 3u) << edit.RichText();
  EXPECT_EQ(runs[0].text, u"bir ");
  EXPECT_FALSE(runs[0].format.underline);
  EXPECT_EQ(runs[1].text, u"iki");
  EXPECT_TRUE(runs[1].format.underline);
  EXPECT_EQ(runs[2].text, u" üç");
  EXPECT_FALSE(runs[2].format.underline);
}

TEST(RichEdit, LinesClearReadOnlyAndVisibility) {
  TRichEdit edit;
  // The empty middle line checks that SetLines keeps empty paragraphs and that Lines gives them
  // back.
  const QStringList lines{QString::fromUtf8("Doğru"), QString(), QString::fromUtf8("cevap\u00A0A")};
  edit.SetLines(lines);
  EXPECT_EQ(edit.Lines(), lines);
  EXPECT_EQ(edit.PlainText(), QString::fromUtf8("Doğru\r\n\r\ncevap\u00A0A"));
  TRichEdit copy;
  copy.SetLines(edit.Lines());
  EXPECT_EQ(copy.PlainText(), edit.PlainText());
  edit.Clear();
  EXPECT_TRUE(edit.PlainText().isEmpty());
  EXPECT_TRUE(edit.Lines().isEmpty());
  // Bytes without the "{\rtf" prefix are read as code page 1254 plain text.
  edit.LoadRichText("plain \xFE");
  EXPECT_EQ(edit.PlainText(), QString::fromUtf8("plain ş"));
  edit.SetReadOnly(true);
  EXPECT_TRUE(edit.ReadOnly());
  edit.hide();
  EXPECT_TRUE(edit.isHidden());
  edit.show();
  EXPECT_FALSE(edit.isHidden());
}

}  // namespace
}  // namespace platform
