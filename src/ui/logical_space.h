// Everything the dialog draws itself lives in a 500 x 500 logical space
// stretched over the client area, so the banner and the preview keep their
// share of the window whatever its size in pixels.
#pragma once

#include <QPainter>
#include <QRect>
#include <QSize>

namespace varnoka::ui {

inline constexpr int kLogicalExtent = 500;

inline constexpr QRect kBannerRect{0, 0, 500, 100};
inline constexpr QRect kPreviewRect{156, 125, 188, 235};

inline void MapLogicalSpace(QPainter& painter, QSize client) {
  painter.setWindow(0, 0, kLogicalExtent, kLogicalExtent);
  painter.setViewport(0, 0, client.width(), client.height());
}

// Where a logical rectangle lands in a client area of the given size.
inline QRect ToClient(const QRect& logical, QSize client) {
  const auto x = [&](int v) { return v * client.width() / kLogicalExtent; };
  const auto y = [&](int v) { return v * client.height() / kLogicalExtent; };
  return QRect(
      QPoint(x(logical.left()), y(logical.top())),
      QPoint(x(logical.left() + logical.width()) - 1, y(logical.top() + logical.height()) - 1));
}

}  // namespace varnoka::ui
