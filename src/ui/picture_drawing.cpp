// SPDX-License-Identifier: Apache-2.0
#include "ui/picture_drawing.h"

namespace varnoka::ui {

QImage ToQImage(const Picture& picture) {
  if (!picture.IsValid()) return {};
  const int width = static_cast<int>(picture.GetWidth());
  const int height = static_cast<int>(picture.GetHeight());
  QImage image(width, height, QImage::Format_ARGB32);
  if (image.isNull()) return {};
  const std::optional<RGBQUAD>& transparent = picture.GetTransparentColor();
  for (int y = 0; y < height; ++y) {
    // Image row 0 is the top; the picture's row 0 is the bottom.
    const uint32_t source_row = static_cast<uint32_t>(height - 1 - y);
    QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const RGBQUAD c = picture.PixelInside(static_cast<uint32_t>(x), source_row);
      // The reserved byte carries no colour, so only blue, green and red
      // decide whether a pixel is the transparent one.
      const bool clear = transparent && transparent->rgbRed == c.rgbRed &&
                         transparent->rgbGreen == c.rgbGreen && transparent->rgbBlue == c.rgbBlue;
      out[x] = qRgba(c.rgbRed, c.rgbGreen, c.rgbBlue, clear ? 0 : 255);
    }
  }
  return image;
}

bool DrawStretched(const QImage& image, QPainter* painter, int x, int y, int cx, int cy) {
  if (image.isNull() || painter == nullptr || cx == 0 || cy == 0) return false;
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter->drawImage(QRectF(x, y, cx, cy), image);
  painter->restore();
  return true;
}

bool DrawStretched(const Picture& picture, QPainter* painter, int x, int y, int cx, int cy) {
  if (!picture.IsValid() || painter == nullptr || cx == 0 || cy == 0) return false;
  return DrawStretched(ToQImage(picture), painter, x, y, cx, cy);
}

}  // namespace varnoka::ui
