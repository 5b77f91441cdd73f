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

using testing::DecodeText;
using testing::Fixture;

// Expected colours. 12 bits: OpenJPEG's PGX reader (opj_compress, then
// opj_decompress to PGM) gives the samples and netpbm's `pamdepth 255` the
// scaled levels; the signed 12-bit file holds the same samples less 2048,
// which the offset brings back. OpenJPEG's reader changes 4-bit and signed
// 8-bit PGX, so those levels are the samples the script wrote: sample * 17 and
// the sample's low 8 bits. scripts/fixtures/jasper.sh makes the files.
const Fixture kPgxCases[] = {
    {"pgx/grey4_opj.pgx",  // written by opj_decompress
     5,
     4,
     4,
     false,
     {{0, 0, {238, 238, 238}},
      {4, 3, {170, 170, 170}},
      {1, 3, {51, 51, 51}},
      {2, 1, {238, 238, 238}},
      {4, 0, {119, 119, 119}}}},
    {"pgx/grey12_lm.pgx",
     5,
     4,
     8,
     true,
     {{0, 0, {243, 243, 243}},
      {4, 3, {202, 202, 202}},
      {1, 3, {51, 51, 51}},
      {2, 1, {8, 8, 8}},
      {4, 0, {190, 190, 190}}}},
    {"pgx/signed12.pgx",
     5,
     4,
     8,
     true,
     {{0, 0, {243, 243, 243}},
      {4, 3, {202, 202, 202}},
      {1, 3, {51, 51, 51}},
      {2, 1, {8, 8, 8}},
      {4, 0, {190, 190, 190}}}},
    {"pgx/signed8.pgx",
     5,
     4,
     8,
     true,
     {{0, 0, {98, 98, 98}},
      {4, 3, {33, 33, 33}},
      {1, 3, {178, 178, 178}},
      {2, 1, {101, 101, 101}},
      {4, 0, {246, 246, 246}}}},
};

TEST(PgxDecoderTest, DecodesTheFixtures) {
  for (const Fixture& c : kPgxCases) testing::ExpectFixture(&DecodePgx, c);
}

TEST(PgxDecoderTest, HeaderSignByteOrderAndSampleWidth) {
  struct Case {
    const char* name;
    std::string text;
    uint8_t level;  // of the one pixel
  };
  // 0x1234 = 4660 and 0x3412 = 13330 of 65535; 2^20 - 1 is full scale.
  const Case cases[] = {
      {"big-endian 16 bits", std::string("PG ML + 16 1 1\n\x12\x34", 17), 18},
      {"little-endian 16 bits", std::string("PG LM + 16 1 1\n\x12\x34", 17), 52},
      {"no sign is unsigned", "PG ML 8 1 1\n\xff", 255},
      {"sign touching the precision", "PG ML +8 1 1\n\xc8", 200},
      {"tabs between fields", "PG\tML\t-\t8\t1\t1\n\x81", 129},
      {"20 bits in three bytes", "PG ML + 20 1 1\n\x0f\xff\xff", 255},
      // Offset by 2^15: 32767 and 32768 of 65535 fall either side of 127.5.
      {"signed 16 bits, -1", "PG ML - 16 1 1\n\xff\xff", 127},
      {"signed 16 bits, 0", std::string("PG ML - 16 1 1\n\0\0", 17), 128},
  };
  for (const Case& c : cases) {
    Picture picture;
    const std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
    const DecodeResult r = testing::DecodeBytes(&DecodePgx, bytes, picture);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.detail;
    EXPECT_EQ(picture.GetPixelColor(0, 0).rgbRed, c.level) << c.name;
  }
}

TEST(PgxDecoderTest, RefusesBadFilesWithTheirReason) {
  struct Case {
    const char* name;
    std::string text;
    DecodeStatus status;
  };
  const Case cases[] = {
      {"PNM", "P5 1 1 255\n\x01", DecodeStatus::kNotThisFormat},
      {"no byte order", "PG + 8 1 1\n\x01", DecodeStatus::kNotThisFormat},
      {"unknown byte order", "PG MM + 8 1 1\n\x01", DecodeStatus::kNotThisFormat},
      {"no space after PG", "PGML + 8 1 1\n\x01", DecodeStatus::kNotThisFormat},
      {"header cut", "PG ML + 8 5", DecodeStatus::kTruncated},
      {"no line end", "PG ML + 8 5 4", DecodeStatus::kTruncated},
      {"samples one byte short", "PG ML + 8 2 2\n\x01\x02\x03", DecodeStatus::kTruncated},
      {"16-bit sample cut", "PG ML + 12 1 1\n\x01", DecodeStatus::kTruncated},
      {"letters for a number", "PG ML + x 5 4\n", DecodeStatus::kCorrupt},
      {"header running into text", "PG ML + 8 5 4x\n", DecodeStatus::kCorrupt},
      {"number beyond 32 bits", "PG ML + 8 99999999999 1\n", DecodeStatus::kCorrupt},
      {"precision 0", "PG ML + 0 1 1\n\x01", DecodeStatus::kUnsupported},
      {"precision 32", "PG ML + 32 1 1\n\x01\x02\x03\x04", DecodeStatus::kUnsupported},
      {"zero height", "PG ML + 8 4 0\n", DecodeStatus::kBadSize},
      {"beyond the pixel limit", "PG ML + 8 65536 65536\n", DecodeStatus::kTooLarge},
  };
  for (const Case& c : cases) {
    const DecodeResult r = DecodeText(&DecodePgx, c.text);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.detail;
  }
}

TEST(PgxDecoderTest, EveryCutFileFailsCleanly) {
  const std::vector<uint8_t> whole =
      testing::ReadFileBytes(testing::TestDataPath("pgx/signed12.pgx"));
  testing::ExpectEveryCutFails(&DecodePgx, whole, whole.size(), "pgx/signed12.pgx");
}

TEST(PgxDecoderTest, LoadFindsItByCodeAndByContent) {
  testing::ExpectLoadsByCodeAndContent("pgx/signed8.pgx", ImageFormatCode::kPgx,
                                       {4, 0, {246, 246, 246}});
}

}  // namespace
}  // namespace varnoka
