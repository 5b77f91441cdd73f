// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "decoder_fixture.h"
#include "image/decoders.h"
#include "image/image_format_code.h"
#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

using testing::Grey;
using testing::Probe;
using PngCase = testing::Fixture;

std::vector<uint8_t> Fixture(const std::string& name) {
  return testing::ReadFileBytes(testing::TestDataPath("png/" + name));
}

DecodeResult DecodeBytes(const std::vector<uint8_t>& bytes, Picture& out) {
  return DecodePng(DecodeInput{bytes.data(), bytes.size(), nullptr}, out);
}

// The fixtures are 4 x 2 (the interlaced one 9 x 7), written sample by sample
// by scripts/fixtures/lib.sh; y = 1 is the file's top row. Where no
// compositing is involved the values agree with PIL's and ImageMagick's
// decodes (16-bit samples by their high byte). Composited values follow
// libpng 1.2.7's png_composite / png_composite_16 with the background on the
// picture's own scale, recomputed as round(fg*a + bg*(max-a)) / max in Python;
// with a bKGD chunk libpng 1.6's own png_set_background gives the same
// numbers, without one it gives 192 where 1.2.7 gave the high byte of 192.
TEST(PngDecoderTest, DecodesEveryColourTypeAndDepth) {
  const PngCase cases[] = {
      // Grey levels of fewer than 8 bits spread evenly.
      {"grey_1bit.png", 4, 2, 8, true, {{0, 0, Grey(255)}, {0, 1, Grey(0)}, {1, 1, Grey(255)}}},
      {"grey_2bit.png",
       4,
       2,
       8,
       true,
       {{0, 1, Grey(0)},
        {1, 1, Grey(85)},
        {2, 1, Grey(170)},
        {3, 1, Grey(255)},
        {1, 0, Grey(170)}}},
      {"grey_4bit.png", 4, 2, 8, true, {{1, 1, Grey(85)}, {3, 1, Grey(255)}, {0, 0, Grey(17)}}},
      {"grey_8bit.png", 4, 2, 8, true, {{1, 1, Grey(100)}, {3, 1, Grey(255)}, {0, 0, Grey(1)}}},
      // 16-bit samples keep their high byte, never rounded.
      {"grey_16bit.png",
       4,
       2,
       8,
       true,
       {{1, 1, Grey(0x12)},
        {2, 1, Grey(0xAB)},
        {0, 0, Grey(1)},
        {1, 0, Grey(0x7F)},
        {3, 0, Grey(0)}}},
      // A transparent grey level becomes level 0, or the bKGD level.
      {"grey_2bit_trns.png",
       4,
       2,
       8,
       true,
       {{1, 1, Grey(85)}, {2, 1, Grey(0)}, {3, 1, Grey(255)}, {0, 0, Grey(0)}, {2, 0, Grey(85)}}},
      {"grey_2bit_trns_bkgd.png", 4, 2, 8, true, {{2, 1, Grey(85)}, {0, 0, Grey(85)}}},
      {"grey_8bit_trns.png",
       4,
       2,
       8,
       true,
       {{0, 1, Grey(10)}, {1, 1, Grey(0)}, {0, 0, Grey(0)}, {2, 0, Grey(50)}}},
      {"grey_16bit_trns.png",
       4,
       2,
       8,
       true,
       {{0, 1, Grey(0x12)}, {1, 1, Grey(0)}, {3, 1, Grey(0)}, {0, 0, Grey(0x56)}}},
      {"grey_16bit_trns_bkgd.png",
       4,
       2,
       8,
       true,
       {{1, 1, Grey(0xC3)}, {3, 1, Grey(0xC3)}, {0, 0, Grey(0x56)}, {1, 0, Grey(0x56)}}},
      // 8-bit grey with alpha is composited, onto level 0 or bKGD.
      {"grey_alpha_8bit.png",
       4,
       2,
       8,
       true,
       {{0, 1, Grey(200)},
        {1, 1, Grey(0)},
        {2, 1, Grey(100)},
        {3, 1, Grey(25)},
        {1, 0, Grey(1)},
        {2, 0, Grey(254)},
        {3, 0, Grey(39)}}},
      {"grey_alpha_8bit_bkgd.png",
       4,
       2,
       8,
       true,
       {{1, 1, Grey(90)},
        {2, 1, Grey(145)},
        {3, 1, Grey(93)},
        {0, 0, Grey(90)},
        {1, 0, Grey(91)},
        {3, 0, Grey(59)}}},
      // 16-bit grey with alpha stays unblended, bKGD or not.
      {"grey_alpha_16bit_bkgd.png",
       4,
       2,
       8,
       true,
       {{1, 1, Grey(200)}, {3, 1, Grey(1)}, {0, 0, Grey(255)}, {2, 0, Grey(127)}}},
      {"rgb_8bit.png",
       4,
       2,
       24,
       false,
       {{0, 1, {255, 0, 0}}, {3, 1, {1, 2, 3}}, {0, 0, {10, 20, 30}}}},
      {"rgb_8bit_trns.png",
       4,
       2,
       24,
       false,
       {{1, 1, Grey(192)}, {3, 1, {7, 8, 10}}, {0, 0, Grey(192)}, {3, 0, {9, 8, 7}}}},
      {"rgb_8bit_trns_bkgd.png", 4, 2, 24, false, {{1, 1, {11, 22, 33}}, {0, 0, {11, 22, 33}}}},
      // bKGD red 300 is beyond 8 bits; 1.2.7 composited its low byte, 44.
      {"rgb_8bit_trns_bkgd_out_of_range.png",
       4,
       2,
       24,
       false,
       {{1, 1, {44, 22, 33}}, {0, 0, {44, 22, 33}}, {2, 1, {0, 0, 255}}}},
      {"rgb_16bit.png",
       4,
       2,
       24,
       false,
       {{0, 1, {0xFF, 0x00, 0x80}}, {2, 1, {0xFF, 0, 0x7F}}, {2, 0, {0xAB, 0xEF, 0x23}}}},
      // The trap: 192 stays 192 on the 16-bit scale, so its high byte is 0.
      {"rgb_16bit_trns.png",
       4,
       2,
       24,
       false,
       {{1, 1, Grey(0)}, {3, 1, {1, 3, 5}}, {0, 0, Grey(0)}, {1, 0, {0x10, 0x20, 0x30}}}},
      {"rgb_16bit_trns_bkgd.png",
       4,
       2,
       24,
       false,
       {{1, 1, {0x11, 0x88, 0xEE}}, {0, 0, {0x11, 0x88, 0xEE}}, {3, 1, {1, 3, 5}}}},
      // 8-bit RGBA stays unblended, bKGD or not.
      {"rgba_8bit_bkgd.png",
       4,
       2,
       24,
       false,
       {{1, 1, {0, 255, 0}}, {3, 1, {1, 2, 3}}, {0, 0, {10, 20, 30}}, {3, 0, {200, 210, 220}}}},
      {"rgba_16bit.png",
       4,
       2,
       24,
       false,
       {{0, 1, {255, 0, 128}},
        {1, 1, Grey(0)},
        {2, 1, Grey(128)},
        {3, 1, {1, 0, 0}},
        {0, 0, Grey(0)},
        {2, 0, {64, 0, 64}},
        {3, 0, {1, 1, 2}}}},
      {"rgba_16bit_bkgd.png",
       4,
       2,
       24,
       false,
       {{1, 1, {17, 136, 238}},
        {2, 1, {136, 196, 247}},
        {0, 0, {17, 136, 238}},
        {2, 0, {76, 102, 243}},
        {3, 0, {1, 2, 3}}}},
      {"rgb_8bit_interlaced.png",
       9,
       7,
       24,
       false,
       {{0, 0, {0, 216, 66}},
        {8, 0, {224, 216, 122}},
        {0, 6, {0, 0, 0}},
        {8, 6, {224, 0, 56}},
        {3, 2, {84, 144, 65}},
        {5, 5, {140, 36, 46}},
        {7, 1, {196, 180, 104}}}},
  };
  for (const PngCase& c : cases) {
    SCOPED_TRACE(c.file);
    Picture p;
    const DecodeResult r = DecodeBytes(Fixture(c.file), p);
    ASSERT_TRUE(r.ok()) << r.detail;
    testing::ExpectPicture(p, c, "decoder");
  }
}

