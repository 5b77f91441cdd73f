// The shape and a few pixels a decoded fixture must have, and the check that
// compares a picture with them. Shared by the tests of the decoders over
// libjpeg, libpng, libtiff and libwmf.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/picture.h"

namespace varnoka::decoded {

struct PixelCheck {
  int64_t x, y;    // y from the bottom: (0, 0) is the bottom-left pixel
  RGBQUAD colour;  // blue, green, red
};

struct Expected {
  const char* file;  // under the format's folder of tests/data
  uint32_t width, height, bpp;
  bool grey;  // IsGrayScale
  std::vector<PixelCheck> pixels;
};

inline void ExpectPixels(const Picture& p, const std::vector<PixelCheck>& pixels) {
  for (const PixelCheck& px : pixels) {
    EXPECT_EQ(p.GetPixelColor(px.x, px.y), px.colour) << "at " << px.x << "," << px.y;
  }
}

// None of these formats carries a transparent colour into the picture.
inline void ExpectPicture(const Picture& p, const Expected& e) {
  EXPECT_EQ(p.GetWidth(), e.width);
  EXPECT_EQ(p.GetHeight(), e.height);
  EXPECT_EQ(p.GetBpp(), e.bpp);
  EXPECT_EQ(p.IsGrayScale(), e.grey);
  EXPECT_FALSE(p.GetTransparentColor().has_value());
  ExpectPixels(p, e.pixels);
}

}  // namespace varnoka::decoded
