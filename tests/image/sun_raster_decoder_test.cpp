// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "decoder_fixture.h"
#include "image/decoders.h"
#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

using testing::Fixture;

// Expected colours: netpbm's rasttopnm, which agrees with the published
// layout on the 32-bit pad byte (first, as ImageMagick reads it; PIL reads it
// last) and on the order of a run-length coded 24-bit raster (B, G, R, as PIL
// reads it; ImageMagick reads R, G, B). A colour-mapped raster gives its
// indices as grey levels, the indices read with PIL. scripts/fixtures/jasper.sh
// makes the files.
const Fixture kSunCases[] = {
    // 17 pixels of 3 bytes: each row padded by one byte.
    {"ras/rgb24.ras",
     17,
     16,
     24,
     false,
     {{0, 0, {0, 240, 195}},
      {16, 15, {240, 0, 112}},
      {1, 15, {15, 0, 7}},
      {5, 7, {75, 128, 139}},
      {16, 0, {240, 240, 51}}}},
    // Runs of 0x80 that carry on into the next row, and lone 0x80 bytes.
    {"ras/rgb24_rle.ras",
     32,
     10,
     24,
     false,
     {{0, 0, {0, 228, 7}},
      {31, 9, {128, 128, 128}},
      {27, 9, {243, 3, 7}},
      {28, 4, {128, 128, 128}},
      {5, 4, {45, 128, 7}},
      {31, 0, {128, 128, 128}}}},
    {"ras/rgb32.ras",
     5,
     4,
     24,
     false,
     {{0, 0, {226, 247, 159}},
      {4, 3, {161, 244, 70}},
      {1, 3, {50, 211, 149}},
      {2, 1, {229, 168, 254}},
      {4, 0, {118, 35, 139}}}},
    {"ras/rgb_order.ras",
     5,
     4,
     24,
     false,
     {{0, 0, {226, 247, 159}},
      {4, 3, {161, 244, 70}},
      {1, 3, {50, 211, 149}},
      {2, 1, {229, 168, 254}},
      {4, 0, {118, 35, 139}}}},
    // pnmtorast writes grey as 8 bits with a grey colour map.
    {"ras/grey8.ras",
     5,
     4,
     8,
     true,
     {{0, 0, {226, 226, 226}},
      {4, 3, {161, 161, 161}},
      {1, 3, {50, 50, 50}},
      {2, 1, {229, 229, 229}},
      {4, 0, {118, 118, 118}}}},
    {"ras/grey8_rle.ras",
     9,
     4,
     8,
     true,
     {{0, 3, {128, 128, 128}},
      {8, 3, {128, 128, 128}},
      {5, 2, {128, 128, 128}},
      {0, 0, {1, 1, 1}},
      {8, 0, {9, 9, 9}},
      {4, 1, {40, 40, 40}}}},
    // A set bit is black; two bytes a row.
    {"ras/mono.ras",
     10,
     3,
     1,
     false,
     {{0, 0, {255, 255, 255}},
      {9, 2, {0, 0, 0}},
      {8, 2, {255, 255, 255}},
      {1, 1, {0, 0, 0}},
      {9, 0, {255, 255, 255}}}},
    // Eight colours in the map; the picture shows the indices.
    {"ras/mapped8.ras",
     5,
     4,
     8,
     true,
     {{0, 0, {0, 0, 0}},
      {4, 3, {7, 7, 7}},
      {1, 3, {4, 4, 4}},
      {2, 1, {0, 0, 0}},
      {4, 0, {2, 2, 2}}}},
};

TEST(SunRasterDecoderTest, DecodesEveryVariant) {
  for (const Fixture& c : kSunCases) testing::ExpectFixture(&DecodeSunRaster, c);
}

std::vector<uint8_t> Raster(std::initializer_list<uint32_t> header,
                            std::initializer_list<uint8_t> body = {}) {
  return testing::BigEndianWords(header, body);
}

constexpr uint32_t kMagic = 0x59a66a95;

TEST(SunRasterDecoderTest, AColourMapLeavesOneBitIndicesAsTheyAre) {
  Picture plain;
  ASSERT_TRUE(testing::DecodeBytes(&DecodeSunRaster,
                                   Raster({kMagic, 2, 1, 1, 2, 1, 0, 0}, {0x80, 0x00}), plain)
                  .ok());
  EXPECT_EQ(plain.GetPixelColor(0, 0).rgbRed, 0);    // set bit: black
  EXPECT_EQ(plain.GetPixelColor(1, 0).rgbRed, 255);  // clear bit: white

  // The map says white, black; the indices stay the grey levels.
  Picture mapped;
  ASSERT_TRUE(testing::DecodeBytes(
                  &DecodeSunRaster,
                  Raster({kMagic, 2, 1, 1, 2, 1, 1, 6}, {255, 0, 255, 0, 255, 0, 0x80, 0x00}),
                  mapped)
                  .ok());
  EXPECT_EQ(mapped.GetPixelColor(0, 0).rgbRed, 255);
  EXPECT_EQ(mapped.GetPixelColor(1, 0).rgbRed, 0);
}

