#include "platform/ui/rich_edit.h"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include "platform/ui/rtf/rtf_reader.h"
#include "platform/ui/rtf_text_document.h"
#include "platform/ui/rtf/rtf_writer.h"

namespace platform {

namespace {

const char* const kRtfMimeTypes[] = {"text/rtf", "application/rtf", "text/richtext"};

QString RtfMimeType(const QMimeData* source) {
  for (const char* type : kRtfMimeTypes) {
    if (source->hasFormat(QString::fromLatin1(type))) return QString::fromLatin1(type);
  }
  return {};
}

}  // namespace

TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent) { setAcceptRichText(true); }

void TRichEdit::LoadRichText(std::string_view bytes) { LoadDocument(ReadRichText(bytes)); }

void TRichEdit::LoadDocument(const RtfDocument& document) { FillTextDocument(*this->document(), document); }

RtfDocument TRichEdit::Document() const { return DocumentFromTextDocument(*document()); }

std::string TRichEdit::RichText() const {
  RtfWriteOptions options;
  options.defaultFontName = font().family().toStdU16String();
  return WriteRtf(Document(), options);
}

QString TRichEdit::PlainText() const { return QString::fromStdU16String(platform::PlainText(Document())); }

QStringList TRichEdit::Lines() const {
  const QString text = PlainText();
  if (text.isEmpty()) return {};
  return text.split(QStringLiteral("\r\n"));
}

void TRichEdit::SetLines(const QStringList& lines) {
  LoadDocument(DocumentFromPlainText(lines.join(QStringLiteral("\r\n")).toStdU16String()));
}

void TRichEdit::Clear() { clear(); }

void TRichEdit::SetSelectionUnderline(bool underline) {
  QTextCharFormat format;
  format.setFontUnderline(underline);
  mergeCurrentCharFormat(format);
}

bool TRichEdit::canInsertFromMimeData(const QMimeData* source) const {
  return !RtfMimeType(source).isEmpty() || QTextEdit::canInsertFromMimeData(source);
}

void TRichEdit::insertFromMimeData(const QMimeData* source) {
  const QString rtfType = RtfMimeType(source);
  if (source->hasHtml() || rtfType.isEmpty()) {
    QTextEdit::insertFromMimeData(source);
    return;
  }
  const QByteArray bytes = source->data(rtfType);
  QTextDocument pasted;
  pasted.setDefaultFont(font());
  FillTextDocument(pasted, ReadRichText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
  textCursor().insertFragment(QTextDocumentFragment(&pasted));
  ensureCursorVisible();
}

}  // namespace platform
