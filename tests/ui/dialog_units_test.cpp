// SPDX-License-Identifier: Apache-2.0
#include "ui/dialog_units.h"

#include <gtest/gtest.h>

#include <QFontInfo>

namespace varnoka::ui {
namespace {

TEST(DialogUnitsTest, ScaleRoundsHalfAwayFromZero) {
  struct Case {
    int value, num, den, expected;
  };
  const Case cases[] = {
      {518, 6, 4, 777}, {309, 13, 8, 502}, {115, 6, 4, 173},  // 172.5 rounds up
      {-5, 3, 2, -8},   {80, 96, 720, 11}, {195, 96, 720, 26},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.value, c.num, c.den), c.expected)
        << c.value << " * " << c.num << " / " << c.den;
  }
}

// The templates were laid out in 8-point Arial; its metric twin must measure
// the same, or every control moves.
TEST(DialogUnitsTest, ArialAtEightPointsHasItsBaseUnits) {
  const QFont font = PointFont(QStringLiteral("Arial"), 80, 96);
  EXPECT_EQ(font.pixelSize(), 11);
  EXPECT_EQ(QFontInfo(font).family().toStdString(), "Liberation Sans");
  const BaseUnits units = BaseUnitsOf(font);
  EXPECT_EQ(units.x, 6);
  EXPECT_EQ(units.y, 13);
  EXPECT_EQ(DialogRect(17, 283, 488, 21, units), QRect(26, 460, 732, 34));
}

// The main dialog is 777 x 502 pixels at 96 dpi; a window manager's frame
// and title bar need room beside it.
TEST(DialogUnitsTest, FitScaleShrinksBothWaysByTheTighterFactor) {
  struct Case {
    const char* name;
    QSize available;
    double scale;
  };
  const Case cases[] = {
      {"room to spare", QSize(1280, 1024), 1.0},
      {"exactly room", QSize(777 + 8, 502 + 36), 1.0},
      // 1280 x 1024 at scale 2, less a panel: the width binds.
      {"too narrow", QSize(640, 488), (640.0 - 8) / 777},
      {"too low", QSize(1000, 400), (400.0 - 36) / 502},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(FitScale(QSize(777, 502), c.available), c.scale);
  }
}

TEST(DialogUnitsTest, ScaledRectanglesKeepTheirProportions) {
  const BaseUnits units{6, 13};
  EXPECT_EQ(DialogRect(17, 283, 488, 21, units, 1.0), DialogRect(17, 283, 488, 21, units));
  // 25.5 x 459.875 at 732 x 34.125, halved and rounded.
  EXPECT_EQ(DialogRect(17, 283, 488, 21, units, 0.5), QRect(13, 230, 366, 17));
}

}  // namespace
}  // namespace varnoka::ui
