// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <vector>

#include "decoder_fixture.h"
#include "image/decoders.h"
#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

using testing::Fixture;

// Expected colours: opj_decompress to PGX and PGM, the samples kept for 1, 4
// and 8 bits (a signed one by its low 8 bits) and scaled for 12 bits by
// netpbm's `pamdepth 255`, whose rounding is the component images' (nearest, halves up). All but
// the signed file agree with ImageMagick's reading of opj_decompress's PGM.
// scripts/fixtures/jasper.sh makes the files.
const Fixture kJpcCases[] = {
    {"jpc/grey8.jpc",
     5,
     4,
     8,
     true,
     {{0, 0, {226, 226, 226}},
      {4, 3, {161, 161, 161}},
      {1, 3, {50, 50, 50}},
      {2, 1, {229, 229, 229}},
      {4, 0, {118, 118, 118}}}},
    // Six tiles of 2 x 2 at most.
    {"jpc/tiled.jpc",
     5,
     4,
     8,
     true,
     {{0, 0, {226, 226, 226}},
      {4, 3, {161, 161, 161}},
      {1, 3, {50, 50, 50}},
      {2, 1, {229, 229, 229}},
      {4, 0, {118, 118, 118}}}},
    {"jpc/grey12.jpc",
     5,
     4,
     8,
     true,
     {{0, 0, {243, 243, 243}},
      {1, 0, {39, 39, 39}},
      {0, 3, {0, 0, 0}},
      {4, 3, {202, 202, 202}},
      {2, 1, {8, 8, 8}}}},
    {"jpc/grey4.jpc",
     5,
     4,
     4,
     false,
     {{0, 0, {238, 238, 238}},
      {4, 3, {170, 170, 170}},
      {1, 3, {51, 51, 51}},
      {2, 1, {238, 238, 238}},
      {4, 0, {119, 119, 119}}}},
    {"jpc/bilevel.jpc",
     5,
     4,
     1,
     false,
     {{0, 0, {255, 255, 255}},
      {4, 3, {255, 255, 255}},
      {1, 3, {0, 0, 0}},
      {2, 1, {255, 255, 255}},
      {4, 0, {0, 0, 0}}}},
    {"jpc/signed8.jpc",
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

TEST(JpcDecoderTest, DecodesTheFixtures) {
  for (const Fixture& c : kJpcCases) testing::ExpectFixture(&DecodeJpc, c);
}

// The SIZ marker segment follows SOC at offset 2; these are the offsets of
// its fields in a codestream.
constexpr size_t kXsiz = 8, kYsiz = 12, kXTsiz = 24, kCsiz = 40, kXRsiz0 = 43;

std::vector<uint8_t> Grey8() {
  return testing::ReadFileBytes(testing::TestDataPath("jpc/grey8.jpc"));
}

TEST(JpcDecoderTest, RefusesADeclaredSizeTheCodestreamCannotHoldBeforeDecoding) {
  struct Case {
    const char* name;
    void (*patch)(std::vector<uint8_t>&);
    DecodeStatus status;
  };
  const Case cases[] = {
      {"beyond the pixel limit",
       [](std::vector<uint8_t>& b) {
         testing::PutU32BE(b, kXsiz, 65536);
         testing::PutU32BE(b, kYsiz, 65536);
       },
       DecodeStatus::kBadSize},
      {"component count that does not match the segment length",
       [](std::vector<uint8_t>& b) { b[kCsiz + 1] = 2; }, DecodeStatus::kCorrupt},
      {"sampling step 0", [](std::vector<uint8_t>& b) { b[kXRsiz0] = 0; }, DecodeStatus::kCorrupt},
      {"tile size 0", [](std::vector<uint8_t>& b) { testing::PutU32BE(b, kXTsiz, 0); },
       DecodeStatus::kCorrupt},
      {"cut inside SIZ", [](std::vector<uint8_t>& b) { b.resize(30); }, DecodeStatus::kTruncated},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Grey8();
    c.patch(bytes);
    Picture picture;
    const DecodeResult r = testing::DecodeBytes(&DecodeJpc, bytes, picture);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.detail;
    EXPECT_FALSE(picture.IsValid());
  }
}

TEST(JpcDecoderTest, EveryCutCodestreamFailsCleanly) {
  for (const char* file : {"jpc/grey8.jpc", "jpc/tiled.jpc"}) {
    const std::vector<uint8_t> whole = testing::ReadFileBytes(testing::TestDataPath(file));
    testing::ExpectEveryCutFails(&DecodeJpc, whole, whole.size(), file);
  }
}

TEST(JpcDecoderTest, DamagedBytesNeverCrashAndOpenJpegStaysSilent) {
  // Damage in the coded data may still decode to some picture; what matters
  // is a clean answer either way and no message on the terminal.
  const std::vector<uint8_t> whole = Grey8();
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  int refused = 0;
  for (size_t at = 0; at < whole.size(); ++at) {
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(whole[at] ^ 0x55)}) {
      std::vector<uint8_t> damaged = whole;
      damaged[at] = value;
      Picture picture;
      const DecodeResult r = testing::DecodeBytes(&DecodeJpc, damaged, picture);
      EXPECT_EQ(r.ok(), picture.IsValid()) << "byte " << at;
      if (!r.ok()) ++refused;
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_GT(refused, 0);
}

TEST(JpcDecoderTest, AcceptsOnlyACodestream) {
  const uint8_t jp2_signature[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  const uint8_t soc_then_cod[] = {0xFF, 0x4F, 0xFF, 0x52, 0, 0};
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>(std::begin(jp2_signature), std::end(jp2_signature)),
        std::vector<uint8_t>(std::begin(soc_then_cod), std::end(soc_then_cod)),
        std::vector<uint8_t>{0xFF, 0x4F, 0xFF}, std::vector<uint8_t>{}}) {
    Picture picture;
    EXPECT_EQ(testing::DecodeBytes(&DecodeJpc, bytes, picture).status,
              DecodeStatus::kNotThisFormat);
  }
}

TEST(JpcDecoderTest, LoadFindsItByCodeAndByContent) {
  testing::ExpectLoadsByCodeAndContent("jpc/grey12.jpc", ImageFormatCode::kJpc,
                                       {4, 3, {202, 202, 202}});
}

}  // namespace
}  // namespace varnoka
