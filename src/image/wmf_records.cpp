// SPDX-License-Identifier: Apache-2.0
#include "image/wmf_records.h"

#include <cstdlib>

namespace varnoka {
namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableHeaderBytes = 22;
constexpr size_t kStandardHeaderBytes = 18;
// Bitmap and pattern operations a metafile may hold; each can cover the page.
constexpr int kMaxRasterRecords = 64;
// Bitmaps inside records: larger than this is no picture worth drawing.
constexpr uint64_t kMaxBitmapPixels = uint64_t{1} << 26;

// Record functions whose parameters are checked before libwmf sees them.
enum : uint16_t {
  kEof = 0x0000,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kPolyPolygon = 0x0538,
  kTextOut = 0x0521,
  kExtTextOut = 0x0a32,
  kDibBitBlt = 0x0940,
  kDibStretchBlt = 0x0b41,
  kStretchDib = 0x0f43,
  kSetDibToDev = 0x0d33,
  kDibCreatePatternBrush = 0x0142,
  kBitBlt = 0x0922,
  kStretchBlt = 0x0b23,
};

// A device-independent bitmap header followed by its colours and pixels must
// lie inside the bytes given.
bool BitmapFits(const uint8_t* data, size_t size) {
  ByteReader r(data, size);
  const uint32_t header = r.U32LE();
  uint64_t width = 0, height = 0;
  uint32_t bit_count = 0, compression = 0, colours_used = 0;
  if (header == 12) {
    width = r.U16LE();
    height = r.U16LE();
    r.U16LE();  // planes
    bit_count = r.U16LE();
  } else if (header >= 40) {
    const auto w = static_cast<int32_t>(r.U32LE());
    const auto h = static_cast<int32_t>(r.U32LE());
    width = w < 0 ? 0 : static_cast<uint64_t>(w);
    height = static_cast<uint64_t>(h < 0 ? -int64_t{h} : int64_t{h});
    r.U16LE();  // planes
    bit_count = r.U16LE();
    compression = r.U32LE();
    r.Skip(12);  // image size, resolution
    colours_used = r.U32LE();
  } else {
    return false;
  }
  if (!r.ok() || width == 0 || height == 0 || width * height > kMaxBitmapPixels) return false;
  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 &&
      bit_count != 32) {
    return false;
  }
  uint64_t colours = colours_used;
  if (colours == 0 && bit_count <= 8) colours = uint64_t{1} << bit_count;
  uint64_t colour_bytes = colours * (header == 12 ? 3 : 4);
  if (header == 40 && compression == 3) colour_bytes += 12;  // BI_BITFIELDS masks
  const uint64_t row_bytes = (width * bit_count + 31) / 32 * 4;
  // Run-length coded pixels (BI_RLE8, BI_RLE4) may be shorter than the
  // picture; everything else holds every row.
  const uint64_t pixel_bytes = compression == 1 || compression == 2 ? 0 : row_bytes * height;
  return uint64_t{header} + colour_bytes + pixel_bytes <= size;
}

