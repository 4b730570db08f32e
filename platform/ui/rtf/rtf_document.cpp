/*
 * Builds and flattens the toolkit-independent document. Paragraphs grow by merged runs, PlainText
 * joins paragraphs and line separators with CR LF, and DocumentFromPlainText splits text back into
 * paragraphs at its line ends.
 */
#include "platform/ui/rtf/rtf_document.h"

namespace platform {

void RtfParagraph::Append(std::u16string_view text, const RtfCharFormat& format) {
  // Empty text adds nothing, so Append never creates an empty run.
  if (text.empty()) return;
  if (!runs.empty() && runs.back().format == format) {
    runs.back().text.append(text);
  } else {
    runs.push_back(RtfRun{std::u16string(text), format});
  }
}

std::u16string RtfParagraph::Text() const {
  std::u16string text;
  for (const RtfRun& run : runs) text += run.text;
  return text;
}

std::u16string PlainText(const RtfDocument& document) {
  std::u16string plain;
  bool first = true;
  for (const RtfParagraph& paragraph : document.paragraphs) {
    if (!first) plain += u"\r\n";
    first = false;
    for (const RtfRun& run : paragraph.runs) {
      for (char16_t c : run.text) {
        if (c == kLineSeparator) {
          plain += u"\r\n";
        } else {
          plain.push_back(c);
        }
      }
    }
  }
  return plain;
}

RtfDocument DocumentFromPlainText(std::u16string_view text) {
  RtfDocument document;
  if (text.empty()) return document;
  const RtfCharFormat plainFormat;
  size_t start = 0;
  // The loop runs one past the end so the last piece is emitted. For example, "a\r\nb" gives "a"
  // and "b", and "a\n" gives "a" plus an empty paragraph with no runs.
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    if (!end && text[i] != u'\r' && text[i] != u'\n') continue;
    RtfParagraph paragraph;
    paragraph.Append(text.substr(start, i - start), plainFormat);
    document.paragraphs.push_back(std::move(paragraph));
    if (!end && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  return document;
}

}  // namespace platform
