// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "decoder_fixture.h"
#include "image/decoders.h"
#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

using testing::DecodeText;
using testing::Fixture;

// Expected colours: ImageMagick (convert FILE -depth 8 txt:-) for 8-bit
// samples and PBM; netpbm's `pamdepth 255` for 16-bit samples and other
// maxvals, whose rounding is the component images' (nearest, halves up); the raw samples
// (pnmtoplainpnm) for the three-component maxval 15, where the component images keep them as they
// are. scripts/fixtures/jasper.sh makes the files.
const Fixture kPnmCases[] = {
    // PBM: 1 is black; ten columns show the padding bits of P4.
    {"pnm/p1_plain.pbm",
     10,
     3,
     1,
     false,
     {{0, 0, {255, 255, 255}},
      {9, 2, {0, 0, 0}},
      {8, 2, {255, 255, 255}},
      {1, 1, {0, 0, 0}},
      {9, 0, {255, 255, 255}}}},
    {"pnm/p4_raw.pbm",
     10,
     3,
     1,
     false,
     {{0, 0, {255, 255, 255}},
      {9, 2, {0, 0, 0}},
      {8, 2, {255, 255, 255}},
      {1, 1, {0, 0, 0}},
      {9, 0, {255, 255, 255}}}},
    {"pnm/p2_plain.pgm",
     5,
     4,
     8,
     true,
     {{0, 0, {226, 226, 226}},
      {4, 3, {161, 161, 161}},
      {1, 3, {50, 50, 50}},
      {2, 1, {229, 229, 229}},
      {4, 0, {118, 118, 118}}}},
    {"pnm/p5_raw.pgm",
     5,
     4,
     8,
     true,
     {{0, 0, {226, 226, 226}},
      {4, 3, {161, 161, 161}},
      {1, 3, {50, 50, 50}},
      {2, 1, {229, 229, 229}},
      {4, 0, {118, 118, 118}}}},
    {"pnm/p3_plain.ppm",
     5,
     4,
     24,
     false,
     {{0, 0, {226, 247, 159}},
      {4, 3, {161, 244, 70}},
      {1, 3, {50, 211, 149}},
      {2, 1, {229, 168, 254}},
      {4, 0, {118, 35, 139}}}},
    {"pnm/p6_raw.ppm",
     5,
     4,
     24,
     false,
     {{0, 0, {226, 247, 159}},
      {4, 3, {161, 244, 70}},
      {1, 3, {50, 211, 149}},
      {2, 1, {229, 168, 254}},
      {4, 0, {118, 35, 139}}}},
    // Maxval 15 and 1: the samples index 4- and 1-bit grey ramps.
    {"pnm/p5_maxval15.pgm",
     5,
     4,
     4,
     false,
     {{0, 0, {221, 221, 221}},
      {4, 3, {153, 153, 153}},
      {1, 3, {51, 51, 51}},
      {2, 1, {221, 221, 221}},
      {4, 0, {119, 119, 119}}}},
    {"pnm/p5_maxval1.pgm",
     5,
     4,
     1,
     false,
     {{0, 0, {255, 255, 255}},
      {4, 3, {255, 255, 255}},
      {1, 3, {0, 0, 0}},
      {2, 1, {255, 255, 255}},
      {4, 0, {0, 0, 0}}}},
    // Colour samples of maxval 15 are kept as they are, not spread to 255.
    {"pnm/p6_maxval15.ppm",
     5,
     4,
     24,
     false,
     {{0, 0, {13, 15, 9}},
      {4, 3, {9, 14, 4}},
      {1, 3, {3, 12, 9}},
      {2, 1, {13, 10, 15}},
      {4, 0, {7, 2, 8}}}},
    // Scaled to 8 bits: 128 and 129 of 65535 fall either side of a step.
    {"pnm/p5_16bit.pgm",
     5,
     4,
     8,
     true,
     {{0, 0, {0, 0, 0}},
      {1, 0, {1, 1, 1}},
      {0, 3, {255, 255, 255}},
      {4, 3, {0, 0, 0}},
      {2, 1, {198, 198, 198}}}},
    {"pnm/p6_16bit.ppm",
     5,
     4,
     24,
     false,
     {{0, 0, {0, 203, 32}},
      {1, 0, {1, 233, 154}},
      {0, 3, {255, 0, 0}},
      {4, 3, {0, 123, 233}},
      {2, 1, {198, 112, 10}}}},
    {"pnm/p5_maxval100.pgm",
     5,
     4,
     8,
     true,
     {{0, 0, {227, 227, 227}},
      {4, 3, {161, 161, 161}},
      {1, 3, {51, 51, 51}},
      {2, 1, {230, 230, 230}},
      {4, 0, {117, 117, 117}}}},
    {"pnm/p6_maxval1000.ppm",
     5,
     4,
     24,
     false,
     {{0, 0, {1, 202, 32}},
      {4, 3, {0, 123, 233}},
      {1, 3, {42, 31, 122}},
      {2, 1, {198, 112, 10}},
      {4, 0, {80, 71, 9}}}},
    // A comment between every header field, one touching the width.
    {"pnm/header_comments.pgm",
     5,
     4,
     8,
     true,
     {{0, 0, {226, 226, 226}}, {4, 3, {161, 161, 161}}, {2, 1, {229, 229, 229}}}},
    // A PGM followed by a PPM: the first image only.
    {"pnm/two_images.pnm",
     5,
     4,
     8,
     true,
     {{0, 0, {226, 226, 226}}, {4, 3, {161, 161, 161}}, {2, 1, {229, 229, 229}}}},
};

