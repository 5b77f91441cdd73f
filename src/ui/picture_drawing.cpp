// SPDX-License-Identifier: Apache-2.0
#include "ui/picture_drawing.h"

#include "image/decoder_registry.h"
#include "ui/shell_texts.h"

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

bool LoadShownJpeg(Picture& picture, const std::string& path) {
  if (FindDecoder(ImageFormatCode::kJpeg) != nullptr) {
    return picture.Load(path, ImageFormatCode::kJpeg).ok();
  }
  const QImage read = QImage(FromEnginePath(path)).convertToFormat(QImage::Format_RGB888);
  Picture fresh;
  if (read.isNull() ||
      !fresh.Create(static_cast<uint32_t>(read.width()), static_cast<uint32_t>(read.height()), 24)
           .ok()) {
    return false;
  }
  for (int y = 0; y < read.height(); ++y) {
    // Image row 0 is the top; the picture's row 0 is the bottom.
    const uchar* in = read.constScanLine(y);
    uint8_t* out = fresh.Row(static_cast<uint32_t>(read.height() - 1 - y));
    for (int x = 0; x < read.width(); ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  picture.Swap(fresh);
  return true;
}

}  // namespace varnoka::ui
