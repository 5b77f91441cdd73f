// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "decoder_fixture.h"
#include "image/decoder.h"
#include "image/decoders.h"
#include "image/image_format_code.h"
#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

using testing::Grey;
using testing::Probe;
using TiffCase = testing::Fixture;

struct Message {
  bool error;
  std::string module;
  std::string text;
};

class RecordingDiagnostics : public LoadDiagnostics {
 public:
  void Warning(std::string_view module, std::string_view message) override {
    messages.push_back({false, std::string(module), std::string(message)});
  }
  void Error(std::string_view module, std::string_view message) override {
    messages.push_back({true, std::string(module), std::string(message)});
  }
  size_t Errors() const {
    size_t n = 0;
    for (const Message& m : messages) n += m.error ? 1 : 0;
    return n;
  }
  std::vector<Message> messages;
};

std::vector<uint8_t> Fixture(const std::string& name) {
  return testing::ReadFileBytes(testing::TestDataPath("tiff/" + name));
}

DecodeResult DecodeBytes(const std::vector<uint8_t>& bytes, Picture& out,
                         LoadDiagnostics* diagnostics = nullptr) {
  return DecodeTiff(DecodeInput{bytes.data(), bytes.size(), diagnostics}, out);
}

void CheckCase(const TiffCase& c) {
  SCOPED_TRACE(c.file);
  Picture p;
  RecordingDiagnostics sink;
  const DecodeResult r = DecodeBytes(Fixture(c.file), p, &sink);
  ASSERT_TRUE(r.ok()) << r.detail;
  EXPECT_EQ(sink.Errors(), 0u);
  testing::ExpectPicture(p, c, "decoder");
}

// Grey and palette pictures keep their samples. Values agree with PIL's
// decode (16-bit samples by their high byte), except where noted; y = 0 is
// the bottom row as displayed. The 6 x 4 grey fixtures hold 10, 20 ... 60 in
// their top row and 190 ... 250 in their bottom row.
TEST(TiffDecoderTest, KeepsTheSamplesOfGreyAndPalettePictures) {
  const TiffCase cases[] = {
      {"grey_8bit.tif",
       6,
       4,
       8,
       true,
       {{0, 0, Grey(190)},
        {5, 0, Grey(250)},
        {0, 3, Grey(10)},
        {5, 3, Grey(60)},
        {3, 2, Grey(100)}}},
      // Min-is-white inverts the ramp, so the picture is no longer grey-scale.
      {"grey_8bit_miniswhite.tif",
       6,
       4,
       8,
       false,
       {{0, 0, Grey(65)}, {5, 0, Grey(5)}, {0, 3, Grey(245)}, {1, 2, Grey(175)}}},
      // Orientation 3: the file's first row is the bottom row, mirrored (as
      // ImageMagick's -auto-orient shows it).
      {"grey_8bit_botright.tif",
       6,
       4,
       8,
       true,
       {{0, 3, Grey(250)},
        {5, 3, Grey(190)},
        {5, 2, Grey(130)},
        {0, 0, Grey(60)},
        {5, 0, Grey(10)}}},
      // Orientation 6 is mirrored like 2, as libtiff's RGBA reader does
      // (tiff2rgba shows the same for an RGB file).
      {"grey_8bit_righttop.tif",
       6,
       4,
       8,
       true,
       {{0, 3, Grey(60)}, {5, 3, Grey(10)}, {0, 0, Grey(250)}, {5, 0, Grey(190)}}},
      {"grey_16bit_motorola.tif",
       3,
       2,
       8,
       true,
       {{0, 0, Grey(255)}, {1, 0, Grey(128)}, {2, 0, Grey(127)}, {0, 1, Grey(10)}}},
      // 2-bit levels 0..3 spread to 0, 85, 170, 255 in a 4-bit picture.
      {"grey_2bit.tif",
       6,
       4,
       4,
       false,
       {{0, 0, Grey(255)}, {0, 3, Grey(0)}, {5, 3, Grey(85)}, {1, 2, Grey(170)}}},
      {"grey_2bit_miniswhite.tif",
       6,
       4,
       4,
       false,
       {{0, 0, Grey(0)}, {0, 3, Grey(255)}, {5, 3, Grey(170)}, {1, 2, Grey(85)}}},
      {"grey_4bit_lzw.tif",
       6,
       4,
       4,
       false,
       {{0, 0, Grey(187)}, {5, 0, Grey(255)}, {5, 3, Grey(51)}, {3, 2, Grey(102)}}},
      {"bilevel_g4_miniswhite.tif",
       11,
       5,
       1,
       false,
       {{0, 0, Grey(255)}, {5, 2, Grey(0)}, {1, 3, Grey(255)}, {1, 4, Grey(0)}}},
      {"bilevel_packbits.tif",
       11,
       5,
       1,
       false,
       {{0, 0, Grey(0)}, {5, 2, Grey(255)}, {1, 3, Grey(0)}, {1, 4, Grey(255)}}},
      // Separate planes: plane 0 is the grey, plane 1 (alpha) is ignored
      // (ImageMagick agrees).
      {"grey_alpha_separate.tif",
       6,
       4,
       8,
       true,
       {{0, 3, Grey(10)}, {5, 3, Grey(60)}, {4, 0, Grey(230)}}},
      // 16 x 16 tiles, overhanging a 20 x 18 picture.
      {"grey_tiled_zip.tif",
       20,
       18,
       8,
       true,
       {{0, 0, Grey(221)},
        {19, 0, Grey(98)},
        {0, 17, Grey(0)},
        {19, 17, Grey(133)},
        {10, 9, Grey(174)}}},
      // A 16-bit colour map scaled by v * 255 / 65535, truncated: 65280 gives
      // 254 where PIL (v >> 8) gives 255, 12345 gives 48, 32768 gives 127.
      {"palette_8bit.tif",
       6,
       4,
       8,
       false,
       {{0, 3, {255, 0, 48}},
        {5, 3, {254, 0, 255}},
        {3, 2, {1, 2, 3}},
        {1, 2, {3, 254, 0}},
        {2, 1, {1, 2, 3}},
        {4, 1, {127, 127, 155}}}},
      // No entry above 255: used as it stands (tiff2rgba agrees; PIL does not).
      {"palette_4bit_narrow_map.tif",
       6,
       4,
       4,
       false,
       {{0, 0, {255, 0, 10}}, {5, 0, {17, 34, 51}}, {1, 2, {200, 201, 202}}}},
      {"palette_2bit.tif",
       6,
       4,
       4,
       false,
       {{0, 0, {255, 0, 48}}, {5, 0, {0, 255, 1}}, {3, 2, {1, 2, 3}}, {3, 3, {127, 127, 155}}}},
  };
  for (const TiffCase& c : cases) CheckCase(c);
}