// Parameter words that records of fixed layout cannot do without; libwmf
// reads them without looking at the record's length.
size_t FixedParameterWords(uint16_t function) {
  switch (function) {
    case 0x0201:  // SetBkColor
    case 0x0209:  // SetTextColor
    case 0x020B:  // SetWindowOrg
    case 0x020C:  // SetWindowExt
    case 0x020D:  // SetViewportOrg
    case 0x020E:  // SetViewportExt
    case 0x020F:  // OffsetWindowOrg
    case 0x0211:  // OffsetViewportOrg
    case 0x0213:  // LineTo
    case 0x0214:  // MoveTo
    case 0x0220:  // OffsetClipRgn
    case 0x0228:  // FillRegion
    case 0x0231:  // SetMapperFlags
    case 0x020A:  // SetTextJustification
      return 2;
    case 0x0400:  // ScaleWindowExt
    case 0x0412:  // ScaleViewportExt
    case 0x0415:  // ExcludeClipRect
    case 0x0416:  // IntersectClipRect
    case 0x0418:  // Ellipse
    case 0x0419:  // FloodFill
    case 0x041B:  // Rectangle
    case 0x041F:  // SetPixel
    case 0x02FC:  // CreateBrushIndirect
    case 0x0429:  // FrameRegion
      return 4;
    case 0x02FA:  // CreatePenIndirect
    case 0x0548:  // ExtFloodFill
      return 5;
    case 0x061C:  // RoundRect
    case 0x061D:  // PatBlt
      return 6;
    case 0x0817:  // Arc
    case 0x081A:  // Pie
    case 0x0830:  // Chord
      return 8;
    case 0x02FB:  // CreateFontIndirect
      return 9;
    default:
      return 0;
  }
}

// Checks the parameters of one record; `p` holds `n` bytes of parameters.
bool RecordFits(uint16_t function, const uint8_t* p, size_t n) {
  if (n < FixedParameterWords(function) * 2) return false;
  ByteReader r(p, n);
  switch (function) {
    case kPolygon:
    case kPolyline: {
      const uint16_t points = r.U16LE();
      return r.ok() && size_t{points} * 4 <= r.remaining();
    }
    case kPolyPolygon: {
      const uint16_t polygons = r.U16LE();
      uint64_t points = 0;
      for (uint16_t i = 0; i < polygons && r.ok(); ++i) points += r.U16LE();
      return r.ok() && points * 4 <= r.remaining();
    }
    case kTextOut: {
      const uint16_t length = r.U16LE();
      return r.ok() && (size_t{length} + 1) / 2 * 2 + 4 <= r.remaining();
    }
    case kExtTextOut: {
      r.Skip(4);  // y, x
      const uint16_t length = r.U16LE();
      const uint16_t options = r.U16LE();
      if (options & 0x0006) r.Skip(8);  // clipping or opaquing rectangle
      return r.ok() && length <= r.remaining();
    }
    case kDibBitBlt:
    case kDibStretchBlt: {
      // Without a bitmap the record is the raster operation, a reserved
      // word and the geometry; with one, the bitmap follows the geometry.
      const size_t geometry = function == kDibBitBlt ? 16 : 20;
      if (n == geometry + 2) return true;
      return n > geometry && BitmapFits(p + geometry, n - geometry);
    }
    case kStretchDib:
      return n > 22 && BitmapFits(p + 22, n - 22);
    case kSetDibToDev:
      return n > 18 && BitmapFits(p + 18, n - 18);
    case kDibCreatePatternBrush:
      return n > 4 && BitmapFits(p + 4, n - 4);
    case kBitBlt:
    case kStretchBlt:
      // Device-dependent bitmaps: libwmf does not draw them, and their
      // layout is not worth trusting.
      return false;
    default:
      return true;
  }
}

// Where a bitmap or pattern operation keeps its destination height and width
// (two signed words, height first) among its parameters; -1 for other records.
int RasterExtentOffset(uint16_t function) {
  switch (function) {
    case kStretchDib:
      return 14;
    case kDibStretchBlt:
      return 12;
    case kDibBitBlt:
      return 8;
    case kSetDibToDev:
      return 10;
    case 0x061D:  // PatBlt
      return 4;
    default:
      return -1;
  }
}

