// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>

#include "decoder_fixture.h"
#include "image/decoders.h"

namespace varnoka {
namespace {

using testing::Fixture;

// Made byte by byte by scripts/fixtures/own.sh. Values read back with Pillow,
// which agrees with all of these it can read (it cannot read 15-bit pixels,
// 32-bit colour maps or runs that cross rows), and with ImageMagick once its
// habit of ignoring the origin and right-to-left bits is undone. Both
// stretch 5-bit channels to 0..255; taken back to five bits their values
// match these, where a channel only moves to the top of its byte.
// clang-format off
const Fixture kFixtures[] = {
    {"tga/rgb24.tga", 7, 5, 24, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    // A run of twelve copies of (2, 3) from there across two rows.
    {"tga/rgb24_rle.tga", 7, 5, 24, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {2, 1, {80, 87, 130}},
      {1, 2, {80, 87, 130}}, {3, 2, {80, 87, 130}}, {2, 3, {80, 45, 204}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    // Top-left origin, an ID field, and alpha that is not a colour.
    {"tga/rgb32_top_left.tga", 7, 5, 24, false,
     {{0, 0, {16, 108, 115}}, {6, 0, {208, 108, 177}}, {3, 2, {112, 66, 92}}, {0, 4, {16, 24, 7}},
      {6, 4, {208, 24, 69}}}},
    // 5-5-5 with the attribute bit set on odd columns; a run across rows.
    {"tga/rgb16_rle.tga", 7, 5, 24, false,
     {{0, 0, {24, 240, 184}}, {4, 0, {248, 248, 248}}, {6, 0, {248, 248, 248}},
      {1, 1, {248, 248, 248}}, {3, 1, {120, 184, 176}}, {1, 2, {56, 128, 208}},
      {3, 2, {120, 128, 192}}, {0, 4, {24, 16, 248}}, {6, 4, {216, 16, 200}}}},
    {"tga/rgb15.tga", 7, 5, 24, false,
     {{0, 0, {24, 240, 184}}, {6, 0, {216, 240, 136}}, {3, 2, {120, 128, 192}},
      {0, 4, {24, 16, 248}}, {6, 4, {216, 16, 200}}}},
    {"tga/grey8.tga", 7, 5, 8, true,
     {{0, 0, {12, 12, 12}}, {6, 0, {252, 252, 252}}, {3, 2, {126, 126, 126}}, {0, 4, {0, 0, 0}},
      {6, 4, {240, 240, 240}}}},
    {"tga/grey8_rle_top_left.tga", 7, 5, 8, true,
     {{0, 0, {12, 12, 12}}, {6, 0, {252, 252, 252}}, {3, 2, {126, 126, 126}}, {0, 4, {0, 0, 0}},
      {6, 4, {240, 240, 240}}}},
    // Pixel values 16 to 21 against a map whose first entry index is 16.
    {"tga/cmap24_first16.tga", 7, 5, 8, false,
     {{0, 0, {144, 45, 54}}, {6, 0, {144, 45, 54}}, {3, 2, {176, 45, 107}}, {0, 4, {16, 45, 98}},
      {6, 4, {16, 45, 98}}, {1, 4, {48, 45, 151}}}},
    // 16-bit map entries, first index 2, rows stored right to left.
    {"tga/cmap16_rle_right_to_left.tga", 7, 5, 8, false,
     {{0, 0, {0, 248, 136}}, {6, 0, {160, 88, 136}}, {3, 2, {120, 128, 136}},
      {0, 4, {80, 168, 136}}, {6, 4, {0, 248, 136}}}},
    {"tga/cmap32.tga", 7, 5, 8, false,
     {{0, 0, {208, 24, 69}}, {6, 0, {208, 66, 251}}, {3, 2, {208, 45, 160}},
      {0, 4, {208, 24, 69}}, {6, 4, {208, 66, 251}}}},
};
// clang-format on

TEST(TgaDecoderTest, KnownAnswers) {
  for (const Fixture& f : kFixtures) testing::ExpectFixtureDecodes(f, &DecodeTga);
}

TEST(TgaDecoderTest, ColourMapEntriesLandAtTheirIndex) {
  const std::vector<uint8_t> bytes = testing::FixtureBytes("tga/cmap24_first16.tga");
  Picture p;
  ASSERT_TRUE(DecodeTga(DecodeInput{bytes.data(), bytes.size(), nullptr}, p).ok());
  EXPECT_EQ(p.Palette()[15], RGBQUAD{});
  EXPECT_EQ(p.Palette()[16], (RGBQUAD{98, 45, 16, 0}));
  EXPECT_EQ(p.Palette()[22], RGBQUAD{});
}

TEST(TgaDecoderTest, CutShortFilesAreRefused) {
  // No byte of these files is optional.
  for (const Fixture& f : kFixtures) {
    const size_t size = testing::FixtureBytes(f.file).size();
    testing::ExpectPrefixesHandled(f, &DecodeTga, size);
  }
}

TEST(TgaDecoderTest, DamagedBytesAreHandled) {
  for (const Fixture& f : kFixtures) testing::ExpectByteDamageHandled(f, &DecodeTga);
}

// With no signature to go by, a header whose fields do not fit together must
// be taken for some other format.
TEST(TgaDecoderTest, UnsoundHeadersAreNotTaken) {
  struct Case {
    const char* what;
    const char* file;
    size_t at;
    uint8_t value;
  };
  // Header: ID length, map type, image type, map first (2), map length (2),
  // entry bits, origin (4), width (2), height (2), depth, descriptor.
  const Case cases[] = {
      {"map type 2", "tga/rgb24.tga", 1, 2},
      {"image type 0 (no image)", "tga/rgb24.tga", 2, 0},
      {"image type 4", "tga/rgb24.tga", 2, 4},
      {"image type 32 (Huffman)", "tga/rgb24.tga", 2, 32},
      {"depth 12", "tga/rgb24.tga", 16, 12},
      {"true colour of 8 bits", "tga/rgb24.tga", 16, 8},
      {"map length without a map", "tga/rgb24.tga", 5, 1},
      {"map first index without a map", "tga/rgb24.tga", 3, 1},
      {"entry size 8 without a map", "tga/rgb24.tga", 7, 8},
      {"interleaving bits", "tga/rgb24.tga", 17, 0x40},
      {"nine alpha bits", "tga/rgb24.tga", 17, 0x09},
      {"width 0", "tga/rgb24.tga", 12, 0},
      {"colour-mapped without a map", "tga/cmap24_first16.tga", 1, 0},
      {"map entries of 8 bits", "tga/cmap24_first16.tga", 7, 8},
      {"map of no entries", "tga/cmap24_first16.tga", 5, 0},
      {"16-bit indices", "tga/cmap24_first16.tga", 16, 16},
      {"grey of 16 bits", "tga/grey8.tga", 16, 16},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = testing::FixtureBytes(c.file);
    bytes[c.at] = c.value;
    Picture p;
    const DecodeResult r = DecodeTga(DecodeInput{bytes.data(), bytes.size(), nullptr}, p);
    EXPECT_EQ(r.status, DecodeStatus::kNotThisFormat) << c.what << ": " << r.detail;
  }
}

// Recognition by content offers TGA every file of the formats tried after it.
TEST(TgaDecoderTest, LaterFormatsAreNotTaken) {
  size_t tried = 0;
  for (const char* folder : {"pcx", "wbmp", "wmf", "jp2", "jpc", "pgx", "pnm", "ras"}) {
    const std::filesystem::path dir = testing::TestDataPath(folder);
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::vector<uint8_t> bytes = testing::ReadFileBytes(entry.path().string());
      Picture p;
      EXPECT_FALSE(DecodeTga(DecodeInput{bytes.data(), bytes.size(), nullptr}, p).ok())
          << entry.path();
      ++tried;
    }
  }
  EXPECT_GT(tried, 10u);
}

}  // namespace
}  // namespace varnoka
