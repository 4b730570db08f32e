/*
 * Draws and drives an oval colour button. Up and pressed faces are pre-rendered from concentric
 * blended ellipses when the colour or size changes, and Paint copies the one FPressed selects
 * before placing the glyph and caption on it. FPressed is what is drawn, down_ a grouped button's
 * lasting down state, and FMouseDown a left press begun on it; the mouse handlers and
 * MouseEntered/MouseLeft keep them in step. A non-zero group index makes the button a toggle that
 * lifts its same-index siblings when it goes down. Caption accelerators are grabbed as shortcuts
 * and reach Click through event and DialogChar.
 */
#include "apps/quiz/dxfColorButton.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QShortcutEvent>

#include <algorithm>
#include <cmath>

#include "apps/quiz/blend_color.h"
#include "apps/quiz/raster.h"

namespace velimora {

namespace {


int Trunc(double value) { return static_cast<int>(std::trunc(value)); }

// The accelerator of a caption line: the character after a single '&' ("&&" is an
// ampersand); a null character when there is none.
QChar HotKey(const QString& line) {
  // The loop stops one short of the end, so a trailing '&' gives no key; for "Save && &Quit" the
  // pair is skipped and 'Q' is returned.
  for (qsizetype i = 0; i + 1 < line.size(); ++i) {
    if (line[i] != u'&') continue;
    if (line[i + 1] == u'&') {
      ++i;
      continue;
    }
    return line[i + 1];
  }
  return QChar();
}

}  // namespace

// The face image covers every pixel, and mouse tracking delivers moves even with no button held.
TdxfColorButton::TdxfColorButton(QWidget* parent) : QWidget(parent), color_(kWhite), fontColor_(kBlack) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_Hover, false);
  setMouseTracking(true);
  resize(100, 40);
}

TdxfColorButton::~TdxfColorButton() = default;

void TdxfColorButton::SetCaption(const QStringList& lines) {
  caption_ = lines;
  // Old shortcuts are released first, so an accelerator that was removed no longer fires.
  for (auto it = shortcuts_.cbegin(); it != shortcuts_.cend(); ++it) releaseShortcut(it.key());
  shortcuts_.clear();
  for (const QString& line : caption_) {
    const QChar key = HotKey(line);
    // The map turns the shortcut id that an event brings back into the key DialogChar matches.
    if (!key.isNull()) shortcuts_.insert(grabShortcut(QKeySequence::mnemonic(line)), key);
  }
  update();
}

void TdxfColorButton::SetColor(QRgb value) {
  // Alpha is dropped before comparing, so colours that differ only in alpha cause no rebuild.
  value = qRgb(qRed(value), qGreen(value), qBlue(value));
  if (value == color_) return;
  color_ = value;
  RebuildFaces();
  update();
}

void TdxfColorButton::SetDown(bool value) {
  // An ungrouped button is never set down; the change is judged against the drawn state FPressed.
  const bool down = groupIndex_ != 0 ? value : false;
  if (down == FPressed) return;
  FPressed = down;
  down_ = down;
  update();
  if (down) NotifyGroup();
}

void TdxfColorButton::SetGlyph(const QImage& glyph) {
  glyph_ = glyph;
  glyphShown_ = QImage();
  if (!glyph.isNull()) {
    glyphShown_ = glyph.convertToFormat(QImage::Format_ARGB32);
    if (!glyph.hasAlphaChannel()) {
      // Without an alpha channel, the bottom-left pixel's colour marks transparency; glyph_ keeps
      // the untouched image for sizing.
      const QRgb transparent = glyphShown_.pixel(0, glyphShown_.height() - 1);
      for (int y = 0; y < glyphShown_.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(glyphShown_.scanLine(y));
        for (int x = 0; x < glyphShown_.width(); ++x) {
          if (row[x] == transparent) row[x] = 0;
        }
      }
    }
  }
  update();
}

void TdxfColorButton::SetLayout(TdxfButtonLayout value) {
  if (value == layout_) return;
  layout_ = value;
  update();
}

void TdxfColorButton::SetFontColor(QRgb value) {
  fontColor_ = value;
  update();
}

void TdxfColorButton::Click() {
  if (isEnabled() && OnClick) OnClick(this);
}

bool TdxfColorButton::DialogChar(QChar character) {
  for (const QString& line : caption_) {
    const QChar key = HotKey(line);
    // Matching ignores case and needs the button enabled and visible; true tells event the
    // shortcut was handled.
    if (!key.isNull() && key.toUpper() == character.toUpper() && isEnabled() && isVisible()) {
      Click();
      return true;
    }
  }
  return false;
}

