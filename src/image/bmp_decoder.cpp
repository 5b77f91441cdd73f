// SPDX-License-Identifier: Apache-2.0
// BMP files: the file header, then a device-independent bitmap.
#include "image/bmp_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "image/decoders.h"

namespace varnoka {
namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

struct DibHeader {
  uint32_t size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool top_down = false;
  uint32_t bpp = 0;
  uint32_t compression = kBiRgb;
  uint32_t colours_used = 0;
  size_t palette_entry_bytes = 4;
};

// One colour channel of a bit-field pixel. The channel's bits are moved to the
// top of the byte without being stretched, so a 5-bit 31 gives 248, not 255:
// keys were made from these values.
class MaskChannel {
 public:
  explicit MaskChannel(uint32_t mask) : mask_(mask) {
    if (mask == 0) return;
    shift_ = std::countr_zero(mask);
    bits_ = 32 - std::countl_zero(mask) - shift_;
  }

  uint8_t Extract(uint32_t pixel) const {
    if (mask_ == 0) return 0;
    const uint32_t v = (pixel & mask_) >> shift_;
    return static_cast<uint8_t>(bits_ <= 8 ? v << (8 - bits_) : v >> (bits_ - 8));
  }

 private:
  uint32_t mask_;
  int shift_ = 0;
  int bits_ = 0;
};

struct BitFields {
  MaskChannel red;
  MaskChannel green;
  MaskChannel blue;
};

DecodeResult ReadHeader(ByteReader& r, bool doubled_height, DibHeader& h) {
  h.size = r.U32LE();
  if (!r.ok()) return DecodeResult::Fail(DecodeStatus::kTruncated, "BMP: header cut short");
  int64_t width = 0;
  int64_t height = 0;
  if (h.size == kCoreHeaderSize) {
    width = r.U16LE();
    height = r.U16LE();
    r.U16LE();  // planes
    h.bpp = r.U16LE();
    h.palette_entry_bytes = 3;
  } else if (h.size == 40 || h.size == 52 || h.size == 56 || h.size == 108 || h.size == 124) {
    if (r.remaining() < h.size - 4) {
      return DecodeResult::Fail(DecodeStatus::kTruncated, "BMP: header cut short");
    }
    width = static_cast<int32_t>(r.U32LE());
    height = static_cast<int32_t>(r.U32LE());
    r.U16LE();  // planes
    h.bpp = r.U16LE();
    h.compression = r.U32LE();
    r.Skip(12);  // image size and resolution
    h.colours_used = r.U32LE();
  } else {
    return DecodeResult::Fail(DecodeStatus::kUnsupported, "BMP: unknown header size");
  }
  if (!r.ok()) return DecodeResult::Fail(DecodeStatus::kTruncated, "BMP: header cut short");

  if (height < 0) {
    h.top_down = true;
    height = -height;
  }
  if (doubled_height) height /= 2;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
    return DecodeResult::Fail(DecodeStatus::kBadSize, "BMP: bad picture size");
  }
  h.width = static_cast<uint32_t>(width);
  h.height = static_cast<uint32_t>(height);

  bool valid = false;
  switch (h.compression) {
    case kBiRgb:
      valid = h.bpp == 1 || h.bpp == 4 || h.bpp == 8 || h.bpp == 24 ||
              (h.size != kCoreHeaderSize && (h.bpp == 16 || h.bpp == 32));
      break;
    case kBiRle8:
      valid = h.bpp == 8;
      break;
    case kBiRle4:
      valid = h.bpp == 4;
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      valid = h.bpp == 16 || h.bpp == 32;
      break;
    default:
      return DecodeResult::Fail(DecodeStatus::kUnsupported, "BMP: unsupported compression");
  }
  if (!valid) return DecodeResult::Fail(DecodeStatus::kCorrupt, "BMP: bad bit depth");
  return DecodeResult::Ok();
}

