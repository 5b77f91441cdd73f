// SPDX-License-Identifier: Apache-2.0
#include "ui/dialog_units.h"

#include <QFontMetricsF>
#include <QtMath>
#include <cstdlib>

namespace varnoka::ui {

BaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The platform measures the 52 letters in whole pixels and halves the
  // rounded-up width of 26: (cx / 26 + 1) / 2.
  const int cx = qRound(letters);
  BaseUnits units;
  units.x = (cx / 26 + 1) / 2;
  units.y = qCeil(metrics.ascent()) + qCeil(metrics.descent());
  return units;
}

int MulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = std::llabs(static_cast<long long>(denominator)) / 2;
  const long long rounded = (product >= 0) == (denominator >= 0)
                                ? (std::llabs(product) + half) / std::llabs(denominator)
                                : -((std::llabs(product) + half) / std::llabs(denominator));
  return static_cast<int>(rounded);
}

QRect DialogRect(int x, int y, int cx, int cy, BaseUnits units) {
  return QRect(MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(cx, units.x, 4),
               MulDiv(cy, units.y, 8));
}

QRect DialogRect(int x, int y, int cx, int cy, BaseUnits units, double scale) {
  if (scale == 1.0) return DialogRect(x, y, cx, cy, units);
  const auto across = [&](int v) { return qRound(v * units.x * scale / 4.0); };
  const auto down = [&](int v) { return qRound(v * units.y * scale / 8.0); };
  return QRect(across(x), down(y), across(cx), down(cy));
}

double FitScale(QSize natural, QSize available) {
  // Room for a window manager's frame, which is not known before the window
  // is first shown: a border each side and a title bar.
  constexpr int kFrameWidth = 2 * 4;
  constexpr int kFrameHeight = 4 + 32;
  if (natural.isEmpty() || available.isEmpty()) return 1.0;
  const double across = static_cast<double>(available.width() - kFrameWidth) / natural.width();
  const double down = static_cast<double>(available.height() - kFrameHeight) / natural.height();
  return qBound(0.1, qMin(across, down), 1.0);
}

QFont PointFont(const QString& face, int tenths, qreal dpi) {
  QFont font(face);
  font.setPixelSize(qMax(1, MulDiv(tenths, qRound(dpi), 720)));
  return font;
}

}  // namespace varnoka::ui
