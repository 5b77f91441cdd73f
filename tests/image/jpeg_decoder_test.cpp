// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "decoder_fixture.h"
#include "image/decoders.h"
#include "image/image_format_code.h"
#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

using testing::Probe;
using JpegCase = testing::Fixture;

std::vector<uint8_t> Fixture(const char* name) {
  return testing::ReadFileBytes(testing::TestDataPath(std::string("jpeg/") + name));
}

DecodeResult DecodeBytes(const std::vector<uint8_t>& bytes, Picture& out) {
  return DecodeJpeg(DecodeInput{bytes.data(), bytes.size(), nullptr}, out);
}

// Expected colours: `djpeg -dct int -pnm` for the 1- and 3-component files;
// for CMYK, PIL's samples (which PIL inverts for Adobe files, so they were
// inverted back to what libjpeg delivers) put through K*Y/255, K*M/255,
// K*C/255. (0, 0) is the bottom-left pixel; y = 15 is the file's top row.
// The top-left quadrant is red, top-right green, bottom-left blue and
// bottom-right light grey.
TEST(JpegDecoderTest, DecodesFixturesToTheExpectedPixels) {
  const std::vector<Probe> quadrants = {
      {0, 0, {28, 50, 211}},   {31, 0, {239, 241, 238}}, {0, 15, {201, 30, 38}},
      {31, 15, {21, 178, 61}}, {8, 4, {30, 50, 209}},    {24, 12, {21, 179, 58}},
      {16, 8, {82, 142, 88}},
  };
  const JpegCase cases[] = {
      {"rgb_420.jpg", 32, 16, 24, false, quadrants},
      {"rgb_progressive.jpg", 32, 16, 24, false, quadrants},
      // 4:4:0 chroma is replicated, as libjpeg 6b did: `djpeg -nosmooth`
      // (plain djpeg smooths it and gives {86, 40, 163} at (4, 8)).
      {"rgb_440.jpg",
       32,
       16,
       24,
       false,
       {{0, 0, {28, 50, 211}},
        {31, 15, {21, 178, 61}},
        {4, 8, {203, 30, 36}},
        {20, 8, {17, 180, 63}},
        {4, 7, {27, 51, 213}},
        {20, 7, {243, 239, 236}}}},
      // libjpeg 6b refused arithmetic coding; libjpeg-turbo decodes it.
      {"rgb_arithmetic.jpg", 32, 16, 24, false, quadrants},
      {"grey.jpg",
       16,
       16,
       8,
       true,
       {{0, 0, {200, 200, 200}},
        {15, 0, {230, 230, 230}},
        {0, 15, {20, 20, 20}},
        {15, 15, {50, 50, 50}},
        {4, 4, {208, 208, 208}},
        {12, 12, {44, 44, 44}},
        {8, 8, {36, 36, 36}}}},
      {"cmyk.jpg",
       32,
       16,
       24,
       false,
       {{0, 0, {30, 50, 210}},
        {31, 0, {240, 240, 240}},
        {0, 15, {199, 29, 40}},
        {31, 15, {19, 180, 60}},
        {8, 4, {30, 50, 210}},
        {24, 12, {19, 180, 60}},
        {16, 8, {19, 180, 60}}}},
  };
  for (const JpegCase& c : cases) {
    SCOPED_TRACE(c.file);
    Picture p;
    const DecodeResult r = DecodeBytes(Fixture(c.file), p);
    ASSERT_TRUE(r.ok()) << r.detail;
    testing::ExpectPicture(p, c, "decoder");
  }
}

// Offsets of the frame header's height and width in a fixture.
size_t FindSof(const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i + 9 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) return i;
  }
  return 0;
}

