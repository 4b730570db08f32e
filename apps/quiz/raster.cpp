/*
 * Draws pixels, filled rectangles, lines, ellipses and 3-D frames onto a QImage, clipped to an
 * area fixed at construction. Fill does most of the work: horizontal and vertical lines and each
 * row of an ellipse go through it, and its clipping keeps them inside the area. Sloped lines are
 * plotted point by point through Pixel, which drops any point outside the area. Frame3D draws each
 * of its rings with four Line calls.
 */
#include "apps/quiz/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velimora {

Raster::Raster(QImage& image, int width, int height)
    : image_(image),
      width_(std::clamp(width, 0, image.isNull() ? 0 : image.width())),
      height_(std::clamp(height, 0, image.isNull() ? 0 : image.height())) {}

void Raster::Pixel(int x, int y, QRgb color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Each pixel is written as one 32-bit word, so this relies on the image having a 32-bit format.
  reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = color;
}

void Raster::Fill(int x1, int y1, int x2, int y2, QRgb color) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, width_);
  y2 = std::min(y2, height_);
  for (int y = y1; y < y2; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
    // std::max turns an empty or reversed span into nothing; for example x1 = 10, x2 = 5 fills no
    // pixels.
    std::fill(row + x1, row + std::max(x1, x2), color);
  }
}

void Raster::Line(int x1, int y1, int x2, int y2, QRgb color) {
  if (x1 == x2) {  // vertical, the common case: clipped without walking
    if (y1 < y2) {
      // Going down, rows y1 through y2 - 1 are filled.
      Fill(x1, y1, x1 + 1, y2, color);
    } else if (y1 > y2) {
      // Going up, the end point y2 is left out; for example from y 9 to y 5 fills rows 6 through
      // 9.
      Fill(x1, y2 + 1, x1 + 1, y1 + 1, color);
    }
    return;
  }
  if (y1 == y2) {
    if (x1 < x2) {
      Fill(x1, y1, x2, y1 + 1, color);
    } else {
      // Going left, the end is likewise excluded; for example from x 9 to x 5 covers columns 6
      // through 9.
      Fill(x2 + 1, y1, x1 + 1, y1 + 1, color);
    }
    return;
  }
  // Bresenham, stopping before the end point.
  const long dx = std::labs(static_cast<long>(x2) - x1);
  // dy is kept negative for the error term; long keeps the differences of extreme int coordinates
  // from overflowing.
  const long dy = -std::labs(static_cast<long>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  long error = dx + dy;
  int x = x1;
  int y = y1;
  // The loop stops as soon as the point reaches (x2, y2), before plotting it, so the end point is
  // never drawn.
  while (x != x2 || y != y2) {
    Pixel(x, y, color);
    const long e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y += sy;
    }
  }
}

void Raster::Ellipse(int x1, int y1, int x2, int y2, QRgb color) {
  // An empty or reversed box draws nothing.
  if (x2 <= x1 || y2 <= y1) return;
  const double cx = (static_cast<double>(x1) + x2) / 2;
  const double cy = (static_cast<double>(y1) + y2) / 2;
  const double a = (static_cast<double>(x2) - x1) / 2;
  const double b = (static_cast<double>(y2) - y1) / 2;
  for (int y = std::max(y1, 0); y < std::min(y2, height_); ++y) {
    // The distance of the row's pixel centre from the ellipse centre, in units of the half height;
    // rows outside the area are skipped by the loop bounds.
    const double dy = (y + 0.5 - cy) / b;
    // The half width of the ellipse at this row's centre; max(0.0, ...) guards against a slightly
    // negative value from rounding.
    const double half = a * std::sqrt(std::max(0.0, 1 - dy * dy));
    // Pixels x with |x + 0.5 - cx| <= half.
    const int from = static_cast<int>(std::ceil(cx - half - 0.5));
    const int to = static_cast<int>(std::floor(cx + half - 0.5));
    // Columns are clamped to the box so that rounding cannot spill past it. For example, box 0..4
    // gives cx = 2 and a = 2, so the middle row gives from 0 and to 3 and fills columns 0 through
    // 3.
    Fill(std::max(from, x1), y, std::min(to, x2 - 1) + 1, y + 1, color);
  }
}

void Raster::Frame3D(int& left, int& top, int& right, int& bottom, QRgb topColor, QRgb bottomColor, int width) {
  // The rings are drawn with inclusive right and bottom coordinates; this is undone at the end.
  --bottom;
  --right;
  for (; width > 0; --width) {
    // Once the rectangle is used up, the remaining width is still taken off every side, so the
    // caller's rectangle always shrinks by the full width.
    if (left > right || top > bottom) {  // nothing left to frame
      left += width;
      top += width;
      right -= width;
      bottom -= width;
      break;
    }
    // Top colour: (left, bottom) up to (left, top), then to (right, top), the last point left out.
    Line(left, bottom, left, top, topColor);
    Line(left, top, right, top, topColor);
    // Bottom colour: (right, top) down to (right, bottom), then to (left - 1, bottom), likewise.
    Line(right, top, right, bottom, bottomColor);
    // The line ends at left - 1 because its end point is excluded, so (left, bottom) is still
    // drawn.
    Line(right, bottom, left - 1, bottom, bottomColor);
    ++left;
    ++top;
    --right;
    --bottom;
  }
  // Back to exclusive right and bottom coordinates for the caller.
  ++bottom;
  ++right;
}

}  // namespace velimora
