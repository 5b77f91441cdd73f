// SPDX-License-Identifier: Apache-2.0
// TIFF over libtiff, first directory only. Colour models that need converting
// (RGB of 8 bits or more, YCbCr, CMYK, LogL, LogLuv) go through libtiff's RGBA
// image reader; grey and palette pictures keep their samples. libtiff's
// messages go to the caller's LoadDiagnostics through per-file handlers, so
// nothing process-wide is touched and nothing reaches a terminal.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/decoders.h"

namespace varnoka {
namespace {

// The name libtiff gives the file in its messages.
constexpr char kFileName[] = "TIFF IMAGE";
// The module named when libtiff names none.
constexpr char kNoModule[] = "TIFFLIB";

// The most decoded bytes one byte of the file can give: none for raw data,
// 64 for PackBits (128 bytes from 2), and for the other codecs a bound no
// real picture comes near (Group 4 fax codes a blank row in a bit). Small
// pictures always pass.
constexpr uint64_t kPackBitsRatio = 64;
constexpr uint64_t kCodecRatio = 65536;
constexpr uint64_t kDecodedFloor = uint64_t{4} << 20;

struct MemoryFile {
  const uint8_t* data;
  size_t size;
  uint64_t position;
  InputPages* pages;
};

tmsize_t ReadMemory(thandle_t handle, void* out, tmsize_t count) {
  auto* f = static_cast<MemoryFile*>(handle);
  if (count <= 0 || f->position >= f->size) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), f->size - f->position);
  std::memcpy(out, f->data + f->position, static_cast<size_t>(n));
  f->position += n;
  // Strips come in file order; a directory read again later is read from
  // the file again.
  if (f->pages != nullptr) f->pages->DoneBefore(f->data + f->position);
  return static_cast<tmsize_t>(n);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = f->position;
  if (whence == SEEK_END) base = f->size;
  // libtiff passes negative moves as huge unsigned offsets; wrap-around
  // arithmetic gives the intended position, and a position past the end
  // simply reads nothing.
  f->position = base + offset;
  return f->position;
}

int CloseMemory(thandle_t) {
  return 0;
}

toff_t SizeOfMemory(thandle_t handle) {
  return static_cast<MemoryFile*>(handle)->size;
}

int NoMap(thandle_t, void**, toff_t*) {
  return 0;
}

void NoUnmap(thandle_t, void*, toff_t) {}

int Report(void* user_data, const char* module, const char* format, va_list args, bool error) {
  auto* diagnostics = static_cast<LoadDiagnostics*>(user_data);
  if (diagnostics == nullptr) return 1;
  char message[1024];
  std::vsnprintf(message, sizeof message, format, args);
  const char* name = module != nullptr ? module : kNoModule;
  // An exception must not unwind through libtiff's C frames.
  try {
    if (error) {
      diagnostics->Error(name, message);
    } else {
      diagnostics->Warning(name, message);
    }
  } catch (...) {
  }
  return 1;  // handled: libtiff calls no process-wide handler after this
}

int OnError(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  return Report(user_data, module, format, args, true);
}

int OnWarning(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  return Report(user_data, module, format, args, false);
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

struct Layout {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
  uint16_t orientation = ORIENTATION_TOPLEFT;
};

// Where file pixel (column, row) lands in the picture. libtiff's RGBA reader
// treats the four transposing orientations like their unrotated partners;
// the sample path does the same so that both paths agree.
struct Placement {
  bool flip_x;
  bool bottom_up;  // file row 0 is the bottom row as displayed
};

Placement PlacementFor(uint16_t orientation) {
  switch (orientation) {
    case ORIENTATION_TOPRIGHT:
    case ORIENTATION_RIGHTTOP:
      return {true, false};
    case ORIENTATION_BOTRIGHT:
    case ORIENTATION_RIGHTBOT:
      return {true, true};
    case ORIENTATION_BOTLEFT:
    case ORIENTATION_LEFTBOT:
      return {false, true};
    default:
      return {false, false};
  }
}

bool UsesRgbaReader(const Layout& l) {
  switch (l.photometric) {
    case PHOTOMETRIC_RGB:
      return l.bits >= 8;
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_SEPARATED:
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
      return true;
    default:
      return false;
  }
}

// The most decoded bytes the file can stand for.
uint64_t DecodedLimit(const Layout& l, size_t file_size) {
  const uint64_t ratio = l.compression == COMPRESSION_NONE       ? 1
                         : l.compression == COMPRESSION_PACKBITS ? kPackBitsRatio
                                                                 : kCodecRatio;
  return std::max(kDecodedFloor, uint64_t{file_size} * ratio);
}

DecodeResult CheckDecodedSize(const Layout& l, size_t file_size) {
  uint64_t bits = 0;
  if (!CheckedImageBytes(l.width, l.height, uint64_t{l.samples} * l.bits, &bits) ||
      bits / 8 > DecodedLimit(l, file_size)) {
    return DecodeResult::Fail(DecodeStatus::kBadSize,
                              "declared size is more than the data can hold");
  }
  return DecodeResult::Ok();
}

DecodeResult ReadThroughRgba(TIFF* tif, const Layout& l, uint64_t pixel_limit, Picture& out) {
  char why[1024] = {};
  if (!TIFFRGBAImageOK(tif, why)) return DecodeResult::Fail(DecodeStatus::kUnsupported, why);
  if (DecodeResult r = out.Create(l.width, l.height, 24, pixel_limit); !r.ok()) return r;
  std::vector<uint32_t> raster;
  try {
    raster.resize(size_t{l.width} * l.height);
  } catch (const std::bad_alloc&) {
    return DecodeResult::Fail(DecodeStatus::kOutOfMemory, "can't allocate memory");
  }
  // Row 0 of the raster is the bottom row as displayed, as in the picture.
  if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster.data(), ORIENTATION_BOTLEFT, 1)) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "libtiff could not read the picture");
  }
  for (uint32_t y = 0; y < l.height; ++y) {
    const uint32_t* src = raster.data() + size_t{y} * l.width;
    uint8_t* dst = out.Row(y);
    for (uint32_t x = 0; x < l.width; ++x, dst += 3) {
      dst[0] = static_cast<uint8_t>(TIFFGetB(src[x]));
      dst[1] = static_cast<uint8_t>(TIFFGetG(src[x]));
      dst[2] = static_cast<uint8_t>(TIFFGetR(src[x]));
    }
  }
  return DecodeResult::Ok();
}

