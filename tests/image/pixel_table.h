// A table row for a decoded fixture: its shape and the colours expected at a
// few pixels, and the check that runs a decoder over it. Shared by the tests
// of the JPEG 2000 group of decoders.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/decoder.h"
#include "support/test_support.h"

namespace varnoka::testing {

struct PixelCheck {
  uint32_t x, y;  // y from the bottom: (0, 0) is the bottom-left pixel
  uint8_t red, green, blue;
};

struct FixtureCase {
  const char* file;  // under tests/data
  uint32_t width, height, bpp;
  bool grey_ramp;  // IsGrayScale
  std::vector<PixelCheck> pixels;
};

inline DecodeResult DecodeBytes(DecodeFunction decode, const std::vector<uint8_t>& bytes,
                                Picture& out) {
  return decode(DecodeInput{bytes.data(), bytes.size(), nullptr}, out);
}

inline DecodeResult DecodeText(DecodeFunction decode, const std::string& text) {
  Picture out;
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  return DecodeBytes(decode, bytes, out);
}

// Every prefix of `whole` shorter than `fail_below` bytes must fail to
// decode and leave no picture behind.
inline void ExpectEveryCutFails(DecodeFunction decode, const std::vector<uint8_t>& whole,
                                size_t fail_below, const std::string& label) {
  for (size_t keep = 0; keep < fail_below; ++keep) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + keep);
    Picture picture;
    EXPECT_FALSE(DecodeBytes(decode, cut, picture).ok()) << label << " cut to " << keep;
    EXPECT_FALSE(picture.IsValid());
  }
}

inline void ExpectFixture(DecodeFunction decode, const FixtureCase& c) {
  SCOPED_TRACE(c.file);
  Picture picture;
  const DecodeResult result = DecodeBytes(decode, ReadFileBytes(TestDataPath(c.file)), picture);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(picture.GetWidth(), c.width);
  EXPECT_EQ(picture.GetHeight(), c.height);
  EXPECT_EQ(picture.GetBpp(), c.bpp);
  EXPECT_EQ(picture.IsGrayScale(), c.grey_ramp);
  for (const PixelCheck& p : c.pixels) {
    const RGBQUAD got = picture.GetPixelColor(p.x, p.y);
    EXPECT_EQ(got.rgbRed, p.red) << "red at " << p.x << "," << p.y;
    EXPECT_EQ(got.rgbGreen, p.green) << "green at " << p.x << "," << p.y;
    EXPECT_EQ(got.rgbBlue, p.blue) << "blue at " << p.x << "," << p.y;
  }
}

}  // namespace varnoka::testing
