// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_fixture.h"
#include "image/decoders.h"
#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

using testing::Fixture;

// Expected colours: opj_decompress to PGX (the components as decoded) and, for
// 8 bits, ImageMagick's reading of its PPM, which agree; 16 bits scaled by
// netpbm's `pamdepth 255`, whose rounding is the component images' (nearest, halves up).
// scripts/fixtures/jasper.sh makes the files.
const Fixture kJp2Cases[] = {
    {"jp2/rgb8.jp2",
     5,
     4,
     24,
     false,
     {{0, 0, {226, 247, 159}},
      {4, 3, {161, 244, 70}},
      {1, 3, {50, 211, 149}},
      {2, 1, {229, 168, 254}},
      {4, 0, {118, 35, 139}}}},
    // Red, green, blue and alpha: the first three.
    {"jp2/rgba.jp2",
     5,
     4,
     24,
     false,
     {{0, 0, {226, 247, 159}},
      {4, 3, {161, 244, 70}},
      {1, 3, {50, 211, 149}},
      {2, 1, {229, 168, 254}},
      {4, 0, {118, 35, 139}}}},
    // The 9-7 wavelet with the colour transform, at four to one.
    {"jp2/rgb8_lossy.jp2",
     5,
     4,
     24,
     false,
     {{0, 0, {90, 179, 143}},
      {4, 3, {86, 221, 0}},
      {1, 3, {88, 199, 153}},
      {2, 1, {160, 195, 239}},
      {4, 0, {189, 59, 194}}}},
    // One 8-bit component through a palette of three columns: index i is
    // (i, 255 - i, 7i mod 256).
    {"jp2/palette.jp2",
     5,
     4,
     24,
     false,
     {{0, 0, {226, 29, 46}},
      {4, 3, {161, 94, 103}},
      {1, 3, {50, 205, 94}},
      {2, 1, {229, 26, 67}},
      {4, 0, {118, 137, 58}}}},
    // 128 and 129 of 65535 fall either side of a step.
    {"jp2/grey16.jp2",
     5,
     4,
     8,
     true,
     {{0, 0, {0, 0, 0}},
      {1, 0, {1, 1, 1}},
      {0, 3, {255, 255, 255}},
      {4, 3, {0, 0, 0}},
      {2, 1, {198, 198, 198}}}},
    // The third component is 3 x 2: grey from the first.
    {"jp2/subsampled.jp2",
     6,
     4,
     8,
     true,
     {{0, 0, {226, 226, 226}},
      {5, 3, {198, 198, 198}},
      {1, 3, {50, 50, 50}},
      {2, 1, {229, 229, 229}},
      {5, 0, {155, 155, 155}}}},
};

TEST(Jp2DecoderTest, DecodesTheFixtures) {
  for (const Fixture& c : kJp2Cases) testing::ExpectFixture(&DecodeJp2, c);
}

// rgb8.jp2: signature, ftyp, jp2h, then the codestream box at 77 (237 bytes).
constexpr size_t kCodestreamBox = 77;
constexpr size_t kCodestreamBoxLength = 237;

std::vector<uint8_t> Rgb8() {
  return testing::ReadFileBytes(testing::TestDataPath("jp2/rgb8.jp2"));
}

TEST(Jp2DecoderTest, CodestreamBoxLengthsOfEveryForm) {
  std::vector<uint8_t> to_the_end = Rgb8();
  testing::PutU32BE(to_the_end, kCodestreamBox, 0);

  // A 16-byte box header with the length in 64 bits.
  std::vector<uint8_t> extended = Rgb8();
  extended.insert(extended.begin() + kCodestreamBox + 8, 8, 0);
  testing::PutU32BE(extended, kCodestreamBox, 1);
  testing::PutU32BE(extended, kCodestreamBox + 12, kCodestreamBoxLength + 8);

  for (const std::vector<uint8_t>* bytes : {&to_the_end, &extended}) {
    Picture picture;
    const DecodeResult r = testing::DecodeBytes(&DecodeJp2, *bytes, picture);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(picture.GetPixelColor(4, 0), (RGBQUAD{139, 35, 118, 0}));
  }
}

TEST(Jp2DecoderTest, RefusesBadFilesWithTheirReason) {
  struct Case {
    const char* name;
    void (*patch)(std::vector<uint8_t>&);
    DecodeStatus status;
  };
  const Case cases[] = {
      {"bare codestream", [](std::vector<uint8_t>& b) { b.erase(b.begin(), b.begin() + 85); },
       DecodeStatus::kNotThisFormat},
      {"signature damaged", [](std::vector<uint8_t>& b) { b[10] = 0x88; },
       DecodeStatus::kNotThisFormat},
      {"no codestream box", [](std::vector<uint8_t>& b) { b.resize(kCodestreamBox); },
       DecodeStatus::kCorrupt},
      {"box longer than the file",
       [](std::vector<uint8_t>& b) {
         testing::PutU32BE(b, kCodestreamBox, kCodestreamBoxLength + 1);
       },
       DecodeStatus::kTruncated},
      {"box shorter than its header", [](std::vector<uint8_t>& b) { testing::PutU32BE(b, 12, 4); },
       DecodeStatus::kTruncated},
      {"64-bit length beyond the file",
       [](std::vector<uint8_t>& b) {
         testing::PutU32BE(b, kCodestreamBox, 1);
         testing::PutU32BE(b, kCodestreamBox + 8, 1);
       },
       DecodeStatus::kTruncated},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Rgb8();
    c.patch(bytes);
    Picture picture;
    const DecodeResult r = testing::DecodeBytes(&DecodeJp2, bytes, picture);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.detail;
    EXPECT_FALSE(picture.IsValid());
  }
}

TEST(Jp2DecoderTest, PaletteColumnsCountTowardsTheDeclaredSize) {
  // 1000 x 1000 samples would pass alone; OpenJPEG would make 255 such
  // components out of a palette of 255 columns.
  std::vector<uint8_t> bytes = testing::ReadFileBytes(testing::TestDataPath("jp2/palette.jp2"));
  const std::string text(bytes.begin(), bytes.end());
  const size_t codestream = text.find("jp2c") + 4;
  const size_t palette = text.find("pclr") + 4;
  ASSERT_NE(codestream, std::string::npos + 4);
  ASSERT_NE(palette, std::string::npos + 4);
  for (size_t field : {8u, 12u, 24u, 28u}) testing::PutU32BE(bytes, codestream + field, 1000);
  for (uint8_t columns : {uint8_t{3}, uint8_t{255}}) {
    bytes[palette + 2] = columns;
    Picture picture;
    const DecodeResult r = testing::DecodeBytes(&DecodeJp2, bytes, picture);
    if (columns == 255) {
      EXPECT_EQ(r.status, DecodeStatus::kBadSize) << r.detail;
    } else {
      EXPECT_NE(r.status, DecodeStatus::kBadSize) << r.detail;  // the data is missing instead
    }
  }
}

TEST(Jp2DecoderTest, EveryCutFileFailsCleanly) {
  const std::vector<uint8_t> whole = Rgb8();
  testing::ExpectEveryCutFails(&DecodeJp2, whole, whole.size(), "jp2/rgb8.jp2");
}

TEST(Jp2DecoderTest, LoadFindsItByCodeAndByContent) {
  testing::ExpectLoadsByCodeAndContent("jp2/rgba.jp2", ImageFormatCode::kJp2,
                                       {1, 3, {50, 211, 149}});
}

}  // namespace
}  // namespace varnoka
