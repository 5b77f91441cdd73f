// Picture::Load and Picture::Decode: what a load reports besides its boolean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image_format_code.h"
#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  return testing::ReadFileBytes(testing::TestDataPath(name));
}

// The first `keep` bytes of a fixture; a negative count drops that many from
// its end.
std::vector<uint8_t> Cut(const std::string& name, long keep) {
  std::vector<uint8_t> bytes = Fixture(name);
  const size_t n = keep < 0 ? bytes.size() - static_cast<size_t>(-keep) : static_cast<size_t>(keep);
  bytes.resize(n);
  return bytes;
}

// A progressive JPEG cut just before its last scan.
std::vector<uint8_t> WithoutLastScan(const std::string& name) {
  std::vector<uint8_t> bytes = Fixture(name);
  size_t sos = bytes.size() - 1;
  while (sos > 0 && !(bytes[sos - 1] == 0xFF && bytes[sos] == 0xDA)) --sos;
  bytes.resize(sos - 1);
  return bytes;
}

// A file cut short loads when its decoder fills in what is missing (libjpeg
// does, for a scan that ends early or a progressive file that lacks its last
// scans; the PCX decoder gives a grey ramp for a cut trailing palette), and
// the load says so. Files that lack only bytes the picture does without (a
// BMP row's padding, a GIF's trailer, a PNG's closing chunk) are complete.
TEST(PictureLoadTest, ReportsFilesWhoseMissingPartWasFilledIn) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ImageFormatCode code;
    bool incomplete;
  };
  const Case cases[] = {
#if VARNOKA_LIBRARY_DECODERS
    {"whole JPEG", Fixture("jpeg/rgb_420.jpg"), ImageFormatCode::kJpeg, false},
    {"JPEG cut inside its scan", Cut("jpeg/rgb_420.jpg", 640), ImageFormatCode::kJpeg, true},
    {"JPEG whose scan is cut by a marker",
     [] {
       std::vector<uint8_t> b = Cut("jpeg/rgb_420.jpg", 640);
       b.insert(b.end(), {0xFF, 0xD9});
       return b;
     }(),
     ImageFormatCode::kJpeg, true},
    {"progressive JPEG without its last scans", WithoutLastScan("jpeg/rgb_progressive.jpg"),
     ImageFormatCode::kJpeg, true},
    {"arithmetic-coded JPEG cut short", Cut("jpeg/rgb_arithmetic.jpg", 220), ImageFormatCode::kJpeg,
     true},
    {"cut JPEG found by content", Cut("jpeg/grey.jpg", 330), ImageFormatCode::kByContent, true},
#endif
    {"whole PCX with its palette", Fixture("pcx/pal256.pcx"), ImageFormatCode::kPcx, false},
    {"PCX cut inside its palette", Cut("pcx/pal256.pcx", -100), ImageFormatCode::kPcx, true},
    {"PCX that never had a palette", Fixture("pcx/grey_window_padded.pcx"), ImageFormatCode::kPcx,
     false},
    {"BMP without its last row's padding", Cut("bmp/rgb24.bmp", -3), ImageFormatCode::kBmp, false},
    {"GIF without its trailer", Cut("gif/pattern.gif", -1), ImageFormatCode::kGif, false},
#if VARNOKA_LIBRARY_DECODERS
    {"PNG without its closing chunk", Cut("png/rgb_8bit.png", -12), ImageFormatCode::kPng, false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture p;
    ASSERT_TRUE(p.Decode(c.bytes.data(), c.bytes.size(), c.code)) << p.GetLastError();
    EXPECT_EQ(p.GetLastLoadReport().status, DecodeStatus::kOk);
    EXPECT_EQ(p.GetLastLoadReport().incomplete, c.incomplete);
  }
}

TEST(PictureLoadTest, EachLoadHasItsOwnReport) {
  testing::TempDir dir;
  const std::string cut = dir.File("cut.pcx");
  testing::WriteFileBytes(cut, Cut("pcx/pal256.pcx", -100));
  testing::WriteFileBytes(dir.File("junk.pcx"), {1, 2, 3});

  Picture p;
  ASSERT_TRUE(p.Load(cut, ImageFormatCode::kPcx));
  EXPECT_TRUE(p.GetLastLoadReport().incomplete);
  // A failed load keeps the picture, not the old report.
  EXPECT_FALSE(p.Load(dir.File("junk.pcx"), ImageFormatCode::kPcx));
  EXPECT_FALSE(p.GetLastLoadReport().incomplete);
  EXPECT_EQ(p.GetLastLoadReport().status, DecodeStatus::kNotThisFormat);
  EXPECT_FALSE(p.Load(dir.File("absent.pcx"), ImageFormatCode::kPcx));
  EXPECT_EQ(p.GetLastLoadReport().status, DecodeStatus::kUnreadable);
  ASSERT_TRUE(p.Load(testing::TestDataPath("pcx/pal256.pcx"), ImageFormatCode::kPcx));
  EXPECT_FALSE(p.GetLastLoadReport().incomplete);
}

}  // namespace
}  // namespace varnoka
