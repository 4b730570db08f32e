// TdxfColorButton: an oval push button. Its face is a radial gradient from a darkened form
// of Color at the rim to near white at a highlight in the upper left, like a lit domed lens;
// pressed, a second inner gradient with its highlight in the lower right makes it look
// sunken. Over the face stand an optional glyph and a caption of one or more lines. Buttons
// of the same parent and GroupIndex behave as speed buttons: at most one of them stays down.
//
// The window is clipped to the ellipse with the box (-1, -1, W + 1, H + 1), set on every
// resize (an empty region while the button is hidden), so presses and the cursor entering
// and leaving count only inside the ellipse. Both faces are drawn into cached images on
// resize, colour and font changes; a paint copies one and draws the caption.
#pragma once

#include <QImage>
#include <QMap>
#include <QRgb>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace velimora {

enum TdxfButtonLayout : uint8_t { dxfGlyphLeft, dxfGlyphRight, dxfGlyphTop, dxfGlyphBottom };

// One filled ellipse of a face gradient: box x1 <= x < x2, y1 <= y < y2.
struct TdxfFaceRing {
  int x1, y1, x2, y2;
  QRgb color;
  bool operator==(const TdxfFaceRing&) const = default;
};

// Where DrawCaption puts the glyph and each caption line (boxes right and bottom exclusive).
struct TdxfCaptionLayout {
  int glyphX = 0, glyphY = 0;
  struct Line {
    int left, top, right, bottom;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> lines;
};

class TdxfColorButton : public QWidget {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(TdxfColorButton* sender)>;
  using TMouseEvent =
      std::function<void(TdxfColorButton* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
  using TMouseMoveEvent = std::function<void(TdxfColorButton* sender, Qt::KeyboardModifiers shift, int x, int y)>;

  // 100 x 40, white, no caption, no glyph, not grouped.
  explicit TdxfColorButton(QWidget* parent = nullptr);
  ~TdxfColorButton() override;

  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool value) { allowAllUp_ = value; }
  const QStringList& Caption() const { return caption_; }
  void SetCaption(const QStringList& lines);
  // Only the red, green and blue bytes are used.
  QRgb Color() const { return color_; }
  void SetColor(QRgb value);
  // An ungrouped button never stays down.
  bool Down() const { return down_; }
  void SetDown(bool value);
  const QImage& Glyph() const { return glyph_; }
  // Drawn transparent: the colour of its bottom-left pixel does not show.
  void SetGlyph(const QImage& glyph);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value) { groupIndex_ = value; }
  TdxfButtonLayout Layout() const { return layout_; }
  void SetLayout(TdxfButtonLayout value);
  // The colour of the caption (the font's colour); the font is the widget's font.
  QRgb FontColor() const { return fontColor_; }
  void SetFontColor(QRgb value);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  // Fires OnClick, only while the button is enabled.
  virtual void Click();
  // A dialog character: clicks the button when it is the accelerator ("&x") of a caption
  // line and the button can take the focus. True when handled.
  bool DialogChar(QChar character);
  // Another button of the parent went down: a button of the same group that shows its
  // down face comes up.
  void ButtonPressed(int groupIndex, TdxfColorButton* sender);

  bool Pressed() const { return FPressed; }
  bool MouseIsDown() const { return FMouseDown; }
  bool MouseInside() const { return FMouseInside; }
  const QImage& UpFace() const { return FUpFace; }
  const QImage& DownFace() const { return FDownFace; }
  // The picture as a paint draws it.
  QImage RenderToImage();

  // The face's base colour: Color darkened to three fifths.
  static QRgb FaceBase(QRgb color);
  // The rings of a face, outer then (pressed) inner, in drawing order.
  static std::vector<TdxfFaceRing> FaceRings(QRgb color, int width, int height, bool pressed);
  static TdxfCaptionLayout LayoutCaption(int width, int height, int glyphWidth, int glyphHeight,
                                         const std::vector<int>& lineWidths, int lineHeight, TdxfButtonLayout layout,
                                         bool pressed, bool enabled);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void RebuildFaces();
  void UpdateRegion();
  void NotifyGroup();
  void Paint(QPainter& painter);
  void DrawCaption(QPainter& painter);
  void LeftButtonDown();
  void MouseEntered();
  void MouseLeft();
  bool InsideRegion(const QPoint& point) const;
  void SetPressed(bool pressed);

  QRgb color_;
  QRgb fontColor_;
  bool down_ = false;
  bool FPressed = false;
  bool FMouseDown = false;
  bool FMouseInside = false;
  bool clicked_ = false;  // a left press began here; a release inside the rectangle clicks
  QStringList caption_;
  QImage FUpFace;
  QImage FDownFace;
  QImage glyph_;
  QImage glyphShown_;  // the glyph with its transparent colour cleared
  TdxfButtonLayout layout_ = dxfGlyphLeft;
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  QMap<int, QChar> shortcuts_;  // accelerator shortcut id -> its character
};

}  // namespace velimora