void ExpandRow(const uint8_t* src, const DibHeader& h, const BitFields* fields, uint8_t* dst) {
  const uint32_t w = h.width;
  switch (h.bpp) {
    case 1:
      for (uint32_t x = 0; x < w; ++x) dst[x] = PixelBit(src, x);
      break;
    case 4:
      for (uint32_t x = 0; x < w; ++x) dst[x] = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
      break;
    case 8:
      std::memcpy(dst, src, w);
      break;
    case 16:
      for (uint32_t x = 0; x < w; ++x, src += 2, dst += 3) {
        const uint32_t pixel = src[0] | (uint32_t{src[1]} << 8);
        dst[0] = fields->blue.Extract(pixel);
        dst[1] = fields->green.Extract(pixel);
        dst[2] = fields->red.Extract(pixel);
      }
      break;
    case 24:
      std::memcpy(dst, src, size_t{w} * 3);
      break;
    case 32:
      for (uint32_t x = 0; x < w; ++x, src += 4, dst += 3) {
        if (fields) {
          const uint32_t pixel = src[0] | (uint32_t{src[1]} << 8) | (uint32_t{src[2]} << 16) |
                                 (uint32_t{src[3]} << 24);
          dst[0] = fields->blue.Extract(pixel);
          dst[1] = fields->green.Extract(pixel);
          dst[2] = fields->red.Extract(pixel);
        } else {
          dst[0] = src[0];
          dst[1] = src[1];
          dst[2] = src[2];
        }
      }
      break;
  }
}

DecodeResult DecodeUncompressed(const uint8_t* bits, size_t available, const DibHeader& h,
                                const BitFields* fields, const DibSource& source, Picture& out) {
  const uint64_t row_bits = uint64_t{h.width} * h.bpp;
  const uint64_t row_bytes = (row_bits + 31) / 32 * 4;
  uint64_t needed = 0;
  // The last row's padding is often left out of the file; it is never read.
  if (!CheckedImageBytes(row_bytes, h.height - 1, 1, &needed)) {
    return DecodeResult::Fail(DecodeStatus::kBadSize, "BMP: picture too large");
  }
  needed += (row_bits + 7) / 8;
  if (needed > available) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "BMP: pixel data cut short");
  }
  if (DecodeResult r = out.Create(h.width, h.height, h.bpp <= 8 ? h.bpp : 24, source.pixel_limit);
      !r.ok()) {
    return r;
  }
  for (uint32_t i = 0; i < h.height; ++i) {
    const uint32_t y = h.top_down ? h.height - 1 - i : i;
    ExpandRow(bits + i * row_bytes, h, fields, out.Row(y));
    if (source.pages != nullptr) source.pages->DoneBefore(bits + i * row_bytes);
  }
  return DecodeResult::Ok();
}

// RLE8 and RLE4. Pixels that a delta or an early end of line or bitmap skips
// keep index 0; pixels beyond the right edge are dropped.
DecodeResult DecodeRle(const uint8_t* data, size_t size, const DibHeader& h, uint64_t pixel_limit,
                       Picture& out) {
  const bool four_bit = h.compression == kBiRle4;
  // The densest coding is a two-byte run of 255 pixels; a file that claims
  // more pixels than that could cover is refused before allocating.
  const uint64_t pixels = uint64_t{h.width} * h.height;
  if (pixels > (uint64_t{size} / 2 + 1) * 255) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "BMP: RLE data too short for its size");
  }
  if (DecodeResult r = out.Create(h.width, h.height, h.bpp, pixel_limit); !r.ok()) return r;

  ByteReader r(data, size);
  uint32_t x = 0;
  uint32_t line = 0;
  auto put = [&](uint8_t index) {
    if (x < h.width) {
      const uint32_t y = h.top_down ? h.height - 1 - line : line;
      out.Row(y)[x] = index;
    }
    if (x <= h.width) ++x;
  };
  while (line < h.height) {
    const uint8_t count = r.U8();
    const uint8_t value = r.U8();
    if (!r.ok()) return DecodeResult::Fail(DecodeStatus::kTruncated, "BMP: RLE data cut short");
    if (count > 0) {
      for (int i = 0; i < count; ++i) {
        put(four_bit ? ((i & 1) ? value & 0x0F : value >> 4) : value);
      }
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++line;
        break;
      case 1:  // end of bitmap
        return DecodeResult::Ok();
      case 2: {  // delta
        const uint8_t dx = r.U8();
        const uint8_t dy = r.U8();
        if (!r.ok()) return DecodeResult::Fail(DecodeStatus::kTruncated, "BMP: RLE data cut short");
        x = std::min(x + dx, h.width);
        line += dy;
        break;
      }
      default: {  // absolute run, padded to a 16-bit boundary
        const size_t bytes = four_bit ? (value + 1) / 2 : value;
        if (r.remaining() < bytes + (bytes & 1)) {
          return DecodeResult::Fail(DecodeStatus::kTruncated, "BMP: RLE data cut short");
        }
        const uint8_t* p = r.current();
        for (int i = 0; i < value; ++i) {
          put(four_bit ? ((i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i]);
        }
        r.Skip(bytes + (bytes & 1));
        break;
      }
    }
  }
  return DecodeResult::Ok();
}

}  // namespace

