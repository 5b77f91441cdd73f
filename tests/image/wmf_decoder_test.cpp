// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "decoder_fixture.h"
#include "image/decoders.h"
#include "image/image_format_code.h"
#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

using testing::Probe;

constexpr testing::Rgb kWhite{255, 255, 255};
constexpr testing::Rgb kRed{255, 0, 0};
constexpr testing::Rgb kBlue{0, 0, 255};
constexpr testing::Rgb kGrey{128, 128, 128};
constexpr testing::Rgb kGreen{0, 128, 0};

std::vector<uint8_t> Fixture(const std::string& name) {
  return testing::ReadFileBytes(testing::TestDataPath("wmf/" + name));
}

DecodeResult DecodeBytes(const std::vector<uint8_t>& bytes, Picture& out) {
  return DecodeWmf(DecodeInput{bytes.data(), bytes.size(), nullptr}, out);
}

// Pages render at 96 pixels an inch onto white; y = 0 is the bottom row. The
// flat colours are those the records fill with, and ImageMagick's rendering
// (at its own 72 pixels an inch) shows the same layout.
TEST(WmfDecoderTest, RendersPlaceableMetafiles) {
  struct Case {
    const char* file;
    uint32_t width, height;
    std::vector<Probe> pixels;
  };
  const Case cases[] = {
      // 2 x 1 inches: left half red, bottom-right quarter blue.
      {"two_rectangles.wmf",
       192,
       96,
       {{0, 0, kRed},
        {0, 95, kRed},
        {95, 80, kRed},
        {96, 20, kBlue},
        {191, 0, kBlue},
        {150, 80, kWhite},
        {191, 95, kWhite}}},
      // 3 x 1 inches, a grey bar along the bottom fifth under black text.
      {"text.wmf", 288, 96, {{5, 5, kGrey}, {287, 19, kGrey}, {287, 95, kWhite}, {0, 95, kWhite}}},
      // 320 x 160 inches, capped at 2048 pixels on the longer side with its
      // aspect kept; the left half of the page is green.
      {"huge_page.wmf",
       2048,
       1024,
       {{0, 0, kGreen}, {1020, 500, kGreen}, {1030, 500, kWhite}, {2047, 1023, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Picture p;
    ::testing::internal::CaptureStderr();
    const DecodeResult r = DecodeBytes(Fixture(c.file), p);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(p.GetWidth(), c.width);
    EXPECT_EQ(p.GetHeight(), c.height);
    EXPECT_EQ(p.GetBpp(), 24u);
    EXPECT_FALSE(p.GetTransparentColor().has_value());
    testing::ExpectProbes(p, c.pixels);
  }
}

TEST(WmfDecoderTest, DrawsTextAndBitmaps) {
  Picture text;
  ASSERT_TRUE(DecodeBytes(Fixture("text.wmf"), text).ok());
  size_t dark = 0;
  for (uint32_t y = 20; y < 96; ++y)
    for (uint32_t x = 0; x < 288; ++x) dark += text.GetPixelColor(x, y).rgbRed < 100 ? 1 : 0;
  EXPECT_GT(dark, 200u) << "the word is drawn";

  // A 2 x 2 bitmap stretched over a 1-inch page; libwmf interpolates between
  // the four colours, so only the corners come near them.
  Picture bitmap;
  ASSERT_TRUE(DecodeBytes(Fixture("stretched_bitmap.wmf"), bitmap).ok());
  ASSERT_EQ(bitmap.GetWidth(), 96u);
  ASSERT_EQ(bitmap.GetHeight(), 96u);
  const Probe corners[] = {{0, 95, {0, 0, 0}},       // black
                           {95, 95, {255, 0, 255}},  // magenta
                           {0, 0, {0, 255, 0}},      // green
                           {95, 0, {255, 255, 0}}};  // yellow
  for (const Probe& c : corners) {
    const RGBQUAD got = bitmap.GetPixelColor(c.x, c.y);
    EXPECT_LE(std::abs(got.rgbBlue - c.colour.blue), 8) << c.x << "," << c.y;
    EXPECT_LE(std::abs(got.rgbGreen - c.colour.green), 8) << c.x << "," << c.y;
    EXPECT_LE(std::abs(got.rgbRed - c.colour.red), 8) << c.x << "," << c.y;
  }
}

// Little-endian words of one metafile record.
std::vector<uint8_t> Record(uint16_t function, std::vector<uint16_t> words) {
  const uint32_t size = static_cast<uint32_t>(3 + words.size());
  std::vector<uint8_t> out = {
      static_cast<uint8_t>(size),       static_cast<uint8_t>(size >> 8),
      static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24),
      static_cast<uint8_t>(function),   static_cast<uint8_t>(function >> 8)};
  for (uint16_t w : words) {
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

TEST(WmfDecoderTest, DeclinesWhatItCannotDrawSafely) {
  const std::vector<uint8_t> good = Fixture("two_rectangles.wmf");
  const std::vector<uint8_t> eof = Record(0x0000, {});
  const std::vector<uint8_t> body(good.begin(), good.end() - eof.size());
  auto with = [&](const std::vector<uint8_t>& record) {
    std::vector<uint8_t> v = body;
    v.insert(v.end(), record.begin(), record.end());
    v.insert(v.end(), eof.begin(), eof.end());
    return v;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    DecodeStatus status;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, DecodeStatus::kNotThisFormat});
  // A standard metafile without the placeable header is not one we draw.
  cases.push_back({"no placeable header", std::vector<uint8_t>(good.begin() + 22, good.end()),
                   DecodeStatus::kNotThisFormat});
  std::vector<uint8_t> no_inch = good;
  no_inch[14] = no_inch[15] = 0;
  cases.push_back({"zero units an inch", no_inch, DecodeStatus::kCorrupt});
  cases.push_back({"cut inside a record", std::vector<uint8_t>(good.begin(), good.end() - 10),
                   DecodeStatus::kTruncated});
  cases.push_back({"no closing record", body, DecodeStatus::kTruncated});
  cases.push_back(
      {"rectangle short of its corners", with(Record(0x041B, {1, 2})), DecodeStatus::kUnsupported});
  std::vector<uint8_t> overlong = body;
  overlong.insert(overlong.end(), {0xE8, 0x03, 0x00, 0x00, 0x1B, 0x04, 0x01, 0x00});
  cases.push_back({"record longer than the file", overlong, DecodeStatus::kTruncated});
  // A polygon of 100 points that carries two.
  cases.push_back({"polygon short of its points", with(Record(0x0324, {100, 0, 0, 10, 10})),
                   DecodeStatus::kUnsupported});
  std::vector<uint8_t> big_bitmap = Fixture("stretched_bitmap.wmf");
  // Width of the bitmap header inside the StretchDIB record: 2 -> 2000.
  const size_t dib = 22 + 18 + 10 + 10 + 6 + 22;
  ASSERT_EQ(big_bitmap[dib], 40);
  big_bitmap[dib + 4] = 0xD0;
  big_bitmap[dib + 5] = 0x07;
  cases.push_back({"bitmap larger than its record", big_bitmap, DecodeStatus::kUnsupported});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    Picture p;
    const DecodeResult r = DecodeBytes(c.bytes, p);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.status, c.status) << r.detail;
  }
}

TEST(WmfDecoderTest, LoadsByContent) {
  testing::TempDir dir;
  const std::string path = dir.File("drawing.wmf");
  testing::WriteFileBytes(path, Fixture("two_rectangles.wmf"));
  Picture p;
  ASSERT_EQ(p.Load(path, ImageFormatCodeForExtension("wmf")).status, DecodeStatus::kOk);
  EXPECT_EQ(p.GetWidth(), 192u);
  EXPECT_EQ(testing::ToRgb(p.GetPixelColor(0, 0)), kRed);
}

}  // namespace
}  // namespace varnoka