void TdxfColorButton::ButtonPressed(int groupIndex, TdxfColorButton* sender) {
  // Only a same-group button, other than the sender, that is drawn pressed is lifted; clearing
  // FMouseDown also drops a press in progress.
  if (groupIndex != groupIndex_ || sender == this || !FPressed) return;
  down_ = false;
  FPressed = false;
  FMouseDown = false;
  update();
}

void TdxfColorButton::NotifyGroup() {
  if (groupIndex_ == 0 || parentWidget() == nullptr) return;
  // Only direct children of the parent are asked, so the members of a group must be siblings.
  const QObjectList children = parentWidget()->children();
  for (QObject* child : children) {
    if (auto* button = qobject_cast<TdxfColorButton*>(child)) button->ButtonPressed(groupIndex_, this);
  }
}

// Two fifths of the way to black: a channel of 255 becomes trunc(-510 / 5 + 255) = 153.
QRgb TdxfColorButton::FaceBase(QRgb color) { return BlendColor(color, kBlack, 2, 5); }

std::vector<TdxfFaceRing> TdxfColorButton::FaceRings(QRgb color, int width, int height, bool pressed) {
  std::vector<TdxfFaceRing> rings;
  const int W = width;
  const int H = height;
  const QRgb base = FaceBase(color);
  const int w10 = W / 10, h10 = H / 10, w5 = W / 5, h5 = H / 5;
  // c is the half-diagonal taken from the integer halves, and colours run over n = 1.2c steps; for
  // 100 x 40, c = trunc(sqrt(50² + 20²)) = 53 and n = 63, so the last ring gets 53/63 of the way
  // to white.
  const int c = Trunc(std::sqrt(static_cast<double>(W / 2) * (W / 2) + static_cast<double>(H / 2) * (H / 2)));
  const int n = Trunc(1.2 * c);
  // A button without a radius (under 2 x 2) shows its base colour alone.
  for (int f = 0; c > 0 && f <= c; ++f) {
    // Ring f shrinks the full rectangle toward the point (w5, h5), where both corners meet at f =
    // c, so the lightest colour gathers at the upper left.
    const TdxfFaceRing ring{Trunc(static_cast<double>(f) * w5 / c), Trunc(static_cast<double>(f) * h5 / c),
                            Trunc(W - static_cast<double>(f) * (W - w5) / c),
                            Trunc(H - static_cast<double>(f) * (H - h5) / c), BlendColor(base, kWhite, f, n)};
    rings.push_back(ring);
    if (pressed && ring.x1 > 3 * w10 && ring.y1 > 3 * h10) break;
  }
  if (!pressed) return rings;
  // The pressed face adds a second gradient inside a box inset by a tenth on each side; it shrinks
  // toward the point four fifths across and down, which lights the lower right.
  const int D = W - 2 * w10, E = H - 2 * h10, D5 = D / 5, E5 = E / 5;
  const int g = Trunc(std::sqrt(static_cast<double>(D / 2) * (D / 2) + static_cast<double>(E / 2) * (E / 2)));
  const int m = Trunc(1.2 * g);
  for (int k = 0; g > 0 && k <= g; ++k) {
    rings.push_back(TdxfFaceRing{w10 + Trunc(static_cast<double>(k) * (D - D5) / g),
                                 h10 + Trunc(static_cast<double>(k) * (E - E5) / g),
                                 w10 + D - Trunc(static_cast<double>(k) * D5 / g),
                                 h10 + E - Trunc(static_cast<double>(k) * E5 / g), BlendColor(base, kWhite, k, m)});
  }
  return rings;
}

void TdxfColorButton::RebuildFaces() {
  const int W = width();
  const int H = height();
  for (bool pressed : {false, true}) {
    QImage& face = pressed ? FDownFace : FUpFace;
    // The size is at least 1 x 1 because a zero-sized QImage is null; a face whose allocation
    // fails stays null and is skipped.
    face = QImage(std::max(W, 1), std::max(H, 1), QImage::Format_RGB32);
    if (face.isNull()) continue;
    // The base colour shows in the corners outside the outermost ellipse.
    face.fill(FaceBase(color_));
    Raster raster(face, W, H);
    for (const TdxfFaceRing& ring : FaceRings(color_, W, H, pressed)) {
      raster.Ellipse(ring.x1, ring.y1, ring.x2, ring.y2, ring.color);
    }
  }
}

