// SPDX-License-Identifier: Apache-2.0
// GIF files: the first image only, with the colour table it uses and the
// transparency index of the control extension before it.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "image/decoders.h"

namespace varnoka {
namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr int kMaxCodeBits = 12;
constexpr size_t kMaxCodes = size_t{1} << kMaxCodeBits;

struct ColourTable {
  size_t entries = 0;
  const uint8_t* rgb = nullptr;  // entries × (red, green, blue)
};

// Reads a colour table of 2^(bits + 1) entries when `present`.
bool ReadColourTable(ByteReader& r, bool present, uint8_t bits, ColourTable& table) {
  if (!present) return true;
  table.entries = size_t{2} << bits;
  table.rgb = r.current();
  return r.Skip(table.entries * 3);
}

// Walks a chain of data sub-blocks; `sink` sees each block's bytes. Returns
// false when the data ends before the terminating empty block.
template <typename Sink>
bool ReadSubBlocks(ByteReader& r, Sink sink) {
  for (;;) {
    const uint8_t length = r.U8();
    if (!r.ok()) return false;
    if (length == 0) return true;
    const size_t take = std::min<size_t>(length, r.remaining());
    sink(r.current(), take);
    if (!r.Skip(length)) return false;
  }
}

// Where the decoded pixels go: rows in the order the file codes them
// (interlaced or not), clipped to the picture.
class PixelSink {
 public:
  PixelSink(Picture& picture, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
            bool interlaced)
      : picture_(picture),
        left_(left),
        top_(top),
        width_(width),
        height_(height),
        interlaced_(interlaced) {}

  bool Full() const { return row_ >= height_; }

  void Put(uint8_t index) {
    if (row_ >= height_) return;
    const uint64_t px = uint64_t{left_} + x_;
    const uint64_t py = uint64_t{top_} + row_;
    if (px < picture_.GetWidth() && py < picture_.GetHeight()) {
      picture_.Row(picture_.GetHeight() - 1 - static_cast<uint32_t>(py))[px] = index;
    }
    if (++x_ == width_) {
      x_ = 0;
      NextRow();
    }
  }

 private:
  // Interlaced images code every 8th row from 0, every 8th from 4, every 4th
  // from 2, then every 2nd from 1.
  void NextRow() {
    if (!interlaced_) {
      ++row_;
      return;
    }
    static constexpr uint32_t kStart[4] = {0, 4, 2, 1};
    static constexpr uint32_t kStep[4] = {8, 8, 4, 2};
    row_ += kStep[pass_];
    while (row_ >= height_ && pass_ < 3) {
      ++pass_;
      row_ = kStart[pass_];
    }
  }

  Picture& picture_;
  uint32_t left_, top_, width_, height_;
  bool interlaced_;
  uint32_t x_ = 0;
  uint32_t row_ = 0;
  int pass_ = 0;
};

class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& data) : data_(data) {}

  std::optional<uint32_t> Read(int bits) {
    while (count_ < bits) {
      if (pos_ >= data_.size()) return std::nullopt;
      buffer_ |= uint32_t{data_[pos_++]} << count_;
      count_ += 8;
    }
    const uint32_t value = buffer_ & ((1u << bits) - 1);
    buffer_ >>= bits;
    count_ -= bits;
    return value;
  }

 private:
  const std::vector<uint8_t>& data_;
  size_t pos_ = 0;
  uint32_t buffer_ = 0;
  int count_ = 0;
};

// Variable-length LZW as GIF codes it: clear and end codes after the roots,
// code width growing to 12 bits, and a full table kept until the next clear.
DecodeResult DecodeLzw(const std::vector<uint8_t>& data, int min_code_size, PixelSink& sink) {
  std::array<uint16_t, kMaxCodes> prefix;
  std::array<uint8_t, kMaxCodes> suffix;
  std::array<uint8_t, kMaxCodes> first;  // first byte of each code's string
  std::array<uint8_t, kMaxCodes + 1> stack;

  const uint32_t clear = 1u << min_code_size;
  const uint32_t end = clear + 1;
  for (uint32_t c = 0; c < clear; ++c) {
    suffix[c] = static_cast<uint8_t>(c);
    first[c] = static_cast<uint8_t>(c);
  }
  int code_size = min_code_size + 1;
  uint32_t next = clear + 2;
  constexpr uint32_t kNone = UINT32_MAX;
  uint32_t previous = kNone;  // the code before, none right after a clear

  BitReader bits(data);
  while (!sink.Full()) {
    const std::optional<uint32_t> read = bits.Read(code_size);
    if (!read) return DecodeResult::Fail(DecodeStatus::kTruncated, "GIF: image data cut short");
    const uint32_t code = *read;
    if (code == clear) {
      code_size = min_code_size + 1;
      next = clear + 2;
      previous = kNone;
      continue;
    }
    if (code == end) break;

    uint32_t string_code = code;
    size_t depth = 0;
    if (previous == kNone ? code >= clear : code > next) {
      return DecodeResult::Fail(DecodeStatus::kCorrupt, "GIF: bad LZW code");
    }
    if (code == next) {
      // The code being defined right now: the previous string plus that
      // string's own first byte.
      stack[depth++] = first[previous];
      string_code = previous;
    }
    for (uint32_t c = string_code;; c = prefix[c]) {
      stack[depth++] = suffix[c];
      if (c < clear) break;
    }
    while (depth > 0 && !sink.Full()) sink.Put(stack[--depth]);

    if (previous != kNone && next < kMaxCodes) {
      prefix[next] = static_cast<uint16_t>(previous);
      suffix[next] = first[string_code];
      first[next] = first[previous];
      ++next;
      if (next == (1u << code_size) && code_size < kMaxCodeBits) ++code_size;
    }
    previous = code;
  }
  if (!sink.Full()) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "GIF: image data ends early");
  }
  return DecodeResult::Ok();
}

