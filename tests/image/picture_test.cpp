// SPDX-License-Identifier: Apache-2.0
#include "image/picture.h"

#include <gtest/gtest.h>

#include "image/image_format_code.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

TEST(PictureTest, EmptyPictureIsNotValid) {
  Picture p;
  EXPECT_FALSE(p.IsValid());
  EXPECT_EQ(p.GetWidth(), 0u);
  EXPECT_FALSE(p.IsGrayScale());
  EXPECT_FALSE(p.IncreaseBpp(24));
}

TEST(PictureTest, CreateRefusesZeroSidesAndHugeSizes) {
  Picture p;
  std::string error;
  EXPECT_FALSE(p.Create(0, 5, 24, &error));
  EXPECT_EQ(error, "Picture::Create : width and height must be greater than zero");
  EXPECT_FALSE(p.Create(5, 0, 8));
  EXPECT_FALSE(p.Create(70000, 70000, 24, &error));
  EXPECT_EQ(error, "Picture::Create can't allocate memory");
  EXPECT_FALSE(p.Create(4, 4, 16));
  EXPECT_FALSE(p.IsValid());
}

TEST(PictureTest, RowZeroIsTheBottomRow) {
  Picture p = testing::MakePicture(2, 3, [](uint32_t x, uint32_t y) {
    return RGBQUAD{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 0};
  });
  EXPECT_EQ(p.GetPixelColor(0, 0), (RGBQUAD{0, 0, 7, 0}));
  EXPECT_EQ(p.GetPixelColor(1, 2), (RGBQUAD{1, 2, 7, 0}));
}

TEST(PictureTest, OutsideAnswersPixelZeroOrTheTransparentColour) {
  Picture p = testing::MakePicture(3, 2, [](uint32_t x, uint32_t y) {
    return RGBQUAD{static_cast<uint8_t>(10 + x), static_cast<uint8_t>(20 + y), 30, 0};
  });
  const RGBQUAD origin{10, 20, 30, 0};
  struct Case {
    int64_t x, y;
  };
  for (Case c : {Case{-1, 0}, Case{0, -1}, Case{3, 0}, Case{0, 2}, Case{1000, 1000},
                 Case{INT64_MIN, INT64_MAX}}) {
    EXPECT_EQ(p.GetPixelColor(c.x, c.y), origin) << c.x << "," << c.y;
  }
  const RGBQUAD key{1, 2, 3, 4};
  p.SetTransparentColor(key);
  EXPECT_EQ(p.GetPixelColor(-1, 0), key);
  EXPECT_EQ(p.GetPixelColor(2, 1), (RGBQUAD{12, 21, 30, 0}));
}

TEST(PictureTest, GreyScaleOnlyForTheIdentityRamp) {
  struct Case {
    const char* name;
    uint32_t bpp;
    bool ramp;  // SetGreyRamp() rather than identity entries
    bool expected;
  };
  const Case cases[] = {
      {"8-bit grey ramp", 8, true, true},
      {"1-bit black and white", 1, true, false},  // entries 0 and 255
      {"4-bit grey", 4, true, false},             // entries i * 17
  };
  for (const Case& c : cases) {
    Picture p;
    ASSERT_TRUE(p.Create(4, 4, c.bpp));
    p.SetGreyRamp();
    EXPECT_EQ(p.IsGrayScale(), c.expected) << c.name;
  }
  Picture colour;
  ASSERT_TRUE(colour.Create(2, 2, 8));
  colour.SetGreyRamp();
  colour.SetPaletteEntry(200, RGBQUAD{200, 200, 201, 0});
  EXPECT_FALSE(colour.IsGrayScale());
  EXPECT_FALSE(testing::MakeNoisyPicture(2, 2, 1).IsGrayScale());
}

TEST(PictureTest, IncreaseBppKeepsEveryColour) {
  for (uint32_t bpp : {1u, 4u, 8u}) {
    Picture p;
    ASSERT_TRUE(p.Create(5, 3, bpp));
    p.SetGreyRamp();
    p.SetPaletteEntry(1, RGBQUAD{9, 8, 7, 6});
    const uint32_t entries = 1u << bpp;
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 5; ++x) p.Row(y)[x] = static_cast<uint8_t>((x + 2 * y) % entries);
    std::vector<RGBQUAD> before;
    for (int y = -1; y <= 3; ++y)
      for (int x = -1; x <= 5; ++x) before.push_back(p.GetPixelColor(x, y));

    ASSERT_TRUE(p.IncreaseBpp(24));
    EXPECT_EQ(p.GetBpp(), 24u);
    size_t i = 0;
    for (int y = -1; y <= 3; ++y)
      for (int x = -1; x <= 5; ++x) {
        RGBQUAD want = before[i++];
        want.rgbReserved = 0;  // the widened picture keeps only blue, green, red
        EXPECT_EQ(p.GetPixelColor(x, y), want) << "bpp " << bpp << " at " << x << "," << y;
      }
  }
}

TEST(ImageFormatCodeTest, ExtensionsAreComparedExactly) {
  struct Case {
    const char* ext;
    ImageFormatCode code;
  };
  const Case cases[] = {
      {"jpg", ImageFormatCode::kJpeg},       {"png", ImageFormatCode::kPng},
      {"bmp", ImageFormatCode::kBmp},        {"tif", ImageFormatCode::kTiff},
      {"tga", ImageFormatCode::kTga},        {"gif", ImageFormatCode::kGif},
      {"pcx", ImageFormatCode::kPcx},        {"jp2", ImageFormatCode::kJp2},
      {"jpc", ImageFormatCode::kJpc},        {"pnm", ImageFormatCode::kPnm},
      {"ras", ImageFormatCode::kRas},        {"JPG", ImageFormatCode::kByContent},
      {"jpeg", ImageFormatCode::kByContent}, {"tiff", ImageFormatCode::kByContent},
      {"", ImageFormatCode::kByContent},     {"ico", ImageFormatCode::kByContent},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageFormatCodeForExtension(c.ext), c.code) << c.ext;
}

TEST(PictureLoadTest, FailedLoadKeepsTheHeldPicture) {
  Picture p = testing::MakeNoisyPicture(3, 3, 5);
  const RGBQUAD before = p.GetPixelColor(1, 1);
  testing::TempDir dir;
  testing::WriteFileBytes(dir.File("junk.bmp"), {1, 2, 3, 4, 5});
  EXPECT_FALSE(p.Load(dir.File("junk.bmp"), ImageFormatCode::kBmp));
  EXPECT_FALSE(p.Load(dir.File("missing.bmp"), ImageFormatCode::kBmp));
  EXPECT_FALSE(p.GetLastError().empty());
  ASSERT_TRUE(p.IsValid());
  EXPECT_EQ(p.GetPixelColor(1, 1), before);
}

}  // namespace
}  // namespace varnoka