// Palette pictures keep the file's colours whatever tRNS and bKGD say; only a
// tRNS of exactly one entry, of alpha 0, makes entry 0 the transparent colour.
TEST(PngDecoderTest, PalettePicturesKeepTheirColours) {
  const testing::Rgb e0{250, 10, 20}, e1{30, 240, 40}, e2{50, 60, 230}, e3{90, 91, 92}, e4{5, 6, 7};
  const std::vector<Probe> five_entries = {{0, 1, e0}, {1, 1, e1}, {2, 1, e2}, {3, 1, e3},
                                           {0, 0, e4}, {1, 0, e3}, {3, 0, e0}};
  struct PaletteCase {
    const char* file;
    std::vector<Probe> pixels;
    std::optional<testing::Rgb> transparent;
  };
  const PaletteCase cases[] = {
      {"palette_8bit.png", five_entries, std::nullopt},
      {"palette_4bit.png", five_entries, std::nullopt},
      {"palette_2bit.png", {{3, 1, e3}, {0, 0, e3}, {2, 0, e1}}, std::nullopt},
      {"palette_1bit.png", {{0, 1, e0}, {1, 1, e1}, {0, 0, e1}, {3, 0, e0}}, std::nullopt},
      {"palette_trns_single_zero.png", five_entries, e0},
      {"palette_trns_two_entries.png", five_entries, std::nullopt},
      {"palette_trns_single_partial.png", five_entries, std::nullopt},
  };
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.file);
    Picture p;
    const DecodeResult r = DecodeBytes(Fixture(c.file), p);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(p.GetWidth(), 4u);
    EXPECT_EQ(p.GetHeight(), 2u);
    EXPECT_EQ(p.GetBpp(), 8u);
    EXPECT_FALSE(p.IsGrayScale());
    ASSERT_EQ(p.GetTransparentColor().has_value(), c.transparent.has_value());
    if (c.transparent) {
      EXPECT_EQ(testing::ToRgb(*p.GetTransparentColor()), *c.transparent);
    }
    testing::ExpectProbes(p, c.pixels);
    // Outside the picture: the transparent colour, else pixel (0, 0).
    EXPECT_EQ(testing::ToRgb(p.GetPixelColor(-1, 5)),
              c.transparent.value_or(testing::ToRgb(p.GetPixelColor(0, 0))));
  }
}

