// SPDX-License-Identifier: Apache-2.0
#include "image/picture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "image/decoder.h"
#include "image/image_format_code.h"
#include "image/pixel_requests.h"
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
  EXPECT_EQ(error, "more pixels than allowed");
  EXPECT_FALSE(p.Create(4, 4, 16));
  EXPECT_FALSE(p.IsValid());
}

// A caller's pixel limit holds on its thread while it lives, nested limits
// included, and a refusal says it was the limit.
TEST(PictureTest, APixelLimitRefusesLargerPicturesBeforeAllocating) {
  Picture p;
  {
    const ScopedPixelLimit outer(10000);
    EXPECT_TRUE(CreatePicture(p, 100, 100, 8).ok());
    const DecodeResult over = CreatePicture(p, 101, 100, 8);
    EXPECT_EQ(over.status, DecodeStatus::kTooLarge);
    EXPECT_EQ(over.excess.pixels, 10100u);
    EXPECT_EQ(over.excess.limit, 10000u);
    {
      const ScopedPixelLimit inner(50);
      EXPECT_EQ(CreatePicture(p, 10, 6, 8).status, DecodeStatus::kTooLarge);
      std::thread other([] {
        Picture q;
        EXPECT_TRUE(CreatePicture(q, 10, 6, 8).ok());  // another thread's own
      });
      other.join();
    }
    EXPECT_TRUE(CreatePicture(p, 10, 6, 8).ok());
  }
  EXPECT_EQ(CreatePicture(p, 70000, 70000, 8).status, DecodeStatus::kTooLarge);
  EXPECT_EQ(CreatePicture(p, 0, 70000, 8).status, DecodeStatus::kBadSize);
}

// Large pictures one thread holds are weighed by the others: the free memory
// leaves out the pages of a picture not yet filled.
TEST(PictureTest, LargePicturesAreCountedForTheOtherThreads) {
  const uint64_t before = PixelBytesHeldByOtherThreads();
  std::mutex mutex;
  std::condition_variable changed;
  int step = 0;
  std::thread holder([&] {
    Picture big;
    ASSERT_TRUE(CreatePicture(big, 8192, 4096, 8).ok());  // 32 MiB
    Picture copy = big;                                   // counted as well
    std::unique_lock lock(mutex);
    step = 1;
    changed.notify_all();
    changed.wait(lock, [&] { return step == 2; });
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return step == 1; });
    EXPECT_EQ(PixelBytesHeldByOtherThreads(), before + (uint64_t{64} << 20));
    step = 2;
    changed.notify_all();
  }
  holder.join();
  EXPECT_EQ(PixelBytesHeldByOtherThreads(), before);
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
