// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes to Picture::Decode, the same dispatch Load uses. The
// first byte picks the format code (0 recognises by content, 1 to 15 name a
// decoder to try first); the rest is the file. A decoded picture is read
// back whole, so that a pixel index past its palette or a short pixel buffer
// shows up here rather than in the key derivation.
#include <cstddef>
#include <cstdint>

#include "image/image_format_code.h"
#include "image/picture.h"

namespace {

constexpr int kFormatCodes = 16;  // 0 and the codes 1 to 15

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto code = static_cast<varnoka::ImageFormatCode>(data[0] % kFormatCodes);
  varnoka::Picture picture;
  if (!picture.Decode(data + 1, size - 1, code).ok()) return 0;

  uint32_t sum = 0;
  for (uint32_t y = 0; y < picture.GetHeight(); ++y) {
    for (uint32_t x = 0; x < picture.GetWidth(); ++x) {
      const varnoka::RGBQUAD c = picture.GetPixelColor(x, y);
      sum += c.rgbBlue + c.rgbGreen + c.rgbRed;
    }
  }
  const varnoka::RGBQUAD outside = picture.GetPixelColor(-1, -1);
  sum += outside.rgbRed;
  picture.IsGrayScale();
  picture.IncreaseBpp(24);
  // Keeps the reads from being optimised away.
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}
