/*
 * Builds the labels and colour buttons of the quiz forms and runs their event handlers.
 * HandleEvent catches anything a handler throws and calls platform::ApplicationHandleException
 * inside the catch block, while the exception is still current, so the error ends only that
 * handler.
 */
#include "apps/quiz/form_parts.h"

#include <QLabel>

#include "apps/quiz/dxfColorButton.h"
#include "platform/db/application_exception.h"

namespace velimora {

void HandleEvent(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    platform::ApplicationHandleException();
  }
}

QFont PixelFont(const QString& family, int pixelSize, bool bold) {
  QFont font;
  if (!family.isEmpty()) font.setFamily(family);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  // The colour is set for both WindowText and Text, so it applies whichever of the two roles the
  // widget paints its text with.
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& box, const QFont& font,
                  const QColor& colour) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(box);
  label->setFont(font);
  SetTextColour(label, colour);
  return label;
}

TdxfColorButton* MakeColorButton(QWidget* parent, const char* name, const QString& caption, const QRect& box, QRgb face,
                                 QRgb fontColour, const QFont& font) {
  auto* button = new TdxfColorButton(parent);
  button->setObjectName(name);
  button->setGeometry(box);
  button->SetColor(face);
  button->setFont(font);
  button->SetFontColor(fontColour);
  button->SetCaption({caption});
  return button;
}

}  // namespace velimora
