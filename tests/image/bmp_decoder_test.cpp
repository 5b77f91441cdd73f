// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstring>

#include "decoder_fixture.h"
#include "image/decoders.h"

namespace varnoka {
namespace {

using testing::Fixture;

// Made by scripts/fixtures/own.sh from a 7 x 5 pattern in which every pixel
// has its own colour. Values read back with ImageMagick (`convert f txt:-`)
// and Pillow, which agree with these for every file and pixel except where
// the rules differ from both:
// - 16-bit and 10-bit channels: both stretch them to 0..255, where a channel
//   here only moves to the top of its byte (5-bit 31 gives 248). Their
//   values, taken back to the channel's bits, match the table.
// - indices past biClrUsed: ImageMagick shows entry 0 and Pillow a grey; here
//   the entries beyond the file's palette stay black.
// - rle8/rle4: Pillow misplaces pixels after a delta; ImageMagick agrees.
// clang-format off
const Fixture kFixtures[] = {
    {"bmp/rgb24.bmp", 7, 5, 24, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    {"bmp/rgb24_v5.bmp", 7, 5, 24, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    {"bmp/core_rgb24.bmp", 7, 5, 24, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    {"bmp/rgb24_topdown_v4.bmp", 7, 5, 24, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    {"bmp/rgb32.bmp", 7, 5, 24, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    {"bmp/rgb32_bitfields_v5.bmp", 7, 5, 24, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    {"bmp/pal8.bmp", 7, 5, 8, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    {"bmp/pal8_rle.bmp", 7, 5, 8, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    {"bmp/core_pal8.bmp", 7, 5, 8, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    {"bmp/pal1.bmp", 7, 5, 1, false,
     {{0, 0, {0, 0, 128}}, {6, 0, {0, 0, 128}}, {3, 2, {255, 215, 0}}, {0, 4, {0, 0, 128}},
      {6, 4, {0, 0, 128}}, {1, 4, {255, 215, 0}}}},
    {"bmp/pal4_colours_used.bmp", 7, 5, 4, false,
     {{0, 0, {200, 10, 10}}, {4, 0, {10, 200, 200}}, {6, 0, {0, 0, 0}}, {3, 2, {0, 0, 0}},
      {0, 4, {200, 10, 10}}, {6, 4, {0, 0, 0}}, {1, 3, {200, 200, 10}}}},
    {"bmp/rgb555.bmp", 7, 5, 24, false,
     {{0, 0, {24, 240, 184}}, {6, 0, {216, 240, 136}}, {3, 2, {120, 128, 192}},
      {0, 4, {24, 16, 248}}, {6, 4, {216, 16, 200}}}},
    {"bmp/rgb565_bitfields.bmp", 7, 5, 24, false,
     {{0, 0, {24, 244, 184}}, {6, 0, {216, 244, 136}}, {3, 2, {120, 124, 192}},
      {0, 4, {24, 4, 248}}, {6, 4, {216, 4, 200}}}},
    {"bmp/rgb444_v3.bmp", 7, 5, 24, false,
     {{0, 0, {16, 192, 176}}, {6, 0, {208, 192, 80}}, {3, 2, {112, 96, 160}},
      {0, 4, {16, 0, 240}}, {6, 4, {208, 0, 144}}}},
    // Index 0 is the grey 9: what runs skip. Index 7 lies past biClrUsed.
    {"bmp/rle8_escapes.bmp", 8, 4, 8, false,
     {{0, 0, {255, 0, 0}}, {4, 0, {0, 0, 255}}, {6, 0, {9, 9, 9}}, {7, 0, {9, 9, 9}},
      {3, 1, {0, 255, 255}}, {1, 2, {255, 0, 255}}, {3, 2, {9, 9, 9}}, {4, 3, {9, 9, 9}},
      {5, 3, {0, 255, 0}}, {6, 3, {0, 255, 0}}, {7, 3, {9, 9, 9}}}},
    {"bmp/rle4_escapes.bmp", 9, 4, 4, false,
     {{0, 0, {255, 0, 0}}, {1, 0, {0, 255, 0}}, {6, 0, {255, 0, 255}}, {7, 0, {0, 0, 0}},
      {8, 0, {9, 9, 9}}, {8, 1, {0, 255, 255}}, {4, 2, {9, 9, 9}}, {3, 3, {9, 9, 9}},
      {4, 3, {0, 255, 0}}, {5, 3, {255, 0, 0}}, {6, 3, {0, 255, 0}}, {7, 3, {9, 9, 9}}}},
};
// clang-format on

TEST(BmpDecoderTest, KnownAnswers) {
  for (const Fixture& f : kFixtures) testing::ExpectFixtureDecodes(f, &DecodeBmp);
}

TEST(BmpDecoderTest, PalettePicturesKeepTheFilePalette) {
  const std::vector<uint8_t> bytes = testing::FixtureBytes("bmp/pal4_colours_used.bmp");
  Picture p;
  ASSERT_TRUE(DecodeBmp(DecodeInput{bytes.data(), bytes.size(), nullptr}, p).ok());
  ASSERT_EQ(p.Palette().size(), 16u);
  EXPECT_EQ(p.Palette()[2], (RGBQUAD{200, 10, 10, 0}));
  for (size_t i = 5; i < 16; ++i) EXPECT_EQ(p.Palette()[i], RGBQUAD{}) << i;
}

TEST(BmpDecoderTest, CutShortFilesAreRefused) {
  struct Case {
    const char* file;
    size_t must_fail_below;  // bytes the decoder may do without come after this
  };
  const Case cases[] = {
      {"bmp/rgb24.bmp", 174 - 3},      // the last row's padding
      {"bmp/core_pal8.bmp", 834 - 1},  // 7 pixels + 1 byte of padding
      {"bmp/pal1.bmp", 82 - 3},
      {"bmp/rgb555.bmp", 134 - 2},
      {"bmp/rgb32_bitfields_v5.bmp", 278},
      {"bmp/rle8_escapes.bmp", 106},  // every RLE byte up to the end of bitmap
      {"bmp/rle4_escapes.bmp", 104},
      {"bmp/pal8_rle.bmp", 1170 - 2},  // an end of bitmap after the last end of line
  };
  for (const Case& c : cases) {
    testing::ExpectPrefixesHandled(testing::Find(kFixtures, c.file), &DecodeBmp, c.must_fail_below);
  }
}

TEST(BmpDecoderTest, DamagedBytesAreHandled) {
  for (const Fixture& f : kFixtures) testing::ExpectByteDamageHandled(f, &DecodeBmp);
}

TEST(BmpDecoderTest, HeadersThatContradictThemselvesAreRefused) {
  // Offsets in rgb24.bmp: header size 14, width 18, height 22, depth 28,
  // compression 30; pixel offset 10.
  testing::ExpectFieldPatchesRefused(
      &DecodeBmp, "bmp/rgb24.bmp",
      {
          {"OS/2 2.x header size", 14, 4, 64, DecodeStatus::kUnsupported},
          {"header size 0", 14, 4, 0, DecodeStatus::kUnsupported},
          {"depth 7", 28, 2, 7, DecodeStatus::kCorrupt},
          {"depth 0", 28, 2, 0, DecodeStatus::kCorrupt},
          {"JPEG inside", 30, 4, 4, DecodeStatus::kUnsupported},
          {"RLE8 on 24 bits", 30, 4, 1, DecodeStatus::kCorrupt},
          {"bit fields on 24 bits", 30, 4, 3, DecodeStatus::kCorrupt},
          {"width 0", 18, 4, 0, DecodeStatus::kBadSize},
          {"negative width", 18, 4, 0xFFFFFFF9u, DecodeStatus::kBadSize},
          {"height 0", 22, 4, 0, DecodeStatus::kBadSize},
          {"height INT32_MIN", 22, 4, 0x80000000u, DecodeStatus::kBadSize},
          {"pixels past the end", 10, 4, 175, DecodeStatus::kTruncated},
          {"pixels inside the header", 10, 4, 20, DecodeStatus::kCorrupt},
      });

  const std::vector<uint8_t> not_bmp = {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Picture p;
  EXPECT_EQ(DecodeBmp(DecodeInput{not_bmp.data(), not_bmp.size(), nullptr}, p).status,
            DecodeStatus::kNotThisFormat);
}

// A run longer than the row is cut at the right edge and does not spill into
// the next row; a delta above the top row ends the picture.
TEST(BmpDecoderTest, RleRunsStayInsideThePicture) {
  std::vector<uint8_t> bytes = testing::FixtureBytes("bmp/rle8_escapes.bmp");
  const uint32_t offset = bytes[10] | (bytes[11] << 8);
  bytes.resize(offset);
  const uint8_t rle[] = {255, 3, 0, 0, 2, 4, 0, 2, 0, 9, 1, 1};
  bytes.insert(bytes.end(), std::begin(rle), std::end(rle));
  Picture p;
  ASSERT_TRUE(DecodeBmp(DecodeInput{bytes.data(), bytes.size(), nullptr}, p).ok());
  EXPECT_EQ(testing::ToRgb(p.GetPixelColor(7, 0)), (testing::Rgb{0, 0, 255}));
  EXPECT_EQ(testing::ToRgb(p.GetPixelColor(0, 1)), (testing::Rgb{255, 255, 0}));
  EXPECT_EQ(testing::ToRgb(p.GetPixelColor(1, 1)), (testing::Rgb{255, 255, 0}));
  EXPECT_EQ(testing::ToRgb(p.GetPixelColor(2, 1)), (testing::Rgb{9, 9, 9}));
  EXPECT_EQ(testing::ToRgb(p.GetPixelColor(1, 3)), (testing::Rgb{9, 9, 9}));
}

}  // namespace
}  // namespace varnoka