// The most pixels `bytes` of LZW data can make. Every code takes at least
// min_code_size + 1 bits, and the k-th code's string is at most k long (each
// new string is an old one plus a byte) and never longer than the table.
uint64_t MostPixelsFrom(size_t bytes, int min_code_size) {
  const uint64_t codes = uint64_t{bytes} * 8 / (min_code_size + 1);
  const uint64_t growing = std::min<uint64_t>(codes, kMaxCodes);
  return growing * (growing + 1) / 2 + (codes - growing) * kMaxCodes;
}

// Reads the blocks before the first image, up to its separator. The
// transparency index is that of the control extension nearest the image, or
// -1.
DecodeResult SkipToImage(ByteReader& r, int& transparent_index) {
  for (;;) {
    const uint8_t block = r.U8();
    if (!r.ok() || block == kTrailer) {
      return DecodeResult::Fail(DecodeStatus::kTruncated, "GIF: no image in the file");
    }
    if (block == kImageSeparator) return DecodeResult::Ok();
    if (block != kExtensionIntroducer) {
      return DecodeResult::Fail(DecodeStatus::kCorrupt, "GIF: unknown block");
    }
    const uint8_t label = r.U8();
    std::vector<uint8_t> control;
    const bool complete = ReadSubBlocks(r, [&](const uint8_t* p, size_t n) {
      if (label == kGraphicControlLabel && control.empty()) control.assign(p, p + n);
    });
    if (!complete) return DecodeResult::Fail(DecodeStatus::kTruncated, "GIF: extension cut short");
    if (label == kGraphicControlLabel && control.size() >= 4) {
      transparent_index = (control[0] & 0x01) ? control[3] : -1;
    }
  }
}

// The image's colour table as the palette; without one, the grey ramp.
void SetColours(const ColourTable& table, Picture& out) {
  if (!table.rgb) {
    out.SetGreyRamp();
    return;
  }
  for (size_t i = 0; i < table.entries; ++i) {
    const uint8_t* c = table.rgb + 3 * i;
    out.SetPaletteEntry(i, RGBQUAD{c[2], c[1], c[0], 0});
  }
}

}  // namespace

DecodeResult DecodeGif(const DecodeInput& input, Picture& out) {
  ByteReader r(input.data, input.size);
  char signature[6];
  r.Read(signature, sizeof signature);
  if (!r.ok() ||
      (std::memcmp(signature, "GIF87a", 6) != 0 && std::memcmp(signature, "GIF89a", 6) != 0)) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "GIF: no GIF signature");
  }
  const uint16_t screen_width = r.U16LE();
  const uint16_t screen_height = r.U16LE();
  const uint8_t screen_flags = r.U8();
  const uint8_t background = r.U8();
  r.U8();  // pixel aspect ratio
  ColourTable global;
  if (!ReadColourTable(r, screen_flags & 0x80, screen_flags & 0x07, global)) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "GIF: header cut short");
  }

  int transparent_index = -1;
  if (DecodeResult result = SkipToImage(r, transparent_index); !result.ok()) return result;

  const uint16_t left = r.U16LE();
  const uint16_t top = r.U16LE();
  const uint16_t width = r.U16LE();
  const uint16_t height = r.U16LE();
  const uint8_t image_flags = r.U8();
  ColourTable local;
  if (!ReadColourTable(r, image_flags & 0x80, image_flags & 0x07, local)) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "GIF: image header cut short");
  }
  const uint8_t min_code_size = r.U8();
  if (!r.ok()) return DecodeResult::Fail(DecodeStatus::kTruncated, "GIF: image header cut short");
  if (width == 0 || height == 0) {
    return DecodeResult::Fail(DecodeStatus::kBadSize, "GIF: empty image");
  }
  if (min_code_size < 1 || min_code_size > 8) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "GIF: bad LZW code size");
  }

  // A file cut short inside its last block may still hold every pixel; the
  // decoder decides when the codes run out.
  std::vector<uint8_t> data;
  ReadSubBlocks(r, [&](const uint8_t* p, size_t n) { data.insert(data.end(), p, p + n); });

  // The logical screen frames the image unless the image does not fit in it.
  const bool use_screen = screen_width >= width && screen_height >= height;
  const uint32_t picture_width = use_screen ? screen_width : width;
  const uint32_t picture_height = use_screen ? screen_height : height;

  if (uint64_t{picture_width} * picture_height > MostPixelsFrom(data.size(), min_code_size)) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "GIF: image data too short for its size");
  }
  if (DecodeResult result = out.Create(picture_width, picture_height, 8, input.pixel_limit);
      !result.ok()) {
    return result;
  }
  SetColours(local.rgb ? local : global, out);
  // What lies outside a smaller first image is the screen's background.
  if (use_screen) {
    for (uint32_t y = 0; y < picture_height; ++y)
      std::memset(out.Row(y), background, picture_width);
  }

  PixelSink sink(out, use_screen ? left : 0, use_screen ? top : 0, width, height,
                 image_flags & 0x40);
  if (DecodeResult result = DecodeLzw(data, min_code_size, sink); !result.ok()) return result;
  if (transparent_index >= 0) out.SetTransparentColor(out.Palette()[transparent_index]);
  return DecodeResult::Ok();
}

}  // namespace varnoka
