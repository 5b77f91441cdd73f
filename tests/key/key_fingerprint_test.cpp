// SPDX-License-Identifier: Apache-2.0
#include "key/key_fingerprint.h"

#include <gtest/gtest.h>

#include <functional>

#include "key/key_derivation.h"
#include "key/key_image.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

std::string FingerprintOf(const Picture& picture) {
  return FormatFingerprint(FingerprintKey(*DeriveKey(picture)).value());
}

std::string FingerprintOfFile(const std::string& path) {
  Picture picture;
  EXPECT_TRUE(LoadKeyPicture(picture, path).ok()) << path;
  return FormatFingerprint(FingerprintKey(*DeriveKey(std::move(picture))).value());
}

// The definition is frozen: the same value comes from the plain reference
// (scripts/reference/key_reference.py tests/data/key/golden_key.bmp, line
// "fingerprint"). A change here means every fingerprint users noted changed.
TEST(KeyFingerprintTest, GoldenKeyImage) {
  EXPECT_EQ(FingerprintOfFile(testing::TestDataPath("key/golden_key.bmp")), "G6R3-SB2R-FAV8-NZ91");
}

// A picture decoded from another format, held as 24 bits or as the 8-bit
// grey ramp, is the same key and so has the same fingerprint.
TEST(KeyFingerprintTest, SamePictureInAnotherFormat) {
  for (const char* name : {"png/rgb_8bit.png", "png/grey_8bit.png", "png/palette_8bit.png"}) {
    SCOPED_TRACE(name);
    const std::string png = testing::TestDataPath(name);
    Picture loaded;
    ASSERT_TRUE(LoadKeyPicture(loaded, png).ok());
    testing::TempDir dir;
    const std::string bmp = dir.File("copy.bmp");
    testing::WriteBmp24(bmp, testing::MakePicture(loaded.GetWidth(), loaded.GetHeight(),
                                                  [&](uint32_t x, uint32_t y) {
                                                    return loaded.GetPixelColor(x, y);
                                                  }));
    EXPECT_EQ(FingerprintOfFile(png), FingerprintOfFile(bmp));
  }
}

TEST(KeyFingerprintTest, AnyChangeOfThePictureShows) {
  const Picture original = testing::MakeNoisyPicture(64, 48, 7);
  const std::string reference = FingerprintOf(original);
  auto set = [](Picture& p, uint32_t x, uint32_t y, RGBQUAD c) {
    uint8_t* px = p.Row(y) + 3 * x;
    px[0] = c.rgbBlue;
    px[1] = c.rgbGreen;
    px[2] = c.rgbRed;
  };
  struct Case {
    const char* name;
    std::function<void(Picture&)> change;
  };
  const Case cases[] = {
      {"one pixel inside the summed corner, one bit",
       [&](Picture& p) {
         RGBQUAD c = p.PixelInside(3, 5);
         c.rgbBlue ^= 1;
         set(p, 3, 5, c);
       }},
      {"one pixel outside the summed corner",
       [&](Picture& p) {
         RGBQUAD c = p.PixelInside(60, 2);
         c.rgbRed += 128;
         set(p, 60, 2, c);
       }},
      // Two pixels on one anti-diagonal outside the 48 x 48 corner swap
      // colours: every count, position sum and product sum stays, so the
      // tables and stored sums are those of the original. The keystream reads
      // pixels, so the key is another one all the same.
      {"two pixels swapped, stored values unchanged",
       [&](Picture& p) {
         const RGBQUAD a = p.PixelInside(50, 10), b = p.PixelInside(55, 5);
         set(p, 50, 10, b);
         set(p, 55, 5, a);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture changed = original;
    c.change(changed);
    EXPECT_NE(FingerprintOf(changed), reference);
  }
}

TEST(KeyFingerprintTest, TextForm) {
  KeyFingerprint zero{};
  EXPECT_EQ(FormatFingerprint(zero), "0000-0000-0000-0000");
  KeyFingerprint ones;
  ones.fill(0xFF);
  EXPECT_EQ(FormatFingerprint(ones), "ZZZZ-ZZZZ-ZZZZ-ZZZZ");
  // The values 0 to 15, five bits each, most significant first.
  KeyFingerprint counting = {0x00, 0x44, 0x32, 0x14, 0xC7, 0x42, 0x54, 0xB6, 0x35, 0xCF};
  EXPECT_EQ(FormatFingerprint(counting), "0123-4567-89AB-CDEF");
}

}  // namespace
}  // namespace varnoka
