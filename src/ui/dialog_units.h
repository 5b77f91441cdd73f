// SPDX-License-Identifier: Apache-2.0
// The dialog templates place every control in dialog units: a quarter of the
// dialog font's average character width across and an eighth of its height
// down. Measuring the font the way the templates' platform did keeps the
// layout in proportion to the text it holds.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

namespace varnoka::ui {

struct BaseUnits {
  int x = 0;
  int y = 0;
};

// x: the width of "A".."Z" and "a".."z" over 52, rounded; y: the cell height,
// with ascent and descent each rounded up to whole pixels.
BaseUnits BaseUnitsOf(const QFont& font);

// value * numerator / denominator, rounded half away from zero, as the
// templates' platform scales dialog units.
int MulDiv(int value, int numerator, int denominator);

// A template rectangle (position and size in dialog units) in pixels.
QRect DialogRect(int x, int y, int cx, int cy, BaseUnits units);

// The same at `scale` times its size, each value rounded; scale 1 is the
// rectangle above exactly.
QRect DialogRect(int x, int y, int cx, int cy, BaseUnits units, double scale);

// How much a dialog of `natural` size must shrink, at most 1, to fit with
// its frame and title bar into `available`, the screen less its panels:
// both ways by the same factor, so the layout keeps its proportions.
double FitScale(QSize natural, QSize available);

// A font of `tenths` tenths of a point on a screen of `dpi` dots per inch,
// held at the whole pixel height the templates' platform rounds it to.
QFont PointFont(const QString& face, int tenths, qreal dpi);

}  // namespace varnoka::ui
