// Drawing on an RGB image with the platform's pixel conventions, where a toolkit painter
// would differ by a pixel: a line covers its start point up to but not including its end
// point, a rectangle or ellipse box excludes its right and bottom edges. Every operation
// is clipped to the drawing area (the top-left width x height of the image), so no
// coordinate can write outside it.
#pragma once

#include <QImage>
#include <QRgb>

namespace velimora {

class Raster {
 public:
  // Draws on the top-left width x height part of `image` (Format_RGB32).
  Raster(QImage& image, int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }

  void Pixel(int x, int y, QRgb color);
  // Fills x1 <= x < x2, y1 <= y < y2.
  void Fill(int x1, int y1, int x2, int y2, QRgb color);
  // From (x1, y1) towards (x2, y2), the end point excluded; one pixel wide.
  void Line(int x1, int y1, int x2, int y2, QRgb color);
  // A filled ellipse in the box x1 <= x < x2, y1 <= y < y2: the pixels whose centres lie
  // inside it.
  void Ellipse(int x1, int y1, int x2, int y2, QRgb color);
  // The platform's 3-D frame: `width` nested rings, top and left edges in `top`, bottom and
  // right in `bottom`; the rectangle (right and bottom exclusive) shrinks by `width`.
  void Frame3D(int& left, int& top, int& right, int& bottom, QRgb topColor, QRgb bottomColor, int width);

 private:
  QImage& image_;
  int width_;
  int height_;
};

}  // namespace velimora