// Colour pictures go through libtiff's RGBA reader; values from tiff2rgba.
TEST(TiffDecoderTest, ReadsColourPicturesThroughTheRgbaReader) {
  const std::vector<Probe> rgb = {{0, 1, {200, 30, 40}}, {1, 1, {20, 180, 60}},
                                  {2, 1, {30, 50, 210}}, {0, 0, Grey(240)},
                                  {1, 0, {0, 0, 0}},     {2, 0, {255, 128, 1}}};
  const TiffCase cases[] = {
      {"rgb_8bit_lzw.tif", 3, 2, 24, false, rgb},
      // Samples v * 257 + 127: the reader rounds them to v, their high byte
      // would give v + 1 for most of them.
      {"rgb_16bit.tif", 3, 2, 24, false, rgb},
      // Orientation 4: the file's first row is the bottom row.
      {"rgb_8bit_botleft.tif",
       3,
       2,
       24,
       false,
       {{0, 0, {200, 30, 40}}, {2, 0, {30, 50, 210}}, {0, 1, Grey(240)}}},
      // CMYK (10, 60, 110, 40) gives (255-K)(255-C)/255 ... = 206, 164, 122.
      {"cmyk.tif",
       3,
       2,
       24,
       false,
       {{0, 1, {255, 0, 0}},
        {1, 1, {0, 255, 0}},
        {0, 0, Grey(255)},
        {1, 0, Grey(0)},
        {2, 0, {206, 164, 122}}}},
      {"ycbcr_jpeg.tif",
       16,
       16,
       24,
       false,
       {{0, 0, {7, 0, 247}}, {0, 15, {248, 1, 9}}, {8, 8, {137, 0, 118}}, {1, 14, {238, 1, 17}}}},
  };
  for (const TiffCase& c : cases) CheckCase(c);
}

TEST(TiffDecoderTest, RefusesWhatItCannotRead) {
  // Offsets in grey_8bit.tif, written by the fixture script: width and
  // height are the first two directory entries, the pixels the last 24 bytes.
  const std::vector<uint8_t> good = Fixture("grey_8bit.tif");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    DecodeStatus status;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"4-bit RGB keeps no samples we show", Fixture("rgb_4bit.tif"), DecodeStatus::kUnsupported});
  cases.push_back({"cut inside the pixels", std::vector<uint8_t>(good.begin(), good.end() - 5),
                   DecodeStatus::kCorrupt});
  cases.push_back({"cut inside the directory",
                   std::vector<uint8_t>(good.begin(), good.begin() + 40), DecodeStatus::kCorrupt});
  std::vector<uint8_t> huge = good;
  huge[18] = huge[19] = huge[30] = huge[31] = 0x7F;  // 32639 x 32639
  cases.push_back({"declared size beyond the data", huge, DecodeStatus::kBadSize});
  cases.push_back({"header only", {'I', 'I', 42, 0}, DecodeStatus::kCorrupt});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    Picture p;
    RecordingDiagnostics sink;
    const DecodeResult r = DecodeBytes(c.bytes, p, &sink);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.status, c.status) << r.detail;
  }
}

