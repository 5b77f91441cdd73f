// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "decoder_fixture.h"
#include "image/decoders.h"

namespace varnoka {
namespace {

using testing::Fixture;

// Made by scripts/fixtures/own.sh: rgb24.pcx and pal256.pcx by ImageMagick,
// the rest byte by byte. ImageMagick agrees with rgb24, pal256, planes16 and
// packed16, and with grey_window_padded once a grey palette is appended (it
// paints an 8-bit file without one from the empty header palette, where the
// rule here is the grey ramp). For 1-bit files both ImageMagick and Pillow
// ignore the header palette; here its entries 0 and 1 are the colours unless
// they are equal (an empty palette), which gives black and white as Pillow
// does.
// clang-format off
const Fixture kFixtures[] = {
    {"pcx/rgb24.pcx", 7, 5, 24, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    {"pcx/pal256.pcx", 7, 5, 8, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    {"pcx/mono.pcx", 7, 5, 1, false,
     {{0, 0, {0, 0, 128}}, {6, 0, {255, 215, 0}}, {3, 2, {255, 215, 0}}, {0, 4, {0, 0, 128}},
      {1, 4, {255, 215, 0}}, {6, 4, {255, 215, 0}}}},
    {"pcx/mono_blank_palette.pcx", 7, 5, 1, false,
     {{0, 0, {0, 0, 0}}, {6, 0, {255, 255, 255}}, {3, 2, {255, 255, 255}}, {0, 4, {0, 0, 0}},
      {1, 4, {255, 255, 255}}}},
    // Indices (x + 3 * row from the top) % 16 into the 16-entry header palette.
    {"pcx/planes16.pcx", 7, 5, 4, false,
     {{0, 0, {192, 63, 252}}, {6, 0, {32, 223, 170}}, {3, 2, {144, 111, 253}},
      {0, 4, {0, 255, 0}}, {6, 4, {96, 159, 254}}, {5, 3, {128, 127, 168}}}},
    {"pcx/packed16.pcx", 7, 5, 4, false,
     {{0, 0, {192, 63, 252}}, {6, 0, {32, 223, 170}}, {3, 2, {144, 111, 253}},
      {0, 4, {0, 255, 0}}, {6, 4, {96, 159, 254}}, {5, 3, {128, 127, 168}}}},
    // Window (3, 10)-(9, 14), lines of 12 bytes, runs across line ends, no
    // trailing palette.
    {"pcx/grey_window_padded.pcx", 7, 5, 8, true,
     {{0, 0, {28, 28, 28}}, {6, 0, {208, 208, 208}}, {6, 2, {194, 194, 194}},
      {3, 2, {200, 200, 200}}, {2, 3, {200, 200, 200}}, {0, 4, {0, 0, 0}},
      {6, 4, {180, 180, 180}}}},
};
// clang-format on

TEST(PcxDecoderTest, KnownAnswers) {
  for (const Fixture& f : kFixtures) testing::ExpectFixtureDecodes(f, &DecodePcx);
}

TEST(PcxDecoderTest, EightBitsWithoutTrailingPaletteIsTheGreyRamp) {
  const std::vector<uint8_t> bytes = testing::FixtureBytes("pcx/grey_window_padded.pcx");
  Picture p;
  ASSERT_TRUE(DecodePcx(DecodeInput{bytes.data(), bytes.size(), nullptr}, p).ok());
  EXPECT_TRUE(p.IsGrayScale());
}

TEST(PcxDecoderTest, CutShortFilesAreRefused) {
  for (const Fixture& f : kFixtures) {
    size_t size = testing::FixtureBytes(f.file).size();
    // Without its trailing palette, a cut 8-bit file is one that never had
    // one: the grey ramp is all the format allows.
    if (std::string_view(f.file) == "pcx/pal256.pcx") size -= 769;
    testing::ExpectPrefixesHandled(f, &DecodePcx, size);
  }
}

TEST(PcxDecoderTest, DamagedBytesAreHandled) {
  for (const Fixture& f : kFixtures) testing::ExpectByteDamageHandled(f, &DecodePcx);
}

TEST(PcxDecoderTest, BrokenHeadersAreRefused) {
  // Header: manufacturer, version, encoding, bits; Xmin, Ymin, Xmax, Ymax at
  // 4..11; planes at 65, bytes per line at 66.
  testing::ExpectFieldPatchesRefused(
      &DecodePcx, "pcx/rgb24.pcx",
      {
          {"manufacturer 0x0B", 0, 1, 0x0B, DecodeStatus::kNotThisFormat},
          {"version 1", 1, 1, 1, DecodeStatus::kNotThisFormat},
          {"version 6", 1, 1, 6, DecodeStatus::kNotThisFormat},
          {"no RLE", 2, 1, 0, DecodeStatus::kNotThisFormat},
          {"2 bits, 1 plane", 3, 1, 2, DecodeStatus::kUnsupported},
          {"8 bits, 4 planes", 65, 1, 4, DecodeStatus::kUnsupported},
          {"8 bits, 2 planes", 65, 1, 2, DecodeStatus::kUnsupported},
          {"lines shorter than the picture", 66, 2, 6, DecodeStatus::kCorrupt},
          {"Xmax before Xmin", 4, 2, 7, DecodeStatus::kCorrupt},
          {"Ymax before Ymin", 6, 2, 5, DecodeStatus::kCorrupt},
      });
}

}  // namespace
}  // namespace varnoka