TEST(JpegDecoderTest, RefusesDamagedFilesCleanly) {
  const std::vector<uint8_t> good = Fixture("rgb_420.jpg");
  const size_t sof = FindSof(good);
  ASSERT_NE(sof, 0u);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    DecodeStatus status;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, DecodeStatus::kNotThisFormat});
  cases.push_back({"not a JPEG", {'P', '6', '\n', '1'}, DecodeStatus::kNotThisFormat});
  cases.push_back({"only the start marker", {0xFF, 0xD8}, DecodeStatus::kCorrupt});
  cases.push_back({"cut inside the frame header",
                   std::vector<uint8_t>(good.begin(), good.begin() + sof + 6),
                   DecodeStatus::kCorrupt});
  std::vector<uint8_t> zero_width = good;
  zero_width[sof + 7] = zero_width[sof + 8] = 0;
  cases.push_back({"zero width", zero_width, DecodeStatus::kCorrupt});
  // 65000 x 65000 declared by a file of a few hundred bytes: refused before
  // any pixel memory is asked for.
  std::vector<uint8_t> huge = good;
  huge[sof + 5] = huge[sof + 7] = 0xFD;
  huge[sof + 6] = huge[sof + 8] = 0xE8;
  cases.push_back({"declared size beyond the data", huge, DecodeStatus::kBadSize});
  std::vector<uint8_t> two_components = Fixture("grey.jpg");
  const size_t grey_sof = FindSof(two_components);
  two_components[grey_sof + 9] = 2;
  cases.push_back(
      {"component count contradicts the header", two_components, DecodeStatus::kCorrupt});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p;
    const DecodeResult r = DecodeBytes(c.bytes, p);
    EXPECT_EQ(r.status, c.status) << r.detail;
    EXPECT_FALSE(r.detail.empty());
  }
}

// libjpeg fills in what a cut-off scan lacks and only warns, so a picture
// whose coded data ends early still loads, as it did with libjpeg 6b; the
// warning must not reach the terminal.
TEST(JpegDecoderTest, CutOffScanLoadsWithoutWritingToTheTerminal) {
  const std::vector<uint8_t> good = Fixture("rgb_420.jpg");
  size_t sos = 0;
  while (sos + 1 < good.size() && !(good[sos] == 0xFF && good[sos + 1] == 0xDA)) ++sos;
  ASSERT_LT(sos + 1, good.size());
  const std::vector<uint8_t> cut(good.begin(), good.begin() + (sos + good.size()) / 2);
  ::testing::internal::CaptureStderr();
  Picture p;
  const DecodeResult r = DecodeBytes(cut, p);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(r.ok()) << r.detail;
  EXPECT_EQ(p.GetWidth(), 32u);
  EXPECT_EQ(printed, "");
}

TEST(JpegDecoderTest, LoadsThroughTheDispatch) {
  testing::TempDir dir;
  const std::vector<uint8_t> grey = Fixture("grey.jpg");

  // A capitalised extension is not in the table: recognition by content.
  const std::string upper = dir.File("GREY.JPG");
  testing::WriteFileBytes(upper, grey);
  Picture p;
  ASSERT_TRUE(p.Load(upper, ImageFormatCodeForExtension("JPG")).ok());
  EXPECT_TRUE(p.IsGrayScale());
  EXPECT_EQ(p.GetPixelColor(0, 15), (RGBQUAD{20, 20, 20, 0}));

  // A GIF with a transparency index, then a JPEG: the new picture takes
  // nothing from the old one.
  Picture q;
  ASSERT_EQ(
      q.Load(testing::TestDataPath("jpeg/transparent_before.gif"), ImageFormatCode::kGif).status,
      DecodeStatus::kOk);
  ASSERT_TRUE(q.GetTransparentColor().has_value());
  ASSERT_TRUE(q.Load(testing::TestDataPath("jpeg/rgb_420.jpg"), ImageFormatCode::kJpeg).ok());
  EXPECT_FALSE(q.GetTransparentColor().has_value());
  EXPECT_EQ(q.GetPixelColor(-1, -1), (RGBQUAD{211, 50, 28, 0}));
}

}  // namespace
}  // namespace varnoka