// Chunk offsets in the fixtures written by the script: signature (8), IHDR
// (8 + 13 + 4), then the next chunk.
constexpr size_t kIhdrData = 16;
constexpr size_t kAfterIhdr = 33;

void FixCrc(std::vector<uint8_t>& png, size_t chunk_start, size_t length);

TEST(PngDecoderTest, RefusesDamagedFilesCleanly) {
  const std::vector<uint8_t> good = Fixture("rgb_8bit.png");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    DecodeStatus status;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, DecodeStatus::kNotThisFormat});
  cases.push_back({"JPEG bytes", Fixture("../jpeg/grey.jpg"), DecodeStatus::kNotThisFormat});
  cases.push_back({"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8),
                   DecodeStatus::kTruncated});
  cases.push_back({"cut inside IDAT", std::vector<uint8_t>(good.begin(), good.end() - 20),
                   DecodeStatus::kTruncated});
  std::vector<uint8_t> bad_crc = good;
  bad_crc[kAfterIhdr - 1] ^= 0x55;
  cases.push_back({"IHDR checksum wrong", bad_crc, DecodeStatus::kCorrupt});
  std::vector<uint8_t> zero_width = good;
  zero_width[kIhdrData] = zero_width[kIhdrData + 1] = zero_width[kIhdrData + 2] =
      zero_width[kIhdrData + 3] = 0;
  FixCrc(zero_width, kIhdrData - 8, 13);
  cases.push_back({"zero width", zero_width, DecodeStatus::kCorrupt});
  // 60000 x 60000 in a file of 88 bytes: refused before the pixels are asked
  // for, although libpng itself would accept the header.
  std::vector<uint8_t> huge = good;
  huge[kIhdrData + 2] = huge[kIhdrData + 6] = 0xEA;
  huge[kIhdrData + 3] = huge[kIhdrData + 7] = 0x60;
  FixCrc(huge, kIhdrData - 8, 13);
  cases.push_back({"declared size beyond the data", huge, DecodeStatus::kBadSize});
  std::vector<uint8_t> bad_depth = good;
  bad_depth[kIhdrData + 8] = 3;
  FixCrc(bad_depth, kIhdrData - 8, 13);
  cases.push_back({"bit depth 3", bad_depth, DecodeStatus::kCorrupt});
  std::vector<uint8_t> scrambled = good;
  for (size_t i = kAfterIhdr + 10; i < scrambled.size() - 16; ++i) scrambled[i] ^= 0xA5;
  cases.push_back({"IDAT checksum wrong", scrambled, DecodeStatus::kCorrupt});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    Picture p;
    const DecodeResult r = DecodeBytes(c.bytes, p);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.status, c.status) << r.detail;
    EXPECT_FALSE(r.detail.empty());
  }
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Rewrites the CRC of the chunk whose length field starts at chunk_start.
void FixCrc(std::vector<uint8_t>& png, size_t chunk_start, size_t length) {
  const uint32_t crc = Crc32(png.data() + chunk_start + 4, length + 4);
  uint8_t* out = png.data() + chunk_start + 8 + length;
  out[0] = static_cast<uint8_t>(crc >> 24);
  out[1] = static_cast<uint8_t>(crc >> 16);
  out[2] = static_cast<uint8_t>(crc >> 8);
  out[3] = static_cast<uint8_t>(crc);
}

TEST(PngDecoderTest, LoadsThroughTheDispatch) {
  testing::TempDir dir;
  const std::vector<uint8_t> png = Fixture("grey_16bit.png");

  // Named .jpg: the JPEG decoder refuses it, recognition by content finds PNG.
  const std::string as_jpeg = dir.File("picture.jpg");
  testing::WriteFileBytes(as_jpeg, png);
  Picture p;
  ASSERT_EQ(p.Load(as_jpeg, ImageFormatCodeForExtension("jpg")).status, DecodeStatus::kOk);
  EXPECT_EQ(testing::ToRgb(p.GetPixelColor(2, 1)), Grey(0xAB));
  EXPECT_TRUE(p.IsGrayScale());

  const std::string upper = dir.File("PICTURE.PNG");
  testing::WriteFileBytes(upper, Fixture("rgb_8bit.png"));
  ASSERT_EQ(p.Load(upper, ImageFormatCodeForExtension("PNG")).status, DecodeStatus::kOk);
  EXPECT_EQ(p.GetPixelColor(0, 1), (RGBQUAD{0, 0, 255, 0}));
}

}  // namespace
}  // namespace varnoka