// libtiff's messages reach the caller's diagnostics, named after libtiff's
// module ("TIFF IMAGE" for the file itself), and never the terminal.
TEST(TiffDecoderTest, ReportsLibtiffMessagesToTheCaller) {
  const std::vector<uint8_t> not_tiff = testing::PatternBytes(64, 3);
  {
    ::testing::internal::CaptureStderr();
    RecordingDiagnostics sink;
    Picture p;
    EXPECT_EQ(DecodeBytes(not_tiff, p, &sink).status, DecodeStatus::kNotThisFormat);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_TRUE(sink.messages[0].error);
    EXPECT_EQ(sink.messages[0].module, "TIFF IMAGE");
    EXPECT_NE(sink.messages[0].text.find("Not a TIFF"), std::string::npos) << sink.messages[0].text;
  }
  {
    // An unknown tag in place of PlanarConfiguration, the last entry: libtiff
    // warns and reads on.
    std::vector<uint8_t> unknown_tag = Fixture("grey_8bit.tif");
    ASSERT_EQ(unknown_tag[10 + 9 * 12], 0x1C);  // tag 284, little-endian
    unknown_tag[10 + 9 * 12] = 0xE8;
    unknown_tag[10 + 9 * 12 + 1] = 0xFD;  // tag 65000
    ::testing::internal::CaptureStderr();
    RecordingDiagnostics sink;
    Picture p;
    EXPECT_TRUE(DecodeBytes(unknown_tag, p, &sink).ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_FALSE(sink.messages[0].error);
    EXPECT_EQ(sink.messages[0].module, "TIFFReadDirectory");
  }
  {
    // Without diagnostics the messages go nowhere, not to stderr.
    ::testing::internal::CaptureStderr();
    Picture p;
    EXPECT_FALSE(DecodeBytes(not_tiff, p, nullptr).ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

// Recognition by content asks the TIFF decoder only about files that begin
// with a TIFF signature, so that a file that is no TIFF raises no libtiff
// message; a TIFF, or a file the extension hands to the TIFF decoder, is
// still reported.
TEST(TiffDecoderTest, RecognitionByContentReportsOnlyTiffFiles) {
  const std::vector<uint8_t> bmp = testing::ReadFileBytes(testing::TestDataPath("bmp/rgb24.bmp"));
  std::vector<uint8_t> unknown_tag = Fixture("grey_8bit.tif");
  unknown_tag[10 + 9 * 12] = 0xE8;  // PlanarConfiguration becomes tag 65000
  unknown_tag[10 + 9 * 12 + 1] = 0xFD;
  struct Case {
    const char* name;  // the extension picks the decoder tried first
    std::vector<uint8_t> bytes;
    bool loads;
    bool reported;
  };
  const Case cases[] = {
      {"garbage.dat", testing::PatternBytes(64, 3), false, false},
      {"empty.jpg", {}, false, false},
      {"notes.png", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'}, false, false},
      {"cut.bmp", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 100), false, false},
      {"motorola.dat", {'M', 'M', 0, 42, 0, 0, 0, 8}, false, true},
      {"big.dat", {'I', 'I', 43, 0, 8, 0, 0, 0}, false, true},
      {"unknown_tag.TIF", unknown_tag, true, true},
      {"garbage.tif", testing::PatternBytes(64, 3), false, true},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    testing::WriteFileBytes(path, c.bytes);
    const std::string name = c.name;
    RecordingDiagnostics sink;
    Picture p;
    EXPECT_EQ(
        p.Load(path, ImageFormatCodeForExtension(name.substr(name.rfind('.') + 1)), &sink).ok(),
        c.loads);
    EXPECT_EQ(!sink.messages.empty(), c.reported);
  }
}

// The handlers belong to each open file: decodes on several threads each
// hear only their own messages.
TEST(TiffDecoderTest, MessagesStayWithTheirOwnDecode) {
  const std::vector<uint8_t> not_tiff = testing::PatternBytes(64, 3);
  constexpr int kThreads = 4, kRounds = 50;
  std::vector<RecordingDiagnostics> sinks(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        Picture p;
        DecodeBytes(not_tiff, p, &sinks[t]);
        Picture q;
        DecodeBytes(Fixture("grey_8bit.tif"), q, nullptr);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const RecordingDiagnostics& s : sinks) EXPECT_EQ(s.messages.size(), size_t{kRounds});
}

TEST(TiffDecoderTest, LoadsThroughTheDispatch) {
  testing::TempDir dir;
  const std::string path = dir.File("scan.TIF");
  testing::WriteFileBytes(path, Fixture("grey_8bit.tif"));
  Picture p;
  ASSERT_EQ(p.Load(path, ImageFormatCodeForExtension("TIF")).status, DecodeStatus::kOk);
  EXPECT_EQ(testing::ToRgb(p.GetPixelColor(5, 3)), Grey(60));
}

}  // namespace
}  // namespace varnoka