// Grey and palette pictures: one index a pixel, taken from the first sample.
class SampleWriter {
 public:
  SampleWriter(const Layout& l, Picture& out)
      : width_(l.width),
        height_(l.height),
        bits_(l.bits),
        // Contiguous data interleaves the samples; separate planes are read
        // from plane 0 only, one sample a pixel.
        stride_bits_(uint32_t{l.planar == PLANARCONFIG_CONTIG ? l.samples : uint16_t{1}} * l.bits),
        // 2-bit grey sits in a 4-bit picture: level v becomes index 5v, whose
        // ramp entry is 85v.
        index_scale_(l.bits == 2 && l.photometric != PHOTOMETRIC_PALETTE ? 5 : 1),
        placement_(PlacementFor(l.orientation)),
        out_(out) {}

  // `row` holds `columns` pixels of file row `file_row`, from file column
  // `first_column`.
  void Put(const uint8_t* row, uint32_t file_row, uint32_t first_column, uint32_t columns) {
    if (file_row >= height_) return;
    uint8_t* dst = out_.Row(placement_.bottom_up ? file_row : height_ - 1 - file_row);
    const uint32_t end = std::min(width_, first_column + columns);
    for (uint32_t x = first_column; x < end; ++x) {
      const uint64_t bit = uint64_t{x - first_column} * stride_bits_;
      uint8_t index = 0;
      if (bits_ == 16) {
        uint16_t v = 0;
        std::memcpy(&v, row + bit / 8, 2);  // libtiff delivers native byte order
        index = static_cast<uint8_t>(v >> 8);
      } else if (bits_ == 8) {
        index = row[bit / 8];
      } else {
        const unsigned shift = 8 - bits_ - static_cast<unsigned>(bit % 8);
        index =
            static_cast<uint8_t>(((row[bit / 8] >> shift) & ((1u << bits_) - 1)) * index_scale_);
      }
      dst[placement_.flip_x ? width_ - 1 - x : x] = index;
    }
  }

 private:
  uint32_t width_, height_, bits_, stride_bits_, index_scale_;
  Placement placement_;
  Picture& out_;
};

DecodeResult SetSamplePalette(TIFF* tif, const Layout& l, Picture& out) {
  if (l.photometric != PHOTOMETRIC_PALETTE) {
    out.SetGreyRamp();
    if (l.photometric == PHOTOMETRIC_MINISWHITE) {
      const size_t n = out.Palette().size();
      for (size_t i = 0; i < n; ++i) {
        const auto v = static_cast<uint8_t>(255 - out.Palette()[i].rgbRed);
        out.SetPaletteEntry(i, RGBQUAD{v, v, v, 0});
      }
    }
    return DecodeResult::Ok();
  }
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "palette picture without a colour map");
  }
  const size_t entries = size_t{1} << l.bits;
  bool wide = false;
  for (size_t i = 0; i < entries; ++i)
    wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
  auto scale = [wide](uint16_t v) {
    return static_cast<uint8_t>(wide ? uint32_t{v} * 255 / 65535 : v);
  };
  for (size_t i = 0; i < entries; ++i) {
    out.SetPaletteEntry(i, RGBQUAD{scale(blue[i]), scale(green[i]), scale(red[i]), 0});
  }
  return DecodeResult::Ok();
}

