// SPDX-License-Identifier: Apache-2.0
#include "image/component_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnoka {
namespace {

struct ComponentForm {
  uint32_t width, height, precision;
  bool is_signed;
  std::vector<int32_t> samples;  // top row first
};

ComponentImage MakeImage(const std::vector<ComponentForm>& forms) {
  ComponentImage image;
  for (const ComponentForm& s : forms) {
    EXPECT_TRUE(image.AddComponent(s.width, s.height, s.precision, s.is_signed).ok());
    image.components.back().samples = s.samples;
  }
  return image;
}

struct Expected {
  uint32_t x, y;  // y from the bottom
  uint8_t red, green, blue;
};

// Expected levels: the low 8 bits where the precision is kept; where it is
// scaled, round(v * 255 / max), which for 16 bits is ImageMagick's (v + 128)
// / 257 and for other maxvals netpbm's pamdepth rule.
TEST(ComponentImageTest, ConvertsByTheGroupRules) {
  struct Case {
    const char* name;
    std::vector<ComponentForm> components;
    uint32_t bpp;
    bool grey_ramp;  // IsGrayScale of the result
    std::vector<Expected> pixels;
  };
  const Case cases[] = {
      {"8-bit grey keeps its samples, top row at the top",
       {{2, 2, 8, false, {10, 20, 30, 40}}},
       8,
       true,
       {{0, 1, 10, 10, 10}, {1, 1, 20, 20, 20}, {0, 0, 30, 30, 30}, {1, 0, 40, 40, 40}}},
      {"1-bit grey: black and white",
       {{2, 1, 1, false, {0, 1}}},
       1,
       false,
       {{0, 0, 0, 0, 0}, {1, 0, 255, 255, 255}}},
      {"4-bit grey: ramp of i * 17",
       {{3, 1, 4, false, {0, 7, 15}}},
       4,
       false,
       {{0, 0, 0, 0, 0}, {1, 0, 119, 119, 119}, {2, 0, 255, 255, 255}}},
      {"signed 8-bit grey: the low 8 bits",
       {{3, 1, 8, true, {-1, -128, 5}}},
       8,
       true,
       {{0, 0, 255, 255, 255}, {1, 0, 128, 128, 128}, {2, 0, 5, 5, 5}}},
      {"three equal components: red, green, blue",
       {{2, 1, 8, false, {1, 2}}, {2, 1, 8, false, {3, 4}}, {2, 1, 8, false, {5, 6}}},
       24,
       false,
       {{0, 0, 1, 3, 5}, {1, 0, 2, 4, 6}}},
      {"three 1-bit components stay 0 and 1",
       {{1, 1, 1, false, {1}}, {1, 1, 1, false, {0}}, {1, 1, 1, false, {1}}},
       24,
       false,
       {{0, 0, 1, 0, 1}}},
      {"RGBA: the first three components",
       {{1, 1, 8, false, {9}},
        {1, 1, 8, false, {8}},
        {1, 1, 8, false, {7}},
        {1, 1, 8, false, {200}}},
       24,
       false,
       {{0, 0, 9, 8, 7}}},
      {"components of unequal size: grey from the first",
       {{2, 2, 8, false, {1, 2, 3, 4}}, {1, 1, 8, false, {99}}, {1, 1, 8, false, {99}}},
       8,
       true,
       {{0, 0, 3, 3, 3}, {1, 1, 2, 2, 2}}},
      {"components of unequal precision: grey from the first",
       {{1, 1, 8, false, {77}}, {1, 1, 8, false, {1}}, {1, 1, 4, false, {1}}},
       8,
       true,
       {{0, 0, 77, 77, 77}}},
      {"16-bit grey scaled to 8 bits",
       {{6, 1, 16, false, {0, 128, 129, 32767, 32896, 65535}}},
       8,
       true,
       {{0, 0, 0, 0, 0},
        {1, 0, 0, 0, 0},
        {2, 0, 1, 1, 1},
        {3, 0, 127, 127, 127},
        {4, 0, 128, 128, 128},
        {5, 0, 255, 255, 255}}},
      {"2-bit grey scaled to 8 bits",
       {{4, 1, 2, false, {0, 1, 2, 3}}},
       8,
       true,
       {{0, 0, 0, 0, 0}, {1, 0, 85, 85, 85}, {2, 0, 170, 170, 170}, {3, 0, 255, 255, 255}}},
      {"signed 12-bit grey offset, then scaled",
       {{3, 1, 12, true, {-2048, 0, 2047}}},
       8,
       true,
       {{0, 0, 0, 0, 0}, {1, 0, 128, 128, 128}, {2, 0, 255, 255, 255}}},
      {"12-bit colour scaled, then 24-bit",
       {{1, 1, 12, false, {4095}}, {1, 1, 12, false, {2048}}, {1, 1, 12, false, {8}}},
       24,
       false,
       {{0, 0, 255, 128, 0}}},
      {"the first component's precision decides for all",
       {{1, 1, 16, false, {65535}}, {1, 1, 8, false, {100}}, {1, 1, 8, false, {7}}},
       24,
       false,
       {{0, 0, 255, 100, 7}}},
      {"a first component of 8 bits leaves the others unscaled",
       {{1, 1, 8, false, {50}}, {1, 1, 16, false, {65535}}, {1, 1, 16, false, {65535}}},
       8,
       true,
       {{0, 0, 50, 50, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentImage image = MakeImage(c.components);
    Picture picture;
    ASSERT_TRUE(PictureFromComponents(image, picture).ok());
    EXPECT_EQ(picture.GetWidth(), c.components[0].width);
    EXPECT_EQ(picture.GetHeight(), c.components[0].height);
    EXPECT_EQ(picture.GetBpp(), c.bpp);
    EXPECT_EQ(picture.IsGrayScale(), c.grey_ramp);
    for (const Expected& e : c.pixels) {
      const RGBQUAD got = picture.GetPixelColor(e.x, e.y);
      EXPECT_EQ(got, (RGBQUAD{e.blue, e.green, e.red, 0})) << "at " << e.x << "," << e.y;
    }
  }
}

TEST(ComponentImageTest, MaxValueOtherThanTheFullPrecisionIsScaled) {
  // A PNM maxval of 100 needs 7 bits; 50 is half way and rounds up.
  ComponentImage image = MakeImage({{4, 1, 7, false, {0, 1, 50, 100}}});
  image.components[0].max_value = 100;
  Picture picture;
  ASSERT_TRUE(PictureFromComponents(image, picture).ok());
  ASSERT_EQ(picture.GetBpp(), 8u);
  const uint8_t want[] = {0, 3, 128, 255};
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(picture.GetPixelColor(x, 0).rgbRed, want[x]) << x;

  // Maxval 15 in 4 bits would be kept; 10 in 4 bits is scaled.
  ComponentImage ten = MakeImage({{1, 1, 4, false, {10}}});
  ten.components[0].max_value = 10;
  ASSERT_TRUE(PictureFromComponents(ten, picture).ok());
  EXPECT_EQ(picture.GetBpp(), 8u);
  EXPECT_EQ(picture.GetPixelColor(0, 0).rgbRed, 255);
}

TEST(ComponentImageTest, RefusesWhatCannotBeAPicture) {
  Picture picture;
  ComponentImage empty;
  EXPECT_FALSE(PictureFromComponents(empty, picture).ok());

  ComponentImage short_samples = MakeImage({{2, 2, 8, false, {1, 2, 3, 4}}});
  short_samples.components[0].samples.pop_back();
  EXPECT_FALSE(PictureFromComponents(short_samples, picture).ok());
  EXPECT_FALSE(picture.IsValid());

  ComponentImage image;
  EXPECT_EQ(image.AddComponent(0, 5, 8, false).status, DecodeStatus::kBadSize);
  EXPECT_EQ(image.AddComponent(70000, 70000, 8, false).status, DecodeStatus::kTooLarge);
  EXPECT_EQ(image.AddComponent(1, 1, 0, false).status, DecodeStatus::kUnsupported);
  EXPECT_EQ(image.AddComponent(1, 1, 32, false).status, DecodeStatus::kUnsupported);
  EXPECT_TRUE(image.components.empty());
}

}  // namespace
}  // namespace varnoka
