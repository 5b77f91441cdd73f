// SPDX-License-Identifier: Apache-2.0
// Everything the dialog draws itself lives in a 500 x 500 logical space
// stretched over the client area, so the banner and the preview keep their
// share of the window whatever its size in pixels.
#pragma once

#include <QPainter>
#include <QRect>
#include <QSize>
#include <cmath>

namespace varnoka::ui {

inline constexpr int kLogicalExtent = 500;

inline constexpr QRect kBannerRect{0, 0, 500, 100};
inline constexpr QRect kPreviewRect{156, 125, 188, 235};

inline void MapLogicalSpace(QPainter& painter, QSize client) {
  painter.setWindow(0, 0, kLogicalExtent, kLogicalExtent);
  painter.setViewport(0, 0, client.width(), client.height());
}

// The pixels a logical rectangle covers in a client area of the given size:
// those whose centres lie inside it once it is scaled, the rule the painter
// fills by.
inline QRect ToClient(const QRect& logical, QSize client) {
  const auto edge = [](int v, int extent) {
    return static_cast<int>(std::floor(static_cast<double>(v) * extent / kLogicalExtent + 0.5));
  };
  const int left = edge(logical.left(), client.width());
  const int top = edge(logical.top(), client.height());
  const int right = edge(logical.left() + logical.width(), client.width());
  const int bottom = edge(logical.top() + logical.height(), client.height());
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace varnoka::ui
