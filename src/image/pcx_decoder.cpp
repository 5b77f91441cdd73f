// SPDX-License-Identifier: Apache-2.0
// PCX files: run-length coded scan lines of one or more planes, with the
// palette in the header (up to 16 colours) or after the pixels (256).
#include <algorithm>
#include <vector>

#include "image/decoders.h"

namespace varnoka {
namespace {

constexpr uint8_t kManufacturer = 0x0A;
constexpr uint8_t kRleEncoding = 1;
constexpr size_t kHeaderSize = 128;
constexpr size_t kHeaderPaletteOffset = 16;
constexpr uint8_t kPaletteMarker = 0x0C;
constexpr size_t kTrailingPaletteSize = 1 + 256 * 3;
constexpr uint64_t kMaxRunBytes = 63;

enum class Layout { kMono, kPlanes16, kPacked16, kIndexed256, kTrueColour };

RGBQUAD FromRgb(const uint8_t* rgb) {
  return RGBQUAD{rgb[2], rgb[1], rgb[0], 0};
}

// Fewest coded bytes that can make `total` decoded bytes: runs of 63 cost two
// bytes, and a shorter tail costs one byte a value or two for a run.
uint64_t LeastCodedBytes(uint64_t total) {
  return total / kMaxRunBytes * 2 + std::min<uint64_t>(total % kMaxRunBytes, 2);
}

class RleReader {
 public:
  explicit RleReader(ByteReader& reader) : r_(reader) {}

  // Fills one scan line; runs may carry over into the next line, as some
  // writers let them.
  bool ReadLine(uint8_t* line, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      while (left_ == 0) {
        const uint8_t c = r_.U8();
        if ((c & 0xC0) == 0xC0) {
          left_ = c & 0x3F;
          value_ = r_.U8();
        } else {
          left_ = 1;
          value_ = c;
        }
        if (!r_.ok()) return false;
      }
      line[i] = value_;
      --left_;
    }
    return true;
  }

 private:
  ByteReader& r_;
  uint32_t left_ = 0;
  uint8_t value_ = 0;
};

struct Shape {
  uint8_t bits, planes;
  Layout layout;
  uint32_t picture_bpp;
};

// The picture a header's bits a pixel and planes make, or null for a layout
// not decoded.
const Shape* FindShape(uint8_t bits, uint8_t planes) {
  static constexpr Shape kShapes[] = {
      {1, 1, Layout::kMono, 1},       {1, 4, Layout::kPlanes16, 4},    {4, 1, Layout::kPacked16, 4},
      {8, 1, Layout::kIndexed256, 8}, {8, 3, Layout::kTrueColour, 24},
  };
  for (const Shape& shape : kShapes) {
    if (shape.bits == bits && shape.planes == planes) return &shape;
  }
  return nullptr;
}

// The colours of a palette picture: from the header, or for 256 colours from
// after the pixels (the grey ramp when the file has none there).
void SetPalette(Layout layout, const uint8_t* header_palette, const uint8_t* trailing_palette,
                Picture& out) {
  switch (layout) {
    case Layout::kMono:
      // Two equal header entries mean the writer left the palette empty.
      if (std::equal(header_palette, header_palette + 3, header_palette + 3)) {
        out.SetPaletteEntry(1, RGBQUAD{255, 255, 255, 0});
      } else {
        out.SetPaletteEntry(0, FromRgb(header_palette));
        out.SetPaletteEntry(1, FromRgb(header_palette + 3));
      }
      break;
    case Layout::kPlanes16:
    case Layout::kPacked16:
      for (size_t i = 0; i < 16; ++i) out.SetPaletteEntry(i, FromRgb(header_palette + 3 * i));
      break;
    case Layout::kIndexed256:
      if (trailing_palette) {
        for (size_t i = 0; i < 256; ++i) out.SetPaletteEntry(i, FromRgb(trailing_palette + 3 * i));
      } else {
        out.SetGreyRamp();
      }
      break;
    case Layout::kTrueColour:
      break;
  }
}

// One decoded scan line (all its planes) into a row of the picture.
void UnpackLine(Layout layout, const uint8_t* src, size_t bytes_per_line, uint32_t width,
                uint8_t* dst) {
  switch (layout) {
    case Layout::kMono:
      for (uint32_t x = 0; x < width; ++x) dst[x] = PixelBit(src, x);
      break;
    case Layout::kPlanes16:
      // Plane p holds bit p of each index.
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t index = 0;
        for (size_t p = 0; p < 4; ++p) {
          index = static_cast<uint8_t>(index | PixelBit(src + p * bytes_per_line, x) << p);
        }
        dst[x] = index;
      }
      break;
    case Layout::kPacked16:
      for (uint32_t x = 0; x < width; ++x) dst[x] = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
      break;
    case Layout::kIndexed256:
      std::copy(src, src + width, dst);
      break;
    case Layout::kTrueColour:
      // One line holds all its red, then all its green, then all its blue.
      for (uint32_t x = 0; x < width; ++x) {
        dst[3 * x] = src[2 * bytes_per_line + x];
        dst[3 * x + 1] = src[bytes_per_line + x];
        dst[3 * x + 2] = src[x];
      }
      break;
  }
}

}  // namespace

