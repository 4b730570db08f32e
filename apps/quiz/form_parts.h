// What the quiz runner's two forms build their controls from, and how their event handlers
// meet errors: an error goes to the application's default error display and ends the
// handler that raised it, as it would end any handler, without unwinding into the event loop.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QRgb>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace velimora {

class TdxfColorButton;

// Runs an event handler; an error it raises is shown by the default error display.
void HandleEvent(const std::function<void()>& handler);

// A font of `family` (the application's when empty) sized in pixels.
QFont PixelFont(const QString& family, int pixelSize, bool bold);

void SetTextColour(QWidget* widget, const QColor& colour);

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& box, const QFont& font,
                  const QColor& colour = Qt::black);

TdxfColorButton* MakeColorButton(QWidget* parent, const char* name, const QString& caption, const QRect& box, QRgb face,
                                 QRgb fontColour, const QFont& font);

}  // namespace velimora