DecodeResult DecodeDib(const DibSource& source, Picture& out) {
  ByteReader r(source.data, source.size);
  if (!r.Seek(source.header_offset)) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "BMP: header cut short");
  }
  DibHeader h;
  if (DecodeResult result = ReadHeader(r, source.doubled_height, h); !result.ok()) return result;

  const bool bitfields = h.compression == kBiBitfields || h.compression == kBiAlphaBitfields;
  std::optional<BitFields> fields;
  if (h.bpp == 16 || bitfields) {
    uint32_t red = 0x7C00, green = 0x03E0, blue = 0x001F;
    if (bitfields) {
      // The masks sit right after the 40-byte header, which is where the
      // larger headers keep them too.
      r.Seek(source.header_offset + kInfoHeaderSize);
      red = r.U32LE();
      green = r.U32LE();
      blue = r.U32LE();
      if (!r.ok()) return DecodeResult::Fail(DecodeStatus::kTruncated, "BMP: bit masks cut short");
    }
    fields.emplace(BitFields{MaskChannel(red), MaskChannel(green), MaskChannel(blue)});
  }

  size_t palette_start = source.header_offset + h.size;
  if (h.size == kInfoHeaderSize && bitfields) {
    palette_start += h.compression == kBiAlphaBitfields ? 16 : 12;
  }
  size_t entries = 0;
  if (h.bpp <= 8) {
    const uint32_t full = 1u << h.bpp;
    entries = h.colours_used != 0 ? std::min(h.colours_used, full) : full;
    // Some writers put the pixels before the end of a full palette; the
    // entries they left out stay black.
    if (source.bits_offset && *source.bits_offset >= palette_start &&
        *source.bits_offset < palette_start + entries * h.palette_entry_bytes) {
      entries = (*source.bits_offset - palette_start) / h.palette_entry_bytes;
    }
  }
  const size_t palette_end = palette_start + entries * h.palette_entry_bytes;
  if (palette_end > source.size) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "BMP: palette cut short");
  }
  const size_t bits = source.bits_offset.value_or(palette_end);
  if (bits < source.header_offset + h.size) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "BMP: pixel data inside the header");
  }
  if (bits >= source.size) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "BMP: no pixel data");
  }

  const uint8_t* pixels = source.data + bits;
  const size_t available = source.size - bits;
  DecodeResult result =
      h.compression == kBiRle8 || h.compression == kBiRle4
          ? DecodeRle(pixels, available, h, source.pixel_limit, out)
          : DecodeUncompressed(pixels, available, h, fields ? &*fields : nullptr, source, out);
  if (!result.ok()) return result;

  const uint8_t* entry = source.data + palette_start;
  for (size_t i = 0; i < entries; ++i, entry += h.palette_entry_bytes) {
    out.SetPaletteEntry(i, RGBQUAD{entry[0], entry[1], entry[2],
                                   h.palette_entry_bytes == 4 ? entry[3] : uint8_t{0}});
  }
  return DecodeResult::Ok();
}

DecodeResult DecodeBmp(const DecodeInput& input, Picture& out) {
  ByteReader r(input.data, input.size);
  const uint8_t b = r.U8();
  const uint8_t m = r.U8();
  if (!r.ok() || b != 'B' || m != 'M') {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "BMP: no BM signature");
  }
  r.Skip(8);  // file size and reserved words, which writers often get wrong
  const uint32_t bits_offset = r.U32LE();
  if (!r.ok()) return DecodeResult::Fail(DecodeStatus::kTruncated, "BMP: file header cut short");
  return DecodeDib(DibSource{input.data, input.size, kFileHeaderSize, bits_offset, false,
                             input.pages, input.pixel_limit},
                   out);
}

}  // namespace varnoka