void TdxfColorButton::UpdateRegion() {
  const bool visible = parentWidget() != nullptr ? isVisibleTo(parentWidget()) : !isHidden();
  if (visible) {
    // The oval is widened by one pixel on each side, so its edge pixels stay inside the mask.
    setMask(QRegion(-1, -1, width() + 2, height() + 2, QRegion::Ellipse));
  } else {
    // Nothing of the window remains; an empty QRegion would mean "no mask" instead.
    setMask(QRegion(-2, -2, 1, 1));
  }
}

bool TdxfColorButton::InsideRegion(const QPoint& point) const {
  return mask().isEmpty() ? rect().contains(point) : mask().contains(point);
}

TdxfCaptionLayout TdxfColorButton::LayoutCaption(int width, int height, int glyphWidth, int glyphHeight,
                                                 const std::vector<int>& lineWidths, int lineHeight,
                                                 TdxfButtonLayout layout, bool pressed, bool enabled) {
  const int W = width, H = height, gw = glyphWidth, gh = glyphHeight, lh = lineHeight;
  const int th = static_cast<int>(lineWidths.size()) * lh;
  const int tw = lineWidths.empty() ? 0 : *std::max_element(lineWidths.begin(), lineWidths.end());
  const int gap = gw >= 1 && tw >= 1 ? 4 : 0;
  int gx = 0, gy = 0, tx = 0, ty = 0;
  switch (layout) {
    case dxfGlyphLeft:
      gx = (W - gw - gap - tw) / 2;
      gy = (H - gh) / 2;
      tx = gx + gw + gap;
      ty = (H - th) / 2;
      break;
    case dxfGlyphRight:
      tx = (W - gw - gap - tw) / 2;
      gx = tx + tw + gap;
      gy = (H - gh) / 2;
      ty = (H - th) / 2;
      break;
    case dxfGlyphTop:
      gx = (W - gw) / 2;
      gy = (H - gh - th - gap) / 2;
      tx = (W - tw) / 2;
      ty = gy + gh + gap;
      break;
    case dxfGlyphBottom:
      gx = (W - gw) / 2;
      tx = (W - tw) / 2;
      ty = (H - gh - th - gap) / 2;
      gy = ty + th + gap;
      break;
  }
  if (pressed) {
    ++gx;
    ++gy;
    ++tx;
    ++ty;
  }
  TdxfCaptionLayout result;
  result.glyphX = gx;
  result.glyphY = gy;
  for (size_t i = 0; i < lineWidths.size(); ++i) {
    int d = 0;
    if (!enabled) {
      // A disabled line stands in a box narrowed on the left.
      if (layout == dxfGlyphTop || layout == dxfGlyphBottom) {
        d = (tw - lineWidths[i]) / 2;
      } else if (layout == dxfGlyphRight) {
        d = tw - lineWidths[i];
      }
    }
    const int top = ty + static_cast<int>(i) * lh;
    // Each box spans the widest line and is drawn centred; a disabled glyph-right line's box is
    // exactly its own width, flush right.
    result.lines.push_back(TdxfCaptionLayout::Line{tx + d, top, tx + tw, top + lh});
  }
  return result;
}

void TdxfColorButton::DrawCaption(QPainter& painter) {
  const QFontMetrics metrics(font());
  std::vector<int> widths;
  for (const QString& line : caption_) widths.push_back(metrics.horizontalAdvance(line));
  const TdxfCaptionLayout layout =
      LayoutCaption(width(), height(), glyph_.width(), glyph_.height(), widths, metrics.height(), layout_, FPressed,
                    isEnabled());
  if (!glyphShown_.isNull()) painter.drawImage(QPoint(layout.glyphX, layout.glyphY), glyphShown_);
  painter.setFont(font());
  // A disabled caption takes the palette's dark colour, and TextShowMnemonic underlines the
  // accelerator.
  painter.setPen(isEnabled() ? QColor::fromRgb(fontColor_) : palette().color(QPalette::Active, QPalette::Dark));
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const TdxfCaptionLayout::Line& box = layout.lines[i];
    painter.drawText(QRect(box.left, box.top, box.right - box.left, box.bottom - box.top),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, caption_[static_cast<qsizetype>(i)]);
  }
}

void TdxfColorButton::Paint(QPainter& painter) {
  // This also catches a size that no resizeEvent has reported yet, as when RenderToImage is called
  // on a widget that was never shown.
  if (FUpFace.size() != size()) RebuildFaces();
  painter.drawImage(QPoint(0, 0), FPressed ? FDownFace : FUpFace);
  DrawCaption(painter);
}