// `page_width` and `page_height` are the placeable header's extents, which
// stand for the window until the metafile sets its own.
DecodeResult CheckRecords(const DecodeInput& input, int64_t page_width, int64_t page_height) {
  ByteReader r(input.data, input.size);
  r.Seek(kPlaceableHeaderBytes);
  const uint16_t type = r.U16LE();
  const uint16_t header_words = r.U16LE();
  const uint16_t version = r.U16LE();
  r.U32LE();  // size
  r.U16LE();  // objects
  const uint32_t max_record = r.U32LE();
  if (!r.ok() || (type != 1 && type != 2) || header_words != 9 ||
      (version != 0x0100 && version != 0x0300)) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "bad metafile header");
  }
  // libwmf sizes its record buffer by this word: it must hold every record
  // and cannot exceed the file.
  if (max_record < 3 || uint64_t{max_record} * 2 > input.size) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "bad largest-record size");
  }
  int64_t window_width = page_width, window_height = page_height;
  int raster_records = 0;
  r.Seek(kPlaceableHeaderBytes + kStandardHeaderBytes);
  while (r.ok()) {
    const uint32_t words = r.U32LE();
    const uint16_t function = r.U16LE();
    if (!r.ok()) break;
    if (function == kEof) return DecodeResult::Ok();
    if (words < 3 || uint64_t{words} * 2 - 6 > r.remaining()) {
      return DecodeResult::Fail(DecodeStatus::kTruncated, "metafile record runs past the end");
    }
    if (words > max_record) {
      return DecodeResult::Fail(DecodeStatus::kCorrupt, "record larger than the header allows");
    }
    const size_t parameter_bytes = size_t{words} * 2 - 6;
    const uint8_t* p = r.current();
    if (!RecordFits(function, p, parameter_bytes)) {
      return DecodeResult::Fail(DecodeStatus::kUnsupported, "metafile record not drawable");
    }
    auto word = [&](size_t at) { return static_cast<int16_t>(p[at] | p[at + 1] << 8); };
    if (function == 0x020C) {  // SetWindowExt: height, width
      window_height = word(0);
      window_width = word(2);
    } else if (function == 0x0400 && parameter_bytes >= 8) {  // ScaleWindowExt
      const int64_t y_den = word(0), y_num = word(2), x_den = word(4), x_num = word(6);
      if (y_den == 0 || x_den == 0) {
        return DecodeResult::Fail(DecodeStatus::kCorrupt, "window scaled by a zero divisor");
      }
      window_height = window_height * y_num / y_den;
      window_width = window_width * x_num / x_den;
    }
    // A bitmap stretched far past the window is drawn pixel by pixel, page
    // or no page: a few hundred bytes could keep libwmf busy for minutes.
    if (const int at = RasterExtentOffset(function); at >= 0) {
      if (++raster_records > kMaxRasterRecords || parameter_bytes < size_t(at) + 4 ||
          std::abs(int64_t{word(at)}) > std::abs(window_height) ||
          std::abs(int64_t{word(at + 2)}) > std::abs(window_width)) {
        return DecodeResult::Fail(DecodeStatus::kUnsupported, "bitmap larger than the page");
      }
    }
    r.Skip(parameter_bytes);
  }
  return DecodeResult::Fail(DecodeStatus::kTruncated, "metafile ends without its last record");
}

}  // namespace

DecodeResult CheckWmf(const DecodeInput& input, WmfPage& page) {
  ByteReader header(input.data, input.size);
  if (header.U32LE() != kPlaceableKey ||
      input.size < kPlaceableHeaderBytes + kStandardHeaderBytes) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "not a placeable metafile");
  }
  header.Skip(2);  // handle
  const auto left = static_cast<int16_t>(header.U16LE());
  const auto top = static_cast<int16_t>(header.U16LE());
  const auto right = static_cast<int16_t>(header.U16LE());
  const auto bottom = static_cast<int16_t>(header.U16LE());
  const uint16_t units_per_inch = header.U16LE();
  if (!header.ok() || units_per_inch == 0 || left == right || top == bottom) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "placeable header without a page");
  }
  if (DecodeResult r = CheckRecords(input, right - left, bottom - top); !r.ok()) return r;
  page = WmfPage{std::abs(right - left), std::abs(bottom - top), units_per_inch};
  return DecodeResult::Ok();
}

}  // namespace varnoka
