// SPDX-License-Identifier: Apache-2.0
// PNM: PBM, PGM and PPM, plain (P1, P2, P3) and raw (P4, P5, P6). The first
// image of a file is read; whatever follows it is ignored.
#include <cstdint>

#include "image/component_image.h"
#include "image/decoders.h"

namespace varnoka {
namespace {

constexpr uint32_t kLargestMaxval = 65535;

bool IsPnmSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads header fields and plain samples. A comment, '#' to the end of its line,
// reads as the line end wherever it stands, in the header and between plain
// samples alike.
class PnmScanner {
 public:
  static constexpr int kEnd = -1;

  PnmScanner(const uint8_t* data, size_t size, size_t pos) : data_(data), size_(size), pos_(pos) {}

  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }

  int Get() {
    if (pos_ == size_) return kEnd;
    const int c = data_[pos_++];
    if (c != '#') return c;
    while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
    if (pos_ < size_) ++pos_;
    return '\n';
  }

  // The next character that is not white space or a comment.
  int GetSignificant() {
    int c = Get();
    while (IsPnmSpace(c)) c = Get();
    return c;
  }

  // An unsigned decimal number after optional white space. The character that
  // ends it is consumed and must be white space (a comment counts) or the end
  // of the data, which `*at_end` reports.
  DecodeResult Number(uint32_t* value, bool* at_end = nullptr) {
    int c = GetSignificant();
    if (c == kEnd) return DecodeResult::Fail(DecodeStatus::kTruncated, "PNM data ends early");
    if (c < '0' || c > '9')
      return DecodeResult::Fail(DecodeStatus::kCorrupt, "PNM number expected");
    uint64_t v = 0;
    while (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<uint64_t>(c - '0');
      if (v > UINT32_MAX) return DecodeResult::Fail(DecodeStatus::kCorrupt, "PNM number too big");
      c = Get();
    }
    if (c != kEnd && !IsPnmSpace(c)) {
      return DecodeResult::Fail(DecodeStatus::kCorrupt, "PNM number runs into other text");
    }
    if (at_end) *at_end = c == kEnd;
    *value = static_cast<uint32_t>(v);
    return DecodeResult::Ok();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_;
};

struct PnmHeader {
  int kind = 0;  // the digit of the magic number, 1 to 6
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t maxval = 1;  // PBM has none: its samples are bits
  uint32_t channels = 1;
  bool raw = false;
};

// Bits needed for maxval; the converter scales any maxval that is not
// 2^precision - 1 for precision 1, 4 or 8.
uint32_t PrecisionOf(uint32_t maxval) {
  uint32_t bits = 0;
  while (maxval != 0) {
    ++bits;
    maxval >>= 1;
  }
  return bits;
}

DecodeResult ReadRaw(const PnmHeader& h, const uint8_t* data, ComponentImage& image) {
  if (h.kind == 4) {
    // PBM stores 1 for black; the component image has white as 1, so it is turned round.
    const size_t row_bytes = (size_t{h.width} + 7) / 8;
    int32_t* out = image.components[0].samples.data();
    for (uint32_t y = 0; y < h.height; ++y, data += row_bytes) {
      for (uint32_t x = 0; x < h.width; ++x) {
        *out++ = 1 - PixelBit(data, x);
      }
    }
    return DecodeResult::Ok();
  }
  const size_t count = size_t{h.width} * h.height;
  const bool wide = h.maxval > 255;
  for (size_t i = 0; i < count; ++i) {
    for (uint32_t c = 0; c < h.channels; ++c) {
      uint32_t v = *data++;
      if (wide) v = (v << 8) | *data++;
      if (v > h.maxval) {
        return DecodeResult::Fail(DecodeStatus::kCorrupt, "PNM sample above maxval");
      }
      image.components[c].samples[i] = static_cast<int32_t>(v);
    }
  }
  return DecodeResult::Ok();
}

DecodeResult ReadPlain(const PnmHeader& h, PnmScanner& scan, ComponentImage& image) {
  const size_t count = size_t{h.width} * h.height;
  for (size_t i = 0; i < count; ++i) {
    for (uint32_t c = 0; c < h.channels; ++c) {
      uint32_t v = 0;
      if (h.kind == 1) {
        // Plain PBM digits need no separator between them.
        const int digit = scan.GetSignificant();
        if (digit == PnmScanner::kEnd) {
          return DecodeResult::Fail(DecodeStatus::kTruncated, "PNM data ends early");
        }
        if (digit != '0' && digit != '1') {
          return DecodeResult::Fail(DecodeStatus::kCorrupt, "PBM digit other than 0 or 1");
        }
        v = digit == '0' ? 1 : 0;
      } else {
        if (DecodeResult r = scan.Number(&v); !r.ok()) return r;
        if (v > h.maxval) {
          return DecodeResult::Fail(DecodeStatus::kCorrupt, "PNM sample above maxval");
        }
      }
      image.components[c].samples[i] = static_cast<int32_t>(v);
    }
  }
  return DecodeResult::Ok();
}

}  // namespace

DecodeResult DecodePnm(const DecodeInput& input, Picture& out) {
  const uint8_t* data = input.data;
  if (input.size < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6' ||
      !(IsPnmSpace(data[2]) || data[2] == '#')) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "not a PNM file");
  }
  PnmHeader h;
  h.kind = data[1] - '0';
  h.raw = h.kind >= 4;
  h.channels = (h.kind == 3 || h.kind == 6) ? 3 : 1;
  const bool bitmap = h.kind == 1 || h.kind == 4;

  PnmScanner scan(data, input.size, 2);
  bool header_at_end = false;
  if (DecodeResult r = scan.Number(&h.width); !r.ok()) return r;
  if (DecodeResult r = scan.Number(&h.height, &header_at_end); !r.ok()) return r;
  if (!bitmap) {
    if (DecodeResult r = scan.Number(&h.maxval, &header_at_end); !r.ok()) return r;
    if (h.maxval == 0 || h.maxval > kLargestMaxval) {
      return DecodeResult::Fail(DecodeStatus::kCorrupt, "PNM maxval outside 1 to 65535");
    }
  }
  if (DecodeResult r = CheckPictureSize(h.width, h.height, input.pixel_limit); !r.ok()) return r;

  // Refuse a raster the data cannot hold before the samples are allocated.
  // Every plain sample takes a character, and all but PBM's a separator too.
  uint64_t needed = 0;
  if (h.kind == 4) {
    CheckedImageBytes((uint64_t{h.width} + 7) / 8, h.height, 1, &needed);
  } else {
    const uint64_t sample_size = h.raw ? (h.maxval > 255 ? 2 : 1) : (h.kind == 1 ? 1 : 2);
    if (!CheckedImageBytes(uint64_t{h.width} * h.channels, h.height, sample_size, &needed)) {
      return DecodeResult::Fail(DecodeStatus::kBadSize, "PNM raster size overflows");
    }
    if (!h.raw && h.kind != 1) needed -= 1;  // no separator after the last number
  }
  if (header_at_end || needed > scan.remaining()) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "PNM data ends before the raster does");
  }

  ComponentImage image;
  const uint32_t precision = PrecisionOf(h.maxval);
  for (uint32_t c = 0; c < h.channels; ++c) {
    if (DecodeResult r = image.AddComponent(h.width, h.height, precision, false); !r.ok()) {
      return r;
    }
    image.components[c].max_value = h.maxval;
  }
  DecodeResult read = h.raw ? ReadRaw(h, data + scan.position(), image) : ReadPlain(h, scan, image);
  if (!read.ok()) return read;
  return PictureFromComponents(image, out);
}

}  // namespace varnoka