TEST(PnmDecoderTest, DecodesEveryVariant) {
  for (const Fixture& c : kPnmCases) testing::ExpectFixture(&DecodePnm, c);
}

TEST(PnmDecoderTest, LoadFindsItByCodeAndByContent) {
  testing::ExpectLoadsByCodeAndContent("pnm/p6_raw.ppm", ImageFormatCode::kPnm,
                                       {4, 0, {118, 35, 139}});
}

TEST(PnmDecoderTest, RefusesBadFilesWithTheirReason) {
  struct Case {
    const char* name;
    std::string text;
    DecodeStatus status;
  };
  const Case cases[] = {
      {"PAM", "P7\nWIDTH 1\n", DecodeStatus::kNotThisFormat},
      {"magic without separator", "P5x 1 1 255\n\x01", DecodeStatus::kNotThisFormat},
      {"other digit", "P0 1 1 255\n", DecodeStatus::kNotThisFormat},
      {"too short", "P5", DecodeStatus::kNotThisFormat},
      {"header cut before maxval", "P5\n5 4\n", DecodeStatus::kTruncated},
      {"no raster after the header", "P5 1 1 255", DecodeStatus::kTruncated},
      {"raw raster one byte short", "P5 2 2 255\n\x01\x02\x03", DecodeStatus::kTruncated},
      {"16-bit raster one byte short", "P5 1 1 65535\n\x01", DecodeStatus::kTruncated},
      {"P4 row cut", "P4 9 2\n\xff\xff\xff", DecodeStatus::kTruncated},
      {"plain samples missing", "P2 2 2 255\n1 2 3", DecodeStatus::kTruncated},
      {"plain PBM digits missing", "P1 3 1\n01", DecodeStatus::kTruncated},
      {"maxval 0", "P5 1 1 0\n\x00", DecodeStatus::kCorrupt},
      {"maxval beyond 16 bits", "P5 1 1 65536\n\x00\x00", DecodeStatus::kCorrupt},
      {"plain sample above maxval", "P2 2 1 10\n5 11", DecodeStatus::kCorrupt},
      {"raw sample above maxval", "P5 1 1 15\n\x10", DecodeStatus::kCorrupt},
      {"PBM digit 2", "P1 2 1\n0 2", DecodeStatus::kCorrupt},
      {"number running into text", "P5 5x4 255\n", DecodeStatus::kCorrupt},
      {"letters for a number", "P5 five 4 255\n", DecodeStatus::kCorrupt},
      {"number beyond 32 bits", "P5 99999999999 1 255\n", DecodeStatus::kCorrupt},
      {"zero width", "P5 0 4 255\n", DecodeStatus::kBadSize},
      {"beyond the pixel limit", "P6 65535 65535 255\n", DecodeStatus::kTooLarge},
  };
  for (const Case& c : cases) {
    const DecodeResult r = DecodeText(&DecodePnm, c.text);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.detail;
  }
}

// Where the last plain sample begins: a cut inside it leaves a shorter number
// that reads as a whole one.
size_t LastPlainSampleStart(const std::vector<uint8_t>& bytes) {
  size_t i = bytes.size();
  while (i > 0 && std::isspace(bytes[i - 1])) --i;
  while (i > 0 && std::isdigit(bytes[i - 1])) --i;
  return i;
}

TEST(PnmDecoderTest, EveryCutFileFailsCleanly) {
  for (const char* file : {"pnm/p1_plain.pbm", "pnm/p2_plain.pgm", "pnm/p3_plain.ppm",
                           "pnm/p4_raw.pbm", "pnm/p5_raw.pgm", "pnm/p6_16bit.ppm"}) {
    const std::vector<uint8_t> whole = testing::ReadFileBytes(testing::TestDataPath(file));
    const bool plain = whole[1] <= '3';
    const size_t must_fail_below = plain ? LastPlainSampleStart(whole) : whole.size();
    testing::ExpectEveryCutFails(&DecodePnm, whole, must_fail_below, file);
  }
}

// The five component-image decoders come last in recognition by content, so
// each must know its own files and no other's.
TEST(ComponentImageSignatureTest, EachDecoderTakesOnlyItsOwnFiles) {
  struct Member {
    DecodeFunction decode;
    const char* file;
  };
  const Member members[] = {
#if VARNOKA_LIBRARY_DECODERS
    {&DecodeJp2, "jp2/rgb8.jp2"},
    {&DecodeJpc, "jpc/grey8.jpc"},
#endif
    {&DecodePgx, "pgx/signed8.pgx"},
    {&DecodePnm, "pnm/p6_raw.ppm"},
    {&DecodeSunRaster, "ras/rgb32.ras"},
  };
  for (const Member& decoder : members) {
    for (const Member& file : members) {
      Picture picture;
      const DecodeResult r = testing::DecodeBytes(
          decoder.decode, testing::ReadFileBytes(testing::TestDataPath(file.file)), picture);
      if (&decoder == &file) {
        EXPECT_TRUE(r.ok()) << file.file << ": " << r.detail;
      } else {
        EXPECT_EQ(r.status, DecodeStatus::kNotThisFormat)
            << decoder.file << "'s decoder on " << file.file;
      }
    }
  }
}

}  // namespace
}  // namespace varnoka
