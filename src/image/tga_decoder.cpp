// SPDX-License-Identifier: Apache-2.0
// TGA files: colour-mapped, true-colour and grey pictures, plain or
// run-length coded. The format has no signature, so the header is checked
// field by field before anything else is believed: recognition by content
// offers this decoder the files of every later format.
#include "image/decoders.h"

namespace varnoka {
namespace {

constexpr size_t kHeaderSize = 18;
constexpr uint8_t kTypeColourMapped = 1;
constexpr uint8_t kTypeTrueColour = 2;
constexpr uint8_t kTypeGrey = 3;
constexpr uint8_t kRleFlag = 8;
constexpr uint32_t kMaxRunPixels = 128;

struct TgaHeader {
  uint8_t id_length;
  uint8_t map_type;
  uint8_t image_type;
  uint16_t map_first;
  uint16_t map_length;
  uint8_t map_entry_bits;
  uint16_t width;
  uint16_t height;
  uint8_t depth;
  uint8_t descriptor;
};

bool IsEntryDepth(uint8_t bits) {
  return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

size_t BytesFor(uint8_t bits) {
  return (bits + 7) / 8;
}

bool HeaderIsSound(const TgaHeader& h) {
  const uint8_t kind = h.image_type & ~kRleFlag;
  if (kind != kTypeColourMapped && kind != kTypeTrueColour && kind != kTypeGrey) return false;
  if (h.map_type == 1) {
    if (h.map_length == 0 || !IsEntryDepth(h.map_entry_bits)) return false;
  } else if (h.map_type == 0) {
    // Without a map the map fields are zero; writers differ only on the
    // entry size.
    if (h.map_first != 0 || h.map_length != 0) return false;
    if (h.map_entry_bits != 0 && !IsEntryDepth(h.map_entry_bits)) return false;
  } else {
    return false;
  }
  switch (kind) {
    case kTypeColourMapped:
      if (h.map_type != 1 || h.depth != 8) return false;
      break;
    case kTypeTrueColour:
      if (!IsEntryDepth(h.depth)) return false;
      break;
    case kTypeGrey:
      if (h.depth != 8) return false;
      break;
  }
  // Bits 6 and 7 (interleaving) are zero in every file of this century; the
  // low four count alpha bits.
  if ((h.descriptor & 0xC0) != 0 || (h.descriptor & 0x0F) > 8) return false;
  return h.width != 0 && h.height != 0;
}

RGBQUAD ColourOf(const uint8_t* p, size_t bytes) {
  if (bytes == 2) {
    // 5-5-5 with the top bit unused; each channel moved to the top of its byte.
    const uint32_t v = p[0] | (uint32_t{p[1]} << 8);
    return RGBQUAD{static_cast<uint8_t>((v & 0x1F) << 3),
                   static_cast<uint8_t>(((v >> 5) & 0x1F) << 3),
                   static_cast<uint8_t>(((v >> 10) & 0x1F) << 3), 0};
  }
  return RGBQUAD{p[0], p[1], p[2], 0};  // 32-bit: the alpha byte is ignored
}

// Hands out the pixels of the file in order, undoing the run-length coding
// when there is one. Runs may cross rows.
class PixelSource {
 public:
  PixelSource(ByteReader& reader, bool rle, size_t pixel_bytes)
      : r_(reader), rle_(rle), pixel_bytes_(pixel_bytes) {}

  // The next pixel's bytes, or null when the data ends.
  const uint8_t* Next() {
    if (rle_ && left_ == 0) {
      const uint8_t packet = r_.U8();
      if (!r_.ok()) return nullptr;
      run_ = packet & 0x80;
      left_ = (packet & 0x7F) + 1u;
      if (run_ && !r_.Read(value_, pixel_bytes_)) return nullptr;
    }
    if (rle_) {
      --left_;
      if (run_) return value_;
    }
    const uint8_t* p = r_.current();
    return r_.Skip(pixel_bytes_) ? p : nullptr;
  }

 private:
  ByteReader& r_;
  bool rle_;
  size_t pixel_bytes_;
  uint32_t left_ = 0;
  bool run_ = false;
  uint8_t value_[4] = {};
};

}  // namespace

DecodeResult DecodeTga(const DecodeInput& input, Picture& out) {
  ByteReader r(input.data, input.size);
  TgaHeader h;
  h.id_length = r.U8();
  h.map_type = r.U8();
  h.image_type = r.U8();
  h.map_first = r.U16LE();
  h.map_length = r.U16LE();
  h.map_entry_bits = r.U8();
  r.Skip(4);  // origin on the screen
  h.width = r.U16LE();
  h.height = r.U16LE();
  h.depth = r.U8();
  h.descriptor = r.U8();
  if (!r.ok() || r.position() != kHeaderSize || !HeaderIsSound(h)) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "TGA: not a TGA header");
  }

  r.Skip(h.id_length);
  const uint8_t* map = r.current();
  const size_t map_entry_bytes = BytesFor(h.map_entry_bits);
  if (h.map_type == 1) r.Skip(size_t{h.map_length} * map_entry_bytes);
  if (!r.ok()) return DecodeResult::Fail(DecodeStatus::kTruncated, "TGA: colour map cut short");

  const uint8_t kind = h.image_type & ~kRleFlag;
  const bool rle = h.image_type & kRleFlag;
  const size_t pixel_bytes = BytesFor(h.depth);
  const uint64_t pixels = uint64_t{h.width} * h.height;
  // A run packet covers at most 128 pixels with one header byte and one pixel.
  const uint64_t least_bytes =
      rle ? (pixels + kMaxRunPixels - 1) / kMaxRunPixels * (1 + pixel_bytes) : pixels * pixel_bytes;
  if (least_bytes > r.remaining()) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "TGA: pixel data cut short");
  }

  const bool indexed = kind != kTypeTrueColour;
  if (DecodeResult result = out.Create(h.width, h.height, indexed ? 8 : 24, input.pixel_limit);
      !result.ok()) {
    return result;
  }
  if (kind == kTypeGrey) {
    out.SetGreyRamp();
  } else if (kind == kTypeColourMapped) {
    // Pixel values count from the map's first entry index.
    for (size_t i = 0; i < h.map_length && h.map_first + i < 256; ++i) {
      out.SetPaletteEntry(h.map_first + i, ColourOf(map + i * map_entry_bytes, map_entry_bytes));
    }
  }

  const bool top_origin = h.descriptor & 0x20;
  const bool right_to_left = h.descriptor & 0x10;
  PixelSource source(r, rle, pixel_bytes);
  for (uint32_t row = 0; row < h.height; ++row) {
    uint8_t* line = out.Row(top_origin ? h.height - 1 - row : row);
    for (uint32_t col = 0; col < h.width; ++col) {
      const uint8_t* p = source.Next();
      if (!p) return DecodeResult::Fail(DecodeStatus::kTruncated, "TGA: pixel data cut short");
      const uint32_t x = right_to_left ? h.width - 1 - col : col;
      if (indexed) {
        line[x] = p[0];
      } else {
        const RGBQUAD c = ColourOf(p, pixel_bytes);
        line[3 * x] = c.rgbBlue;
        line[3 * x + 1] = c.rgbGreen;
        line[3 * x + 2] = c.rgbRed;
      }
    }
  }
  return DecodeResult::Ok();
}

}  // namespace varnoka
