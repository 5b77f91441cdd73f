// SPDX-License-Identifier: Apache-2.0
// PNG over libpng. libpng only inflates, unfilters and de-interlaces here; the
// colour rules (16 to 8 bits, background compositing, grey expansion) are
// applied by this file, because they must give the pixel values that libpng
// 1.2.7's transformations gave, and today's libpng differs from it: it widens
// a background colour that was given on the 8-bit scale to 16 bits before
// compositing a 16-bit picture (192 becomes 192 * 257), where 1.2.7 used the
// value as it stood on the picture's own scale.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <png.h>
#include <zlib.h>

#include "image/decoders.h"

namespace varnoka {
namespace {

// Deflate codes at most 258 bytes in two bits.
constexpr uint64_t kMaxInflateRatio = 1032;
// Without a bKGD chunk colour pictures are composited onto this grey and
// grey pictures onto level 0, both on the picture's own sample scale.
constexpr uint16_t kDefaultColourBackground = 192;
constexpr uint16_t kDefaultGreyBackground = 0;

struct PngSession {
  const uint8_t* data;
  size_t size;
  size_t position;
  InputPages* pages;
  uint64_t pixel_limit;
  DecodeStatus status;
  char message[160];
  DecodeResult refused;  // the picture's own refusal of its size or memory
  // Freed by the caller whether the decode finished or jumped out.
  uint8_t* rows;
  png_bytep* row_pointers;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
  auto* s = static_cast<PngSession*>(png_get_io_ptr(png));
  if (count > s->size - s->position) {
    s->status = DecodeStatus::kTruncated;
    png_error(png, "the data ends inside the picture");
  }
  std::memcpy(out, s->data + s->position, count);
  s->position += count;
  if (s->pages != nullptr) s->pages->DoneBefore(s->data + s->position);
}

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* s = static_cast<PngSession*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", message);
  png_longjmp(png, 1);
}

// libpng's default handler prints; the engine never writes to a terminal.
void IgnoreWarning(png_structp, png_const_charp) {}

// How one decoded row of the file becomes one row of the picture.
struct RowRule {
  uint32_t width;
  int colour_type;
  int bit_depth;
  bool has_trns;
  png_color_16 trns;  // on the file's sample scale
  png_color_16 background;
  uint8_t grey_map[256];  // samples of at most 8 bits, transparency applied
};

uint16_t Sample16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// libpng 1.2.7's png_composite and png_composite_16 (the division-free
// forms), which round to nearest.
uint8_t Composite8(unsigned fg, unsigned alpha, unsigned bg) {
  const unsigned temp = (fg * alpha + bg * (255 - alpha) + 128) & 0xFFFF;
  return static_cast<uint8_t>((temp + (temp >> 8)) >> 8);
}
uint16_t Composite16(uint32_t fg, uint32_t alpha, uint32_t bg) {
  const uint32_t temp = fg * alpha + bg * (65535 - alpha) + 32768;
  return static_cast<uint16_t>((temp + (temp >> 16)) >> 16);
}

// Grey: the samples of at most 8 bits through the grey map, 16-bit ones by
// their high byte, the tRNS grey as the background.
void ConvertGreyRow(const RowRule& rule, const uint8_t* src, uint8_t* dst) {
  const uint32_t w = rule.width;
  const png_color_16& bg = rule.background;
  const png_color_16& t = rule.trns;
  if (rule.bit_depth <= 8) {
    for (uint32_t x = 0; x < w; ++x) dst[x] = rule.grey_map[src[x]];
  } else {
    for (uint32_t x = 0; x < w; ++x, src += 2) {
      const uint16_t v = Sample16(src);
      dst[x] = static_cast<uint8_t>((rule.has_trns && v == t.gray ? bg.gray : v) >> 8);
    }
  }
}

// Grey with alpha, blended onto the background at 8 bits.
void ConvertGreyAlphaRow(const RowRule& rule, const uint8_t* src, uint8_t* dst) {
  const uint32_t w = rule.width;
  const png_color_16& bg = rule.background;
  if (rule.bit_depth == 8) {
    for (uint32_t x = 0; x < w; ++x, src += 2) {
      const unsigned a = src[1];
      dst[x] = a == 255 ? src[0]
               : a == 0 ? static_cast<uint8_t>(bg.gray)
                        : Composite8(src[0], a, bg.gray);
    }
  } else {
    // 16-bit grey with alpha keeps its grey unblended.
    for (uint32_t x = 0; x < w; ++x, src += 4) dst[x] = src[0];
  }
}

// RGB, the tRNS colour as the background.
void ConvertRgbRow(const RowRule& rule, const uint8_t* src, uint8_t* dst) {
  const uint32_t w = rule.width;
  const png_color_16& bg = rule.background;
  const png_color_16& t = rule.trns;
  if (rule.bit_depth == 8) {
    for (uint32_t x = 0; x < w; ++x, src += 3, dst += 3) {
      if (rule.has_trns && src[0] == t.red && src[1] == t.green && src[2] == t.blue) {
        dst[0] = static_cast<uint8_t>(bg.blue);
        dst[1] = static_cast<uint8_t>(bg.green);
        dst[2] = static_cast<uint8_t>(bg.red);
      } else {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
    }
  } else {
    for (uint32_t x = 0; x < w; ++x, src += 6, dst += 3) {
      if (rule.has_trns && Sample16(src) == t.red && Sample16(src + 2) == t.green &&
          Sample16(src + 4) == t.blue) {
        dst[0] = static_cast<uint8_t>(bg.blue >> 8);
        dst[1] = static_cast<uint8_t>(bg.green >> 8);
        dst[2] = static_cast<uint8_t>(bg.red >> 8);
      } else {
        dst[0] = src[4];
        dst[1] = src[2];
        dst[2] = src[0];
      }
    }
  }
}

// RGB with alpha, blended onto the background at 16 bits.
void ConvertRgbAlphaRow(const RowRule& rule, const uint8_t* src, uint8_t* dst) {
  const uint32_t w = rule.width;
  const png_color_16& bg = rule.background;
  if (rule.bit_depth == 8) {
    // 8-bit RGBA keeps its colours unblended.
    for (uint32_t x = 0; x < w; ++x, src += 4, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  } else {
    for (uint32_t x = 0; x < w; ++x, src += 8, dst += 3) {
      const uint32_t a = Sample16(src + 6);
      if (a == 65535) {
        dst[0] = src[4];
        dst[1] = src[2];
        dst[2] = src[0];
      } else if (a == 0) {
        dst[0] = static_cast<uint8_t>(bg.blue >> 8);
        dst[1] = static_cast<uint8_t>(bg.green >> 8);
        dst[2] = static_cast<uint8_t>(bg.red >> 8);
      } else {
        dst[0] = static_cast<uint8_t>(Composite16(Sample16(src + 4), a, bg.blue) >> 8);
        dst[1] = static_cast<uint8_t>(Composite16(Sample16(src + 2), a, bg.green) >> 8);
        dst[2] = static_cast<uint8_t>(Composite16(Sample16(src), a, bg.red) >> 8);
      }
    }
  }
}

void ConvertRow(const RowRule& rule, const uint8_t* src, uint8_t* dst) {
  switch (rule.colour_type) {
    case PNG_COLOR_TYPE_PALETTE:
      std::memcpy(dst, src, rule.width);
      return;
    case PNG_COLOR_TYPE_GRAY:
      return ConvertGreyRow(rule, src, dst);
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return ConvertGreyAlphaRow(rule, src, dst);
    case PNG_COLOR_TYPE_RGB:
      return ConvertRgbRow(rule, src, dst);
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return ConvertRgbAlphaRow(rule, src, dst);
    default:
      return;
  }
}

// The bKGD colour as libpng 1.2.7 kept it: the first bKGD chunk before the
// image data whose length and checksum are right, its values as they stand.
// Today's libpng drops a colour outside the picture's bit depth, which 1.2.7
// used, truncated to a byte where it composited 8-bit samples.
bool FindBackground(const uint8_t* data, size_t size, bool grey, png_color_16& out) {
  ByteReader r(data, size);
  r.Seek(8);
  const uint32_t wanted = grey ? 2 : 6;
  while (r.remaining() >= 12) {
    const size_t start = r.position();
    const uint32_t length = r.U32BE();
    const uint32_t type = r.U32BE();
    if (length > r.remaining() - 4 || type == 0x49444154) return false;  // "IDAT"
    if (type == 0x624B4744 && length == wanted) {                        // "bKGD"
      const uint8_t* body = r.current();
      ByteReader crc_reader(body + length, 4);
      const uLong crc = crc32(0, data + start + 4, 4 + length);
      if (crc == crc_reader.U32BE()) {
        ByteReader v(body, length);
        if (grey) {
          out.gray = v.U16BE();
        } else {
          out.red = v.U16BE();
          out.green = v.U16BE();
          out.blue = v.U16BE();
        }
        return true;
      }
    }
    r.Skip(length + 4);
  }
  return false;
}

// Reads the header, the chunks around it and the rules for the rows.
bool PrepareRules(png_structp png, png_infop info, PngSession& s, RowRule& rule) {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &colour_type, &interlace, nullptr, nullptr);
  rule.width = width;
  rule.colour_type = colour_type;
  rule.bit_depth = bit_depth;

  // The smallest amount of inflated data the declared size needs.
  const uint64_t bits = uint64_t{png_get_channels(png, info)} * static_cast<uint64_t>(bit_depth);
  uint64_t total_bits = 0;
  if (!CheckedImageBytes(width, height, bits, &total_bits) ||
      total_bits / 8 > uint64_t{s.size} * kMaxInflateRatio) {
    std::snprintf(s.message, sizeof s.message, "%ux%u is more than the data can hold",
                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    s.status = DecodeStatus::kBadSize;
    return false;
  }

  png_bytep trns_alpha = nullptr;
  int trns_count = 0;
  png_color_16p trns_colour = nullptr;
  rule.has_trns = colour_type != PNG_COLOR_TYPE_PALETTE &&
                  png_get_tRNS(png, info, &trns_alpha, &trns_count, &trns_colour) != 0 &&
                  trns_colour != nullptr;
  if (rule.has_trns) rule.trns = *trns_colour;

  const bool grey = (colour_type & PNG_COLOR_MASK_COLOR) == 0;
  if (!FindBackground(s.data, s.size, grey, rule.background)) {
    const uint16_t level = grey ? kDefaultGreyBackground : kDefaultColourBackground;
    rule.background = png_color_16{0, level, level, level, level};
  }

  if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth <= 8) {
    // Levels of fewer than 8 bits spread over 0..255, as does a bKGD level.
    const unsigned factor = 255u / ((1u << bit_depth) - 1);
    const auto background = static_cast<uint8_t>(rule.background.gray * factor);
    for (unsigned v = 0; v < 256; ++v) {
      rule.grey_map[v] =
          rule.has_trns && v == rule.trns.gray ? background : static_cast<uint8_t>(v * factor);
    }
  }
  return true;
}

bool SetUpPicture(png_structp png, png_infop info, PngSession& s, Picture& out) {
  const int colour_type = png_get_color_type(png, info);
  const uint32_t bpp =
      (colour_type & PNG_COLOR_MASK_COLOR) != 0 && colour_type != PNG_COLOR_TYPE_PALETTE ? 24 : 8;
  if (DecodeResult r = out.Create(png_get_image_width(png, info), png_get_image_height(png, info),
                                  bpp, s.pixel_limit);
      !r.ok()) {
    s.refused = std::move(r);
    return false;
  }
  if (colour_type != PNG_COLOR_TYPE_PALETTE) {
    if (bpp == 8) out.SetGreyRamp();
    return true;
  }
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &palette, &entries) == 0 || palette == nullptr) {
    std::snprintf(s.message, sizeof s.message, "palette picture without a palette");
    s.status = DecodeStatus::kCorrupt;
    return false;
  }
  for (int i = 0; i < entries && i < 256; ++i) {
    out.SetPaletteEntry(i, RGBQUAD{palette[i].blue, palette[i].green, palette[i].red, 0});
  }
  png_bytep alpha = nullptr;
  int alpha_count = 0;
  if (png_get_tRNS(png, info, &alpha, &alpha_count, nullptr) != 0 && alpha_count == 1 &&
      alpha != nullptr && alpha[0] == 0) {
    out.SetTransparentColor(out.Palette()[0]);
  }
  return true;
}