DecodeResult ReadSamples(TIFF* tif, const Layout& l, size_t file_size, uint64_t pixel_limit,
                         Picture& out) {
  const bool grey =
      l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
  const bool palette = l.photometric == PHOTOMETRIC_PALETTE;
  const bool bits_ok =
      l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || (grey && l.bits == 16);
  uint16_t format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  if (!(grey || palette) || !bits_ok || format != SAMPLEFORMAT_UINT) {
    return DecodeResult::Fail(DecodeStatus::kUnsupported, "unsupported TIFF sample layout");
  }
  const uint32_t bpp = l.bits == 1 ? 1 : l.bits <= 4 ? 4 : 8;
  if (DecodeResult r = out.Create(l.width, l.height, bpp, pixel_limit); !r.ok()) return r;
  if (DecodeResult r = SetSamplePalette(tif, l, out); !r.ok()) return r;

  SampleWriter writer(l, out);
  std::vector<uint8_t> buffer;
  const auto fail = [] {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "libtiff could not read the picture");
  };
  try {
    if (TIFFIsTiled(tif)) {
      uint32_t tile_w = 0, tile_h = 0;
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_w);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_h);
      const uint64_t tile_bytes = TIFFTileSize64(tif);
      const uint64_t tile_row_bytes = TIFFTileRowSize64(tif);
      // A tile may overhang the picture, but not by more than the data allows.
      if (tile_w == 0 || tile_h == 0 || tile_bytes == 0 || tile_row_bytes == 0 ||
          tile_bytes > DecodedLimit(l, file_size)) {
        return fail();
      }
      buffer.resize(static_cast<size_t>(tile_bytes));
      for (uint32_t y = 0; y < l.height; y += tile_h) {
        for (uint32_t x = 0; x < l.width; x += tile_w) {
          if (TIFFReadTile(tif, buffer.data(), x, y, 0, 0) < 0) return fail();
          for (uint32_t r = 0; r < tile_h && y + r < l.height; ++r) {
            writer.Put(buffer.data() + r * tile_row_bytes, y + r, x, tile_w);
          }
        }
      }
    } else {
      uint32_t rows_per_strip = 0;
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
      rows_per_strip = std::clamp<uint32_t>(rows_per_strip, 1, l.height);
      const uint64_t row_bytes = TIFFScanlineSize64(tif);
      const uint64_t strip_bytes = TIFFVStripSize64(tif, rows_per_strip);
      if (row_bytes == 0 || strip_bytes == 0 || strip_bytes > SIZE_MAX) return fail();
      buffer.resize(static_cast<size_t>(strip_bytes));
      for (uint32_t y = 0; y < l.height; y += rows_per_strip) {
        const uint32_t rows = std::min(rows_per_strip, l.height - y);
        const tmsize_t want = static_cast<tmsize_t>(row_bytes * rows);
        if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), buffer.data(), want) < want) {
          return fail();
        }
        for (uint32_t r = 0; r < rows; ++r) {
          writer.Put(buffer.data() + r * row_bytes, y + r, 0, l.width);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return DecodeResult::Fail(DecodeStatus::kOutOfMemory, "can't allocate memory");
  }
  return DecodeResult::Ok();
}

}  // namespace

bool HasTiffSignature(const DecodeInput& input) {
  if (input.size < 4) return false;
  const uint8_t* d = input.data;
  return (d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0) ||
         (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43));
}

DecodeResult DecodeTiff(const DecodeInput& input, Picture& out) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return DecodeResult::Fail(DecodeStatus::kOutOfMemory, "out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, input.diagnostics);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, input.diagnostics);
  MemoryFile file{input.data, input.size, 0, input.pages};
  // "m": no memory mapping, so libtiff copies what it reads and never holds
  // a pointer into the caller's bytes.
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt(kFileName, "rm", &file, ReadMemory,
                                                          RefuseWrite, SeekMemory, CloseMemory,
                                                          SizeOfMemory, NoMap, NoUnmap, options));
  TIFFOpenOptionsFree(options);
  if (!tif) {
    // libtiff has already told the diagnostics why.
    return HasTiffSignature(input)
               ? DecodeResult::Fail(DecodeStatus::kCorrupt, "libtiff could not open the file")
               : DecodeResult::Fail(DecodeStatus::kNotThisFormat, "not a TIFF file");
  }

  Layout l;
  TIFF* t = tif.get();
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.width) ||
      !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.height) || l.width == 0 || l.height == 0) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "TIFF without a size");
  }
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &l.compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &l.orientation);
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric)) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "TIFF without a colour model");
  }
  if (l.samples == 0 || l.bits == 0) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "TIFF without samples");
  }
  if (DecodeResult r = CheckDecodedSize(l, input.size); !r.ok()) return r;
  return UsesRgbaReader(l) ? ReadThroughRgba(t, l, input.pixel_limit, out)
                           : ReadSamples(t, l, input.size, input.pixel_limit, out);
}

}  // namespace varnoka
