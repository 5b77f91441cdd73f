// SPDX-License-Identifier: Apache-2.0
// WBMP files (type 0): a two-colour picture behind a header of a few bytes.
// With next to no signature, the header and the data length must agree
// exactly before the file is taken for one.
#include "image/decoders.h"

namespace varnoka {
namespace {

// Far beyond any wireless picture, and small enough that the multi-byte
// fields cannot overflow.
constexpr uint32_t kMaxSide = 0xFFFF;
constexpr int kMaxFieldBytes = 3;

// A multi-byte integer: seven bits a byte, most significant first, the top
// bit set on every byte but the last.
bool ReadMultiByte(ByteReader& r, uint32_t& value) {
  value = 0;
  for (int i = 0; i < kMaxFieldBytes; ++i) {
    const uint8_t b = r.U8();
    if (!r.ok()) return false;
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

}  // namespace

DecodeResult DecodeWbmp(const DecodeInput& input, Picture& out) {
  ByteReader r(input.data, input.size);
  uint32_t type = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  if (!ReadMultiByte(r, type) || type != 0 || r.U8() != 0 || !r.ok() || !ReadMultiByte(r, width) ||
      !ReadMultiByte(r, height) || width == 0 || height == 0 || width > kMaxSide ||
      height > kMaxSide) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "WBMP: not a type 0 header");
  }
  const size_t row_bytes = (width + 7) / 8;
  if (uint64_t{row_bytes} * height != r.remaining()) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "WBMP: data length does not match");
  }
  if (DecodeResult result = out.Create(width, height, 1, input.pixel_limit); !result.ok()) {
    return result;
  }
  out.SetPaletteEntry(1, RGBQUAD{255, 255, 255, 0});

  // Rows run from the top, pixels from the most significant bit.
  for (uint32_t row = 0; row < height; ++row) {
    const uint8_t* src = r.current() + size_t{row} * row_bytes;
    uint8_t* dst = out.Row(height - 1 - row);
    for (uint32_t x = 0; x < width; ++x) dst[x] = PixelBit(src, x);
  }
  return DecodeResult::Ok();
}

}  // namespace varnoka