DecodeResult DecodePcx(const DecodeInput& input, Picture& out) {
  ByteReader r(input.data, input.size);
  const uint8_t manufacturer = r.U8();
  const uint8_t version = r.U8();
  const uint8_t encoding = r.U8();
  const uint8_t bits = r.U8();
  const uint16_t x_min = r.U16LE();
  const uint16_t y_min = r.U16LE();
  const uint16_t x_max = r.U16LE();
  const uint16_t y_max = r.U16LE();
  r.Seek(65);
  const uint8_t planes = r.U8();
  const uint16_t bytes_per_line = r.U16LE();
  if (!r.ok() || manufacturer != kManufacturer || encoding != kRleEncoding ||
      (version != 0 && (version < 2 || version > 5))) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "PCX: not a PCX header");
  }
  if (input.size < kHeaderSize) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "PCX: header cut short");
  }
  if (x_max < x_min || y_max < y_min) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "PCX: bad picture window");
  }
  const uint32_t width = uint32_t{x_max} - x_min + 1;
  const uint32_t height = uint32_t{y_max} - y_min + 1;

  const Shape* shape = FindShape(bits, planes);
  if (!shape)
    return DecodeResult::Fail(DecodeStatus::kUnsupported, "PCX: unsupported plane layout");
  const Layout layout = shape->layout;
  if (uint64_t{bytes_per_line} * 8 < uint64_t{width} * bits) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "PCX: scan line shorter than the picture");
  }

  size_t data_end = input.size;
  const uint8_t* trailing_palette = nullptr;
  if (layout == Layout::kIndexed256 && input.size >= kHeaderSize + kTrailingPaletteSize &&
      input.data[input.size - kTrailingPaletteSize] == kPaletteMarker) {
    data_end = input.size - kTrailingPaletteSize;
    trailing_palette = input.data + data_end + 1;
  }

  const size_t line_bytes = size_t{bytes_per_line} * planes;
  if (LeastCodedBytes(uint64_t{line_bytes} * height) > data_end - kHeaderSize) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "PCX: pixel data cut short");
  }
  if (DecodeResult result = out.Create(width, height, shape->picture_bpp, input.pixel_limit);
      !result.ok()) {
    return result;
  }

  SetPalette(layout, input.data + kHeaderPaletteOffset, trailing_palette, out);

  ByteReader coded(input.data, data_end);
  coded.Seek(kHeaderSize);
  RleReader rle(coded);
  std::vector<uint8_t> line(line_bytes);
  for (uint32_t row = 0; row < height; ++row) {
    if (!rle.ReadLine(line.data(), line.size())) {
      return DecodeResult::Fail(DecodeStatus::kTruncated, "PCX: pixel data cut short");
    }
    UnpackLine(layout, line.data(), bytes_per_line, width, out.Row(height - 1 - row));
  }
  // A palette marker right after the pixels with too few bytes behind it
  // for the palette: the file was cut inside its palette, and the grey ramp
  // stands in for the colours it lost.
  if (layout == Layout::kIndexed256 && trailing_palette == nullptr && coded.remaining() > 0 &&
      *coded.current() == kPaletteMarker) {
    return DecodeResult::Incomplete();
  }
  return DecodeResult::Ok();
}

}  // namespace varnoka
