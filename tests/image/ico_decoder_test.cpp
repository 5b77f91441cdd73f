// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "decoder_fixture.h"
#include "image/decoders.h"

namespace varnoka {
namespace {

using testing::Fixture;

// Made by scripts/fixtures/own.sh. pal8.ico holds two images, an 8-bit 7 x 5
// one whose AND mask marks every pixel see-through, then a 2 x 2 one; rgb32.ico
// is ImageMagick's; png.ico wraps an 8-bit RGB PNG. Values read back with
// ImageMagick and Pillow, which agree.
// clang-format off
const Fixture kFixtures[] = {
    {"ico/pal8.ico", 7, 5, 8, false,
     {{0, 0, {144, 24, 219}}, {6, 0, {80, 24, 113}}, {3, 2, {176, 24, 16}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}, {1, 3, {80, 24, 113}}, {4, 1, {255, 255, 255}}}},
    {"ico/rgb32.ico", 7, 5, 24, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
#if VARNOKA_LIBRARY_DECODERS
    {"ico/png.ico", 7, 5, 24, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
#endif
};
// clang-format on

TEST(IcoDecoderTest, KnownAnswers) {
  for (const Fixture& f : kFixtures) testing::ExpectFixtureDecodes(f, &DecodeIco);
}

#if VARNOKA_LIBRARY_DECODERS
// A PNG image inside the icon is the PNG decoder's business: the icon gives
// exactly what that decoder makes of the embedded file.
TEST(IcoDecoderTest, PngImageIsHandedToThePngDecoder) {
  const std::vector<uint8_t> icon = testing::FixtureBytes("ico/png.ico");
  constexpr size_t kImageOffset = 6 + 16;
  const std::vector<uint8_t> png(icon.begin() + kImageOffset, icon.end());
  Picture from_icon;
  Picture from_png;
  const DecodeResult a = DecodeIco(DecodeInput{icon.data(), icon.size(), nullptr}, from_icon);
  const DecodeResult b = DecodePng(DecodeInput{png.data(), png.size(), nullptr}, from_png);
  ASSERT_TRUE(a.ok()) << a.detail;
  ASSERT_TRUE(b.ok()) << b.detail;
  ASSERT_EQ(from_icon.GetBpp(), from_png.GetBpp());
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 7; ++x) {
      EXPECT_EQ(from_icon.GetPixelColor(x, y), from_png.GetPixelColor(x, y)) << x << "," << y;
    }
  }

  // A broken PNG inside is refused in the PNG decoder's words.
  std::vector<uint8_t> broken = icon;
  broken[kImageOffset + 12] ^= 0xFF;  // the IHDR chunk name
  Picture p;
  const DecodeResult r = DecodeIco(DecodeInput{broken.data(), broken.size(), nullptr}, p);
  std::vector<uint8_t> broken_png(broken.begin() + kImageOffset, broken.end());
  Picture q;
  const DecodeResult direct =
      DecodePng(DecodeInput{broken_png.data(), broken_png.size(), nullptr}, q);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.detail, direct.detail);
}
#else
// Without the PNG decoder an icon made of a PNG image is a variant this build
// does not decode.
TEST(IcoDecoderTest, PngImageNeedsThePngDecoder) {
  const std::vector<uint8_t> icon = testing::FixtureBytes("ico/png.ico");
  Picture p;
  const DecodeResult r = DecodeIco(DecodeInput{icon.data(), icon.size(), nullptr}, p);
  EXPECT_EQ(r.status, DecodeStatus::kUnsupported) << r.detail;
  EXPECT_FALSE(p.IsValid());
}
#endif

TEST(IcoDecoderTest, CutShortFilesAreRefused) {
  // pal8.ico: the first image ends at byte 1162; the second is never read.
  testing::ExpectPrefixesHandled(kFixtures[0], &DecodeIco, 1162);
  testing::ExpectPrefixesHandled(kFixtures[1], &DecodeIco, 222);
#if VARNOKA_LIBRARY_DECODERS
  testing::ExpectPrefixesHandled(kFixtures[2], &DecodeIco, 200);
#endif
}

TEST(IcoDecoderTest, DamagedBytesAreHandled) {
  for (const Fixture& f : kFixtures) testing::ExpectByteDamageHandled(f, &DecodeIco);
}

TEST(IcoDecoderTest, BrokenDirectoriesAreRefused) {
  // pal8.ico: reserved 0, type 2, count 4; the first entry's image size at
  // 14 and offset at 18; its bitmap header at 38 (height at 46).
  testing::ExpectFieldPatchesRefused(
      &DecodeIco, "ico/pal8.ico",
      {
          {"reserved word set", 0, 2, 1, DecodeStatus::kNotThisFormat},
          {"type 3", 2, 2, 3, DecodeStatus::kNotThisFormat},
          {"no images", 4, 2, 0, DecodeStatus::kNotThisFormat},
          {"directory past the end", 4, 2, 1000, DecodeStatus::kTruncated},
          {"image inside the directory", 18, 4, 6, DecodeStatus::kCorrupt},
          {"image past the end", 18, 4, 1200, DecodeStatus::kCorrupt},
          {"image longer than the file", 14, 4, 0xFFFFFFF0u, DecodeStatus::kCorrupt},
          {"bitmap height 1 (half a row)", 46, 4, 1, DecodeStatus::kBadSize},
          {"bitmap header size 5", 38, 4, 5, DecodeStatus::kUnsupported},
      });
}

}  // namespace
}  // namespace varnoka
