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

}  // namespace
}  // namespace varnoka::ui