// Only plain data lives in this frame, so the longjmp of libpng's error path
// skips no destructor; buffers hang off the session and the caller frees
// them. `out` belongs to the caller.
bool RunDecode(png_structp png, png_infop info, PngSession& s, RowRule& rule, Picture& out) {
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_read_fn(png, &s, ReadFromMemory);
  png_read_info(png, info);
  if (!PrepareRules(png, info, s, rule)) return false;
  if (rule.bit_depth < 8) png_set_packing(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (!SetUpPicture(png, info, s, out)) return false;

  const uint32_t height = out.GetHeight();
  const size_t row_bytes = png_get_rowbytes(png, info);
  if (passes == 1) {
    s.rows = static_cast<uint8_t*>(std::malloc(row_bytes));
    if (s.rows == nullptr) png_error(png, "out of memory");
    for (uint32_t y = 0; y < height; ++y) {
      png_read_row(png, s.rows, nullptr);
      ConvertRow(rule, s.rows, out.Row(height - 1 - y));
    }
    return true;
  }
  // Adam7 fills every row over several passes: the whole picture is needed.
  uint64_t all_bytes = 0;
  if (!CheckedImageBytes(row_bytes, height, 1, &all_bytes) || all_bytes > SIZE_MAX) {
    png_error(png, "picture too large");
  }
  s.rows = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(all_bytes)));
  s.row_pointers = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (s.rows == nullptr || s.row_pointers == nullptr) png_error(png, "out of memory");
  for (uint32_t y = 0; y < height; ++y) s.row_pointers[y] = s.rows + size_t{y} * row_bytes;
  png_read_image(png, s.row_pointers);
  for (uint32_t y = 0; y < height; ++y) {
    ConvertRow(rule, s.row_pointers[y], out.Row(height - 1 - y));
  }
  return true;
}

}  // namespace

DecodeResult DecodePng(const DecodeInput& input, Picture& out) {
  if (input.size < 8 || png_sig_cmp(input.data, 0, 8) != 0) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "not a PNG file");
  }
  PngSession s{};
  s.data = input.data;
  s.size = input.size;
  s.pages = input.pages;
  s.pixel_limit = input.pixel_limit;
  s.status = DecodeStatus::kCorrupt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, OnError, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return DecodeResult::Fail(DecodeStatus::kOutOfMemory, "can't set up libpng");
  }
  RowRule rule{};
  const bool ok = RunDecode(png, info, s, rule, out);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(s.rows);
  std::free(s.row_pointers);
  if (!ok) {
    if (!s.refused.ok()) return s.refused;
    return DecodeResult::Fail(s.status, s.message);
  }
  return DecodeResult::Ok();
}

}  // namespace varnoka