TEST(SunRasterDecoderTest, TheLengthWordIsNotTrusted) {
  // Old-type files leave the length 0; the rows are there all the same.
  Picture picture;
  ASSERT_TRUE(testing::DecodeBytes(&DecodeSunRaster,
                                   Raster({kMagic, 1, 2, 8, 0, 0, 0, 0}, {7, 0, 9, 0}), picture)
                  .ok());
  EXPECT_EQ(picture.GetPixelColor(0, 0).rgbRed, 9);
  EXPECT_EQ(picture.GetPixelColor(0, 1).rgbRed, 7);
}

TEST(SunRasterDecoderTest, RefusesBadFilesWithTheirReason) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    DecodeStatus status;
  };
  const Case cases[] = {
      {"wrong magic", Raster({0x59a66a96, 1, 1, 8, 2, 1, 0, 0}, {1, 0}),
       DecodeStatus::kNotThisFormat},
      {"three bytes", {0x59, 0xa6, 0x6a}, DecodeStatus::kNotThisFormat},
      {"header cut", Raster({kMagic, 1, 1, 8, 2}), DecodeStatus::kTruncated},
      {"depth 4", Raster({kMagic, 1, 1, 4, 2, 1, 0, 0}, {1, 0}), DecodeStatus::kUnsupported},
      {"depth 16", Raster({kMagic, 1, 1, 16, 2, 1, 0, 0}, {1, 0}), DecodeStatus::kUnsupported},
      {"TIFF type", Raster({kMagic, 1, 1, 8, 2, 4, 0, 0}, {1, 0}), DecodeStatus::kUnsupported},
      {"experimental type", Raster({kMagic, 1, 1, 8, 2, 0xffff, 0, 0}, {1, 0}),
       DecodeStatus::kUnsupported},
      {"map type 3", Raster({kMagic, 1, 1, 8, 2, 1, 3, 0}, {1, 0}), DecodeStatus::kCorrupt},
      {"map length without a map", Raster({kMagic, 1, 1, 8, 2, 1, 0, 3}, {1, 2, 3, 1, 0}),
       DecodeStatus::kCorrupt},
      {"map beyond the end", Raster({kMagic, 1, 1, 8, 2, 1, 1, 768}, {1, 0}),
       DecodeStatus::kTruncated},
      {"rows one byte short", Raster({kMagic, 3, 2, 8, 8, 1, 0, 0}, {1, 2, 3, 0, 4, 5, 6}),
       DecodeStatus::kTruncated},
      {"runs end early", Raster({kMagic, 4, 2, 8, 3, 2, 0, 0}, {0x80, 4, 9}),
       DecodeStatus::kTruncated},
      {"run cut after the escape", Raster({kMagic, 2, 1, 8, 1, 2, 0, 0}, {0x80}),
       DecodeStatus::kTruncated},
      {"run cut after its count", Raster({kMagic, 2, 1, 8, 2, 2, 0, 0}, {0x80, 1}),
       DecodeStatus::kTruncated},
      {"zero width", Raster({kMagic, 0, 1, 8, 0, 1, 0, 0}), DecodeStatus::kBadSize},
      {"beyond the pixel limit", Raster({kMagic, 65536, 65536, 1, 0, 1, 0, 0}),
       DecodeStatus::kTooLarge},
  };
  for (const Case& c : cases) {
    Picture picture;
    const DecodeResult r = testing::DecodeBytes(&DecodeSunRaster, c.bytes, picture);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.detail;
    EXPECT_FALSE(picture.IsValid()) << c.name;
  }
}

TEST(SunRasterDecoderTest, EveryCutFileFailsCleanly) {
  for (const char* file :
       {"ras/rgb24_rle.ras", "ras/grey8_rle.ras", "ras/rgb32.ras", "ras/mono.ras"}) {
    const std::vector<uint8_t> whole = testing::ReadFileBytes(testing::TestDataPath(file));
    testing::ExpectEveryCutFails(&DecodeSunRaster, whole, whole.size(), file);
  }
}

TEST(SunRasterDecoderTest, LoadFindsItByCodeAndByContent) {
  testing::ExpectLoadsByCodeAndContent("ras/rgb32.ras", ImageFormatCode::kRas,
                                       {4, 0, {118, 35, 139}});
}

}  // namespace
}  // namespace varnoka
