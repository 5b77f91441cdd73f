// SPDX-License-Identifier: Apache-2.0
#include "ui/picture_drawing.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/logical_space.h"

namespace varnoka::ui {
namespace {

constexpr QRgb kCanvas = 0xFF102030;

QImage Canvas(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(kCanvas);
  return image;
}

// Column x from the left, row y from the bottom, each pixel its own colour.
Picture Numbered(uint32_t w, uint32_t h) {
  return varnoka::testing::MakePicture(w, h, [](uint32_t x, uint32_t y) {
    return RGBQUAD{static_cast<uint8_t>(10 * x), static_cast<uint8_t>(10 * y), 200, 0};
  });
}

QRgb NumberedColour(int x, int y_from_bottom) {
  return qRgb(200, 10 * y_from_bottom, 10 * x);
}

TEST(DrawStretchedTest, DrawsNothingWithoutPictureTargetOrArea) {
  const Picture picture = Numbered(2, 2);
  const Picture empty;
  struct Case {
    const char* name;
    const Picture* picture;
    bool painter;
    int cx, cy;
  };
  const Case cases[] = {
      {"no picture", &empty, true, 4, 4},
      {"no painter", &picture, false, 4, 4},
      {"zero width", &picture, true, 0, 4},
      {"zero height", &picture, true, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage canvas = Canvas(4, 4);
    QPainter painter(&canvas);
    EXPECT_FALSE(DrawStretched(*c.picture, c.painter ? &painter : nullptr, 0, 0, c.cx, c.cy));
    painter.end();
    EXPECT_TRUE(canvas == Canvas(4, 4));
  }
}

TEST(DrawStretchedTest, StretchesUprightWithTheNearestPixel) {
  // 3 x 2 into 9 x 8: each source pixel becomes a clean 3 x 4 block, and the
  // picture's bottom row lands at the bottom.
  QImage canvas = Canvas(11, 10);
  QPainter painter(&canvas);
  ASSERT_TRUE(DrawStretched(Numbered(3, 2), &painter, 1, 1, 9, 8));
  painter.end();
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 11; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const bool inside = x >= 1 && x < 10 && y >= 1 && y < 9;
      const QRgb expected = inside ? NumberedColour((x - 1) / 3, 1 - (y - 1) / 4) : kCanvas;
      EXPECT_EQ(canvas.pixel(x, y), expected);
    }
  }
}

TEST(DrawStretchedTest, LeavesTransparentPixelsUndrawn) {
  Picture picture = Numbered(2, 1);
  picture.SetTransparentColor(RGBQUAD{0, 0, 200, 77});  // pixel (0, 0); reserved byte differs
  QImage canvas = Canvas(4, 2);
  QPainter painter(&canvas);
  ASSERT_TRUE(DrawStretched(picture, &painter, 0, 0, 4, 2));
  painter.end();
  EXPECT_EQ(canvas.pixel(0, 0), kCanvas);
  EXPECT_EQ(canvas.pixel(1, 1), kCanvas);
  EXPECT_EQ(canvas.pixel(2, 0), NumberedColour(1, 0));
  EXPECT_EQ(canvas.pixel(3, 1), NumberedColour(1, 0));
}

TEST(DrawStretchedTest, PaletteAndGreyPicturesShowTheirColours) {
  Picture grey;
  ASSERT_TRUE(grey.Create(2, 1, 8).ok());
  grey.SetGreyRamp();
  grey.Row(0)[0] = 30;
  grey.Row(0)[1] = 220;
  const QImage image = ToQImage(grey);
  EXPECT_EQ(image.pixel(0, 0), qRgb(30, 30, 30));
  EXPECT_EQ(image.pixel(1, 0), qRgb(220, 220, 220));
}

TEST(DrawStretchedTest, LogicalRectanglesScaleWithTheClientArea) {
  // The preview's rectangle on a client area 1000 x 250.
  QImage canvas = Canvas(1000, 250);
  QPainter painter(&canvas);
  MapLogicalSpace(painter, canvas.size());
  const Picture solid = varnoka::testing::MakePicture(1, 1, [](uint32_t, uint32_t) {
    return RGBQUAD{255, 255, 255, 0};
  });
  ASSERT_TRUE(DrawStretched(solid, &painter, 156, 125, 188, 235));
  painter.end();
  const QRect expected = ToClient(kPreviewRect, canvas.size());
  EXPECT_EQ(expected, QRect(312, 63, 376, 117));  // 62.5 .. 180 in pixels
  EXPECT_EQ(canvas.pixel(expected.topLeft()), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(expected.bottomRight()), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(expected.left() - 1, expected.top()), kCanvas);
  EXPECT_EQ(canvas.pixel(expected.right() + 1, expected.bottom()), kCanvas);
  EXPECT_EQ(canvas.pixel(expected.left(), expected.bottom() + 1), kCanvas);
}

}  // namespace
}  // namespace varnoka::ui
