// SPDX-License-Identifier: Apache-2.0
// Sun raster: a header of eight big-endian 32-bit words, an optional colour
// map, then rows of 1, 8, 24 or 32 bits a pixel, each row padded to 16 bits,
// stored as they are (types 0, 1 and 3) or run-length coded (type 2).
#include <cstdint>
#include <limits>
#include <vector>

#include "image/component_image.h"
#include "image/decoders.h"

namespace varnoka {
namespace {

constexpr uint32_t kSunMagic = 0x59a66a95;

enum SunType : uint32_t { kOld = 0, kStandard = 1, kByteEncoded = 2, kRgbFormat = 3 };
enum SunMapType : uint32_t { kNoMap = 0, kRgbMap = 1, kRawMap = 2 };

// A run of n + 1 copies of v is coded 0x80 n v; 0x80 0 stands for one 0x80.
// Three bytes give at most 256, so no file expands more than this.
constexpr uint64_t kLargestRunExpansion = 86;
constexpr uint8_t kRunEscape = 0x80;

class RunLengthReader {
 public:
  RunLengthReader(const uint8_t* data, size_t size) : data_(data), end_(data + size) {}

  // Fills `out` with the next `count` decoded bytes; a run may go on into the
  // next row.
  bool Fill(uint8_t* out, size_t count) {
    while (count != 0) {
      if (run_ == 0 && !StartRun()) return false;
      const size_t n = run_ < count ? run_ : count;
      for (size_t i = 0; i < n; ++i) out[i] = value_;
      out += n;
      count -= n;
      run_ -= n;
    }
    return true;
  }

 private:
  bool StartRun() {
    if (data_ == end_) return false;
    const uint8_t b = *data_++;
    if (b != kRunEscape) {
      value_ = b;
      run_ = 1;
      return true;
    }
    if (data_ == end_) return false;
    const uint8_t n = *data_++;
    if (n == 0) {
      value_ = kRunEscape;
      run_ = 1;
      return true;
    }
    if (data_ == end_) return false;
    value_ = *data_++;
    run_ = size_t{n} + 1;
    return true;
  }

  const uint8_t* data_;
  const uint8_t* end_;
  uint8_t value_ = 0;
  size_t run_ = 0;
};

struct SunHeader {
  uint32_t width, height, depth, length, type, map_type, map_length;
};

// Reads and checks the header and skips the colour map: `reader` is left at
// the raster.
DecodeResult ReadHeader(ByteReader& reader, uint64_t pixel_limit, SunHeader& h) {
  if (reader.U32BE() != kSunMagic || !reader.ok()) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "not a Sun raster file");
  }
  h.width = reader.U32BE();
  h.height = reader.U32BE();
  h.depth = reader.U32BE();
  h.length = reader.U32BE();
  h.type = reader.U32BE();
  h.map_type = reader.U32BE();
  h.map_length = reader.U32BE();
  if (!reader.ok()) return DecodeResult::Fail(DecodeStatus::kTruncated, "Sun raster header cut");

  if (h.depth != 1 && h.depth != 8 && h.depth != 24 && h.depth != 32) {
    return DecodeResult::Fail(DecodeStatus::kUnsupported, "Sun raster depth not 1, 8, 24 or 32");
  }
  if (h.type != kOld && h.type != kStandard && h.type != kByteEncoded && h.type != kRgbFormat) {
    return DecodeResult::Fail(DecodeStatus::kUnsupported, "Sun raster type not decoded");
  }
  if (h.map_type > kRawMap || (h.map_type == kNoMap && h.map_length != 0)) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "Sun raster colour map type is wrong");
  }
  // A colour-mapped raster gives its indices as grey levels, as every
  // one-component picture of the component-image decoders does: the map is
  // never applied, only skipped.
  if (!reader.Skip(h.map_length)) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "Sun raster colour map cut");
  }
  return CheckPictureSize(h.width, h.height, pixel_limit);
}

// Puts one row of the raster into row y of the component image.
void UnpackRow(const SunHeader& h, const uint8_t* row, uint32_t y, ComponentImage& image) {
  if (h.depth == 1) {
    // A set bit is black in a monochrome raster; the component image's white
    // is 1. With a colour map the bit is an index like any other.
    const int32_t bit_flip = h.map_type == kNoMap ? 1 : 0;
    int32_t* s = image.components[0].Row(y);
    for (uint32_t x = 0; x < h.width; ++x) s[x] = PixelBit(row, x) ^ bit_flip;
    return;
  }
  if (h.depth == 8) {
    int32_t* s = image.components[0].Row(y);
    for (uint32_t x = 0; x < h.width; ++x) s[x] = row[x];
    return;
  }
  // In the standard order a pixel is B, G, R (after the pad byte of a 32-bit
  // one), so the component image's red, green, blue are its bytes taken
  // backwards.
  const bool file_is_rgb = h.type == kRgbFormat;
  const uint32_t pixel_bytes = h.depth / 8;
  const uint32_t first = h.depth == 32 ? 1 : 0;
  const uint32_t red = file_is_rgb ? first : first + 2;
  const uint32_t blue = file_is_rgb ? first + 2 : first;
  int32_t* r = image.components[0].Row(y);
  int32_t* g = image.components[1].Row(y);
  int32_t* b = image.components[2].Row(y);
  for (uint32_t x = 0; x < h.width; ++x, row += pixel_bytes) {
    r[x] = row[red];
    g[x] = row[first + 1];
    b[x] = row[blue];
  }
}

}  // namespace

DecodeResult DecodeSunRaster(const DecodeInput& input, Picture& out) {
  ByteReader reader(input.data, input.size);
  SunHeader h{};
  if (DecodeResult r = ReadHeader(reader, input.pixel_limit, h); !r.ok()) return r;

  const uint64_t row_bytes = (uint64_t{h.width} * h.depth + 15) / 16 * 2;
  uint64_t raster_bytes = 0;
  CheckedImageBytes(row_bytes, h.height, 1, &raster_bytes);  // at most 2^30 * 4 + 2^32
  // The length word is not trusted (old files leave it 0); the data is what
  // counts.
  const bool coded = h.type == kByteEncoded;
  const uint64_t available = reader.remaining();
  if (coded ? raster_bytes / kLargestRunExpansion > available : raster_bytes > available) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "Sun raster data ends early");
  }

  ComponentImage image;
  const bool rgb = h.depth >= 24;
  for (int c = 0; c < (rgb ? 3 : 1); ++c) {
    if (DecodeResult r = image.AddComponent(h.width, h.height, rgb ? 8 : h.depth, false); !r.ok()) {
      return r;
    }
  }
  // A 32-bit build (the web edition) cannot hold every row a header allows.
  if (row_bytes > std::numeric_limits<size_t>::max()) {
    return DecodeResult::Fail(DecodeStatus::kBadSize, "Sun raster row too long for this build");
  }
  std::vector<uint8_t> decoded_row;
  if (coded) decoded_row.resize(static_cast<size_t>(row_bytes));
  RunLengthReader runs(reader.current(), reader.remaining());
  for (uint32_t y = 0; y < h.height; ++y) {
    const uint8_t* row = decoded_row.data();
    if (!coded) {
      row = reader.current() + y * row_bytes;
    } else if (!runs.Fill(decoded_row.data(), decoded_row.size())) {
      return DecodeResult::Fail(DecodeStatus::kTruncated, "Sun raster runs end early");
    }
    UnpackRow(h, row, y, image);
  }
  return PictureFromComponents(image, out);
}

}  // namespace varnoka
