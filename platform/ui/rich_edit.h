// The rich edit of the two programs: a text widget that shows and edits formatted text and
// loads and saves it as RTF in the form a Windows rich edit writes Turkish text (see
// rtf_reader.h and rtf_writer.h).
//
// Plain text is the visible text with paragraphs joined by CR LF (see rtf_document.h); it is
// read from the widget's own document, never through QTextEdit::toPlainText, which turns
// no-break spaces into spaces. Lines are the plain text split at CR LF, and setting lines
// loads them joined by CR LF, so that Lines and SetLines carry a text over unchanged.
//
// Text pasted from elsewhere comes in as HTML where the source offers it, else as RTF
// through our reader, else as plain text; whatever came in is saved by the RTF writer.
#pragma once

#include <QStringList>
#include <QTextEdit>

#include <string>
#include <string_view>

#include "platform/ui/rtf/rtf_document.h"

namespace platform {

class TRichEdit : public QTextEdit {
  Q_OBJECT

 public:
  explicit TRichEdit(QWidget* parent = nullptr);

  // RTF bytes, or code page 1254 text when they do not begin with "{\rtf".
  void LoadRichText(std::string_view bytes);
  void LoadDocument(const RtfDocument& document);

  RtfDocument Document() const;
  std::string RichText() const;

  QString PlainText() const;
  QStringList Lines() const;
  void SetLines(const QStringList& lines);

  void Clear();
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }

  // Adds or removes underline on the selection; without a selection, on the text typed next.
  virtual void SetSelectionUnderline(bool underline);

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace platform
