// SPDX-License-Identifier: Apache-2.0
// The device-independent bitmap that BMP files and icon images share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "image/decoder.h"

namespace varnoka {

struct DibSource {
  const uint8_t* data;  // the whole file; every offset below counts from here
  size_t size;
  size_t header_offset;               // where the info header starts
  std::optional<size_t> bits_offset;  // BMP files say where the pixels are; icons do not
  // An icon image declares the height of its colour image and its AND mask
  // together; only the colour image is read.
  bool doubled_height = false;
  InputPages* pages = nullptr;                 // told as the rows are read
  uint64_t pixel_limit = Picture::kMaxPixels;  // as in DecodeInput
};

DecodeResult DecodeDib(const DibSource& source, Picture& out);

}  // namespace varnoka
