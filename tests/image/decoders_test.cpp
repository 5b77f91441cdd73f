// SPDX-License-Identifier: Apache-2.0
// What every decoder owes the loader: a declared size that the data cannot
// fill is refused before a byte of pixels is asked for. Pixel memory is mapped
// lazily, so neither the clock nor the process's size would show the
// allocation; the count of pixel bytes asked for does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "decoder_fixture.h"
#include "image/decoders.h"
#include "image/pixel_requests.h"

namespace varnoka {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Patched(const char* file, const std::function<void(Bytes&)>& patch) {
  Bytes bytes = testing::FixtureBytes(file);
  patch(bytes);
  return bytes;
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Width and height as the BMP info header (32-bit) or core header (16-bit) has them.
Bytes BmpOf(const char* file, bool core) {
  return Patched(file, [core](Bytes& b) {
    if (core) {
      testing::PutU16(b, 18, 32768);
      testing::PutU16(b, 20, 32768);
    } else {
      testing::PutU32(b, 18, 32768);
      testing::PutU32(b, 22, 32768);
    }
  });
}

// A window of 32768 x 32768 with the given bytes a plane line.
Bytes PcxOf(const char* file, uint32_t bytes_per_line) {
  return Patched(file, [bytes_per_line](Bytes& b) {
    testing::PutU16(b, 4, 0);
    testing::PutU16(b, 6, 0);
    testing::PutU16(b, 8, 32767);
    testing::PutU16(b, 10, 32767);
    testing::PutU16(b, 66, bytes_per_line);
  });
}

// 32768 x 32767.
Bytes TgaOf(const char* file) {
  return Patched(file, [](Bytes& b) { b[12] = 0x00, b[13] = 0x80, b[14] = 0xFF, b[15] = 0x7F; });
}

// 65535 x 16384 at `at` (the logical screen at 6, the image at 38); the
// screen follows the image's size when it is 0 x 0.
Bytes GifOf(size_t at) {
  return Patched("gif/transparent.gif", [at](Bytes& b) {
    b[at] = 0xFF, b[at + 1] = 0xFF, b[at + 2] = 0x00, b[at + 3] = 0x40;
    if (at == 38) b[6] = b[7] = 0;
  });
}

#if VARNOKA_LIBRARY_DECODERS
// Offset of the first byte after `tag` in the file.
size_t After(const Bytes& bytes, const std::string& tag) {
  const std::string text(bytes.begin(), bytes.end());
  return text.find(tag) + tag.size();
}

// Image and tile size in the codestream's SIZ segment, which follows its
// two-byte SOC marker: Xsiz, Ysiz at 8 and 12, XTsiz, YTsiz at 24 and 28.
void PutSiz(Bytes& b, size_t codestream, uint32_t image, uint32_t tile) {
  for (size_t field : {8u, 12u}) testing::PutU32BE(b, codestream + field, image);
  for (size_t field : {24u, 28u}) testing::PutU32BE(b, codestream + field, tile);
}
#endif

TEST(DecodersTest, HugeDeclaredSizeIsRefusedBeforeThePixelsAreAskedFor) {
  struct Case {
    const char* name;
    DecodeFunction decode;
    Bytes bytes;
    DecodeStatus status;
  };
  constexpr uint32_t kSun = 0x59a66a95;
  // Every size below is within Picture::kMaxPixels: only the decoder's bound
  // on what its data can fill stands between these bytes and gigabytes.
  const Case cases[] = {
    {"BMP 24-bit", &DecodeBmp, BmpOf("bmp/rgb24.bmp", false), DecodeStatus::kTruncated},
    {"BMP 1-bit", &DecodeBmp, BmpOf("bmp/pal1.bmp", false), DecodeStatus::kTruncated},
    {"BMP RLE8", &DecodeBmp, BmpOf("bmp/pal8_rle.bmp", false), DecodeStatus::kTruncated},
    {"BMP RLE4", &DecodeBmp, BmpOf("bmp/rle4_escapes.bmp", false), DecodeStatus::kTruncated},
    {"BMP core header", &DecodeBmp, BmpOf("bmp/core_rgb24.bmp", true), DecodeStatus::kTruncated},
    {"GIF screen", &DecodeGif, GifOf(6), DecodeStatus::kTruncated},
    {"GIF image", &DecodeGif, GifOf(38), DecodeStatus::kTruncated},
    {"ICO entry of 32768 x 32768", &DecodeIco,
     Patched("ico/pal8.ico",
             [](Bytes& b) {
               testing::PutU32(b, 42, 32768);
               testing::PutU32(b, 46, 2 * 32768);  // the mask's rows count too
             }),
     DecodeStatus::kTruncated},
    {"PCX 8-bit", &DecodePcx, PcxOf("pcx/pal256.pcx", 32768), DecodeStatus::kTruncated},
    {"PCX 1-bit", &DecodePcx, PcxOf("pcx/mono.pcx", 4096), DecodeStatus::kTruncated},
    {"PCX 24-bit", &DecodePcx, PcxOf("pcx/rgb24.pcx", 32768), DecodeStatus::kTruncated},
    {"TGA", &DecodeTga, TgaOf("tga/rgb24.tga"), DecodeStatus::kTruncated},
    {"TGA RLE", &DecodeTga, TgaOf("tga/rgb24_rle.tga"), DecodeStatus::kTruncated},
    {"TGA grey RLE", &DecodeTga, TgaOf("tga/grey8_rle_top_left.tga"), DecodeStatus::kTruncated},
    // 65535 x 16384 over two bytes of pixels. WBMP has no signature: data of
    // another length than its header gives is not a WBMP at all.
    {"WBMP", &DecodeWbmp, Bytes{0, 0, 0x83, 0xFF, 0x7F, 0x81, 0x80, 0x00, 0xFF, 0xFF},
     DecodeStatus::kNotThisFormat},
    {"PGX", &DecodePgx, Text("PG ML + 16 30000 30000\n\x01\x02\x03\x04"), DecodeStatus::kTruncated},
    {"PGM", &DecodePnm, Text("P5 30000 30000 255\n0 1 0 1 0 1 0 1"), DecodeStatus::kTruncated},
    {"PBM plain", &DecodePnm, Text("P1 30000 30000\n0 1 0 1 0 1 0 1"), DecodeStatus::kTruncated},
    {"PGM plain", &DecodePnm, Text("P2 30000 30000 9\n0 1 0 1 0 1 0 1"), DecodeStatus::kTruncated},
    {"PBM", &DecodePnm, Text("P4 30000 30000\n0 1 0 1 0 1 0 1"), DecodeStatus::kTruncated},
    {"PPM 16-bit", &DecodePnm, Text("P6 30000 30000 65535\n0 1 0 1 0 1 0 1"),
     DecodeStatus::kTruncated},
    // Even runs of 256 bytes from every 3 bytes would not fill it.
    {"Sun raster RLE", &DecodeSunRaster,
     testing::BigEndianWords({kSun, 30000, 30000, 24, 12, 2, 0, 0}, {0x80, 255, 1, 0x80, 255, 2}),
     DecodeStatus::kTruncated},
    {"Sun raster plain", &DecodeSunRaster,
     testing::BigEndianWords({kSun, 30000, 30000, 24, 12, 1, 0, 0}, {0x80, 255, 1, 0x80, 255, 2}),
     DecodeStatus::kTruncated},
#if VARNOKA_LIBRARY_DECODERS
    // 3.6 gigapixels: beyond any picture's limit, refused before the
    // codestream's plausibility is weighed.
    {"JPC huge picture", &DecodeJpc,
     Patched("jpc/grey8.jpc", [](Bytes& b) { PutSiz(b, 0, 60000, 60000); }),
     DecodeStatus::kTooLarge},
    {"JPC tiles of one pixel, more than the codestream has bytes", &DecodeJpc,
     Patched("jpc/grey8.jpc",
             [](Bytes& b) {
               for (size_t field : {24u, 28u}) testing::PutU32BE(b, field, 1);
             }),
     DecodeStatus::kBadSize},
    {"JP2 huge picture", &DecodeJp2,
     Patched("jp2/rgb8.jp2", [](Bytes& b) { PutSiz(b, After(b, "jp2c"), 60000, 60000); }),
     DecodeStatus::kTooLarge},
    // 1000 x 1000 samples would pass alone; OpenJPEG would make 255 such
    // components out of a palette of 255 columns.
    {"JP2 palette of 255 columns", &DecodeJp2,
     Patched("jp2/palette.jp2",
             [](Bytes& b) {
               PutSiz(b, After(b, "jp2c"), 1000, 1000);
               b[After(b, "pclr") + 2] = 255;
             }),
     DecodeStatus::kBadSize},
#endif
  };
  for (const Case& c : cases) {
    Picture picture;
    const uint64_t before = PixelBytesRequested();
    const DecodeResult r = testing::DecodeBytes(c.decode, c.bytes, picture);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.detail;
    EXPECT_EQ(PixelBytesRequested() - before, 0u) << c.name << ": pixels were asked for";
    EXPECT_FALSE(picture.IsValid()) << c.name;
  }
}

// The count the refusals rely on sees a decoder's pixels.
TEST(DecodersTest, PixelBytesAskedForAreCounted) {
  Picture picture;
  const uint64_t before = PixelBytesRequested();
  ASSERT_TRUE(
      testing::DecodeBytes(&DecodeBmp, testing::FixtureBytes("bmp/rgb24.bmp"), picture).ok());
  EXPECT_EQ(PixelBytesRequested() - before, uint64_t{7} * 5 * 3);
}

}  // namespace
}  // namespace varnoka