QImage TdxfColorButton::RenderToImage() {
  // The same painting goes into an off-screen image, which the picture test saves and inspects.
  QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
  QPainter painter(&image);
  Paint(painter);
  return image;
}

void TdxfColorButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter);
}

void TdxfColorButton::resizeEvent(QResizeEvent*) {
  RebuildFaces();
  UpdateRegion();
}

void TdxfColorButton::changeEvent(QEvent* event) {
  // Enabling or disabling the button changes the caption's colour and line boxes, so it needs a
  // repaint.
  if (event->type() == QEvent::FontChange) {
    RebuildFaces();
    update();
  } else if (event->type() == QEvent::EnabledChange) {
    update();
  }
  QWidget::changeEvent(event);
}

bool TdxfColorButton::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut) {
    const auto* shortcut = static_cast<QShortcutEvent*>(event);
    const auto found = shortcuts_.constFind(shortcut->shortcutId());
    if (found != shortcuts_.cend() && DialogChar(found.value())) return true;
  }
  return QWidget::event(event);
}

void TdxfColorButton::SetPressed(bool pressed) {
  if (pressed == FPressed) return;
  FPressed = pressed;
  update();
}

void TdxfColorButton::LeftButtonDown() {
  // A grouped button that is already down shows no press; the release then decides whether it
  // lifts.
  if (!isEnabled() || down_) return;
  FPressed = true;
  FMouseDown = true;
  update();
}

void TdxfColorButton::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // Only a left press begun here can end in Click, and the handler sees every button before the
  // press is drawn.
  if (event->button() == Qt::LeftButton) clicked_ = true;
  if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), at.x(), at.y());
  if (event->button() == Qt::LeftButton) LeftButtonDown();
}

void TdxfColorButton::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // clicked_ is left unset here, so the release that follows a double click fires no Click.
  if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
  if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), at.x(), at.y());
  if (event->button() == Qt::LeftButton) LeftButtonDown();
}

void TdxfColorButton::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const bool left = event->button() == Qt::LeftButton;
  // The platform's part first: a click when released over the rectangle, then the event.
  if (left && clicked_) {
    clicked_ = false;
    // The click test uses the rectangle, not the oval mask.
    if (rect().contains(at)) Click();
  }
  if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), at.x(), at.y());
  if (!left) return;
  const bool before = FPressed;
  // Example: an up grouped button that is pressed and released over itself takes the !down_
  // branch, goes down and lifts its siblings.
  if (groupIndex_ == 0) {
    down_ = FPressed = FMouseDown = false;
  } else if (!FMouseInside || !isEnabled()) {
    // Released away from the button: the press is cancelled and the button keeps the state
    // it had before it.
    FPressed = down_;
    FMouseDown = false;
  } else if (!down_) {
    // A click on a grouped button that is up puts it down and lifts the others of its group.
    down_ = FPressed = FMouseDown = true;
    NotifyGroup();
  } else if (allowAllUp_) {
    // A click on one that is down lifts it only when the group may be all up.
    down_ = FPressed = FMouseDown = false;
  }
  if (FPressed != before) update();
}

// While the left button is held the widget keeps the mouse, and the toolkit reports no
// entering or leaving: the moves tell them.
void TdxfColorButton::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (OnMouseMove) OnMouseMove(this, event->modifiers(), at.x(), at.y());
  // The inside test follows the mask, so leaving the oval counts as leaving even within the
  // rectangle.
  const bool inside = InsideRegion(at);
  if (inside && !FMouseInside) {
    MouseEntered();
  } else if (!inside && FMouseInside) {
    MouseLeft();
  }
}

void TdxfColorButton::enterEvent(QEnterEvent* event) {
  if (!FMouseInside) MouseEntered();
  QWidget::enterEvent(event);
}

void TdxfColorButton::leaveEvent(QEvent* event) {
  if (FMouseInside) MouseLeft();
  QWidget::leaveEvent(event);
}

void TdxfColorButton::MouseEntered() {
  FMouseInside = true;
  // Dragging back in redraws a held press, or keeps a down button drawn down.
  SetPressed(down_ || FMouseDown);
}

void TdxfColorButton::MouseLeft() {
  FMouseInside = false;
  // FMouseDown stays set, so coming back in during the same press shows it pressed again.
  SetPressed(groupIndex_ != 0 ? down_ : false);
}

}  // namespace velimora
