// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "decoder_fixture.h"
#include "image/decoders.h"

namespace varnoka {
namespace {

using testing::Fixture;
using testing::Rgb;

// Made by scripts/fixtures/own.sh: pattern.gif and interlaced.gif by
// ImageMagick, the rest by the script's own LZW coder. Values read back with
// ImageMagick and Pillow, which agree inside the first image. Outside a first
// image smaller than the screen (screen_offset.gif) this decoder paints the
// screen's background index through the picture's palette, which here is the
// image's local table (entry 3); the others show their own backgrounds.
// Pillow crops screen_smaller.gif to its screen; ImageMagick agrees with us.
// clang-format off
const Fixture kFixtures[] = {
    {"gif/pattern.gif", 7, 5, 8, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    // Rows 0, 8 / 4 / 2, 6, 10 / odd rows from the top, one probe per pass.
    {"gif/interlaced.gif", 7, 11, 8, false,
     {{0, 0, {16, 234, 149}}, {6, 0, {208, 234, 211}}, {3, 5, {112, 129, 109}},
      {0, 10, {16, 24, 7}}, {6, 10, {208, 24, 69}}, {3, 2, {112, 192, 126}},
      {3, 6, {112, 108, 18}}, {3, 7, {112, 87, 183}}, {3, 9, {112, 45, 1}}}},
    {"gif/transparent.gif", 7, 5, 8, false,
     {{0, 0, {250, 0, 0}}, {6, 0, {0, 0, 250}}, {3, 2, {0, 250, 0}}, {0, 4, {250, 0, 0}},
      {6, 4, {0, 0, 250}}, {1, 4, {0, 250, 0}}}, Rgb{0, 0, 250}},
    // Screen 9 x 7, first image 4 x 3 at (2, 1) from the top-left.
    {"gif/screen_offset.gif", 9, 7, 8, false,
     {{2, 5, {0, 255, 0}}, {3, 5, {10, 245, 7}}, {4, 3, {60, 195, 42}}, {5, 3, {70, 185, 49}},
      {0, 0, {30, 225, 21}}, {8, 6, {30, 225, 21}}, {1, 5, {30, 225, 21}}, {6, 4, {30, 225, 21}},
      {3, 2, {30, 225, 21}}}},
    // Screen 3 x 2, smaller than its 7 x 5 image; no clear code up front.
    {"gif/screen_smaller.gif", 7, 5, 8, false,
     {{0, 0, {250, 0, 0}}, {6, 0, {0, 0, 250}}, {3, 2, {0, 250, 0}}, {0, 4, {250, 0, 0}},
      {6, 4, {0, 0, 250}}}},
    // 96 x 64 of noise: the code table fills and is kept without a clear.
    {"gif/deferred_clear.gif", 96, 64, 8, false,
     {{0, 0, {119, 136, 24}}, {95, 0, {51, 204, 120}}, {48, 32, {136, 119, 64}},
      {0, 63, {170, 85, 144}}, {95, 63, {34, 221, 80}}, {50, 20, {136, 119, 64}},
      {90, 60, {85, 170, 200}}, {17, 33, {68, 187, 160}}}},
};
// clang-format on

TEST(GifDecoderTest, KnownAnswers) {
  for (const Fixture& f : kFixtures) testing::ExpectFixtureDecodes(f, &DecodeGif);
}

TEST(GifDecoderTest, CutShortFilesAreRefused) {
  struct Case {
    const char* file;
    size_t must_fail_below;
  };
  // The trailer, the empty block that ends the data and the bytes that hold
  // only the end code are not needed for the pixels.
  const Case cases[] = {
      {"gif/pattern.gif", 260 - 3},
      {"gif/transparent.gif", 57 - 3},
      {"gif/interlaced.gif", 498 - 3},
      {"gif/screen_offset.gif", 67},         // the second image follows
      {"gif/deferred_clear.gif", 3890 - 4},  // a 12-bit end code
  };
  for (const Case& c : cases) {
    testing::ExpectPrefixesHandled(testing::Find(kFixtures, c.file), &DecodeGif, c.must_fail_below);
  }
}

TEST(GifDecoderTest, DamagedBytesAreHandled) {
  for (const Fixture& f : kFixtures) testing::ExpectByteDamageHandled(f, &DecodeGif);
}

// A 2 x 1 GIF around the given LZW data (minimum code size 2, so 3-bit codes:
// clear 4, end 5, the first new code 6), with or without a colour table.
std::vector<uint8_t> TinyGif(std::vector<uint8_t> lzw, bool colour_table = true) {
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0};
  if (colour_table) {
    b.insert(b.end(), {0x80, 0, 0, 10, 20, 30, 40, 50, 60});
  } else {
    b.insert(b.end(), {0x00, 0, 0});
  }
  b.insert(b.end(), {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, static_cast<uint8_t>(lzw.size())});
  b.insert(b.end(), lzw.begin(), lzw.end());
  b.insert(b.end(), {0, 0x3B});
  return b;
}

TEST(GifDecoderTest, LzwCodesAreChecked) {
  // Codes are packed from the low bit: clear 0 1 end is 100 000 001 101.
  struct Case {
    const char* what;
    std::vector<uint8_t> lzw;
    DecodeStatus status;
  };
  const Case cases[] = {
      {"clear 0 1 end", {0x44, 0x0A}, DecodeStatus::kOk},
      {"code past the table (clear 0 7)", {0xC4, 0x01}, DecodeStatus::kCorrupt},
      {"new code right after a clear (clear 6)", {0x34}, DecodeStatus::kCorrupt},
      {"codes end before the pixels (clear 0)", {0x04}, DecodeStatus::kTruncated},
      {"end code before the pixels (clear 0 end)", {0x44, 0x01}, DecodeStatus::kTruncated},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = TinyGif(c.lzw);
    Picture p;
    const DecodeResult r = DecodeGif(DecodeInput{bytes.data(), bytes.size(), nullptr}, p);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.detail;
  }
}

TEST(GifDecoderTest, NoColourTableGivesTheGreyRamp) {
  const std::vector<uint8_t> bytes = TinyGif({0x44, 0x0A}, false);
  Picture p;
  ASSERT_TRUE(DecodeGif(DecodeInput{bytes.data(), bytes.size(), nullptr}, p).ok());
  EXPECT_TRUE(p.IsGrayScale());
  EXPECT_EQ(p.GetPixelColor(1, 0), (RGBQUAD{1, 1, 1, 0}));
}

TEST(GifDecoderTest, BrokenBlocksAreRefused) {
  const std::vector<uint8_t> good = testing::FixtureBytes("gif/transparent.gif");
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    DecodeStatus status;
  };
  // transparent.gif: signature, screen 7 x 5, table of 4, then the control
  // extension at 25, the image at 33 (its code size at 43).
  const Case cases[] = {
      {"version 88a", 4, '8', DecodeStatus::kNotThisFormat},
      {"trailer before the image", 25, 0x3B, DecodeStatus::kTruncated},
      {"unknown block", 25, 0x99, DecodeStatus::kCorrupt},
      {"code size 0", 43, 0, DecodeStatus::kCorrupt},
      {"code size 9", 43, 9, DecodeStatus::kCorrupt},
      {"image width 0", 38, 0, DecodeStatus::kBadSize},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    bytes[c.at] = c.value;
    Picture p;
    const DecodeResult r = DecodeGif(DecodeInput{bytes.data(), bytes.size(), nullptr}, p);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.detail;
  }
}

// transparent.gif codes its picture in 10 bytes of 3-bit codes: at most 26
// codes, whose strings are at most 1, 2, ... 26 long: 351 pixels in all.
TEST(GifDecoderTest, PictureBeyondWhatTheCodesCanFillIsRefused) {
  struct Case {
    uint8_t screen_width, screen_height;
    bool ok;
  };
  for (const Case c : {Case{17, 20, true}, Case{18, 20, false}}) {
    std::vector<uint8_t> bytes = testing::FixtureBytes("gif/transparent.gif");
    bytes[6] = c.screen_width;
    bytes[8] = c.screen_height;
    Picture p;
    const DecodeResult r = DecodeGif(DecodeInput{bytes.data(), bytes.size(), nullptr}, p);
    EXPECT_EQ(r.ok(), c.ok) << +c.screen_width << " x " << +c.screen_height << ": " << r.detail;
    EXPECT_EQ(p.IsValid(), c.ok);
  }
}

}  // namespace
}  // namespace varnoka
