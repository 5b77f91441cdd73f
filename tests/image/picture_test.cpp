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

// Each refusal says which rule refused, so that no caller has to guess it
// by checking the size again.
TEST(PictureTest, CreateSaysWhyItRefuses) {
  struct Case {
    uint32_t width, height, bpp;
    DecodeStatus status;
  };
  const Case cases[] = {
      {0, 5, 24, DecodeStatus::kBadSize},          {5, 0, 8, DecodeStatus::kBadSize},
      {70000, 70000, 24, DecodeStatus::kTooLarge}, {4, 4, 16, DecodeStatus::kUnsupported},
      {4, 4, 2, DecodeStatus::kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.bpp);
    Picture p;
    const DecodeResult r = p.Create(c.width, c.height, c.bpp);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(p.IsValid());
    if (c.status == DecodeStatus::kTooLarge) {
      EXPECT_EQ(r.excess.pixels, uint64_t{c.width} * c.height);
      EXPECT_EQ(r.excess.limit, Picture::kMaxPixels);
    }
  }
}

// A caller's pixel limit travels with its request and holds for that one
// request only; a refusal says it was the limit, and never more than
// kMaxPixels is allowed.
TEST(PictureTest, APixelLimitRefusesLargerPicturesBeforeAllocating) {
  Picture p;
  EXPECT_TRUE(p.Create(100, 100, 8, 10000).ok());
  const DecodeResult over = p.Create(101, 100, 8, 10000);
  EXPECT_EQ(over.status, DecodeStatus::kTooLarge);
  EXPECT_EQ(over.excess.pixels, 10100u);
  EXPECT_EQ(over.excess.limit, 10000u);
  const DecodeResult beyond = p.Create(70000, 70000, 8, UINT64_MAX);
  EXPECT_EQ(beyond.status, DecodeStatus::kTooLarge);
  EXPECT_EQ(beyond.excess.limit, Picture::kMaxPixels);
  EXPECT_EQ(p.Create(0, 70000, 8, 10).status, DecodeStatus::kBadSize);

  std::vector<uint8_t> bmp = testing::BmpHeaders(101, 100, 8);
  bmp.resize(bmp.size() + size_t{104} * 100, 1);
  Picture limited = testing::MakeNoisyPicture(2, 2, 1);
  const uint64_t requested = PixelBytesRequested();
  const DecodeResult refused =
      limited.Decode(bmp.data(), bmp.size(), ImageFormatCode::kBmp, nullptr, 10000);
  EXPECT_EQ(refused.status, DecodeStatus::kTooLarge);
  EXPECT_EQ(refused.excess.limit, 10000u);
  EXPECT_EQ(PixelBytesRequested(), requested);  // refused before asking
  EXPECT_EQ(limited.GetWidth(), 2u);
  EXPECT_TRUE(limited.Decode(bmp.data(), bmp.size(), ImageFormatCode::kBmp).ok());
  EXPECT_EQ(limited.GetWidth(), 101u);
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
    ASSERT_TRUE(big.Create(8192, 4096, 8).ok());  // 32 MiB
    Picture copy = big;                           // counted as well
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
    ASSERT_TRUE(p.Create(4, 4, c.bpp).ok());
    p.SetGreyRamp();
    EXPECT_EQ(p.IsGrayScale(), c.expected) << c.name;
  }
  Picture colour;
  ASSERT_TRUE(colour.Create(2, 2, 8).ok());
  colour.SetGreyRamp();
  colour.SetPaletteEntry(200, RGBQUAD{200, 200, 201, 0});
  EXPECT_FALSE(colour.IsGrayScale());
  EXPECT_FALSE(testing::MakeNoisyPicture(2, 2, 1).IsGrayScale());
}

TEST(PictureTest, IncreaseBppKeepsEveryColour) {
  for (uint32_t bpp : {1u, 4u, 8u}) {
    Picture p;
    ASSERT_TRUE(p.Create(5, 3, bpp).ok());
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
  EXPECT_EQ(p.Load(dir.File("junk.bmp"), ImageFormatCode::kBmp).status,
            DecodeStatus::kNotThisFormat);
  EXPECT_EQ(p.Load(dir.File("missing.bmp"), ImageFormatCode::kBmp).status,
            DecodeStatus::kUnreadable);
  ASSERT_TRUE(p.IsValid());
  EXPECT_EQ(p.GetPixelColor(1, 1), before);
}

}  // namespace
}  // namespace varnoka
