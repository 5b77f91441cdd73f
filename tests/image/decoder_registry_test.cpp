// SPDX-License-Identifier: Apache-2.0
#include "image/decoder_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

// A build may leave the library-backed decoders out. Their files must then
// fail to load exactly as a file of no known format does, whether the code
// names their format or the content has to tell; where the decoder is built,
// the same files load. Own decoders are always there.
TEST(DecoderRegistryTest, FormatsLoadOnlyWhereTheirDecoderIsBuilt) {
  struct Case {
    const char* file;
    ImageFormatCode code;
    bool built;
  };
  const Case cases[] = {
      {"jpeg/rgb_420.jpg", ImageFormatCode::kJpeg, VARNOKA_LIBRARY_DECODERS},
      {"png/rgb_8bit.png", ImageFormatCode::kPng, VARNOKA_LIBRARY_DECODERS},
      {"tiff/rgb_8bit_lzw.tif", ImageFormatCode::kTiff, VARNOKA_LIBRARY_DECODERS},
      {"jp2/rgb8.jp2", ImageFormatCode::kJp2, VARNOKA_LIBRARY_DECODERS},
      {"jpc/grey8.jpc", ImageFormatCode::kJpc, VARNOKA_LIBRARY_DECODERS},
      {"wmf/two_rectangles.wmf", ImageFormatCode::kWmf, VARNOKA_WMF},
      {"bmp/rgb24.bmp", ImageFormatCode::kBmp, true},
      {"pnm/p6_raw.ppm", ImageFormatCode::kPnm, true},
  };
  testing::TempDir dir;
  testing::WriteFileBytes(dir.File("unknown"), {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
  for (const Case& c : cases) {
    EXPECT_EQ(FindDecoder(c.code) != nullptr, c.built) << c.file;
    for (const ImageFormatCode code : {c.code, ImageFormatCode::kByContent}) {
      Picture p;
      const DecodeResult loaded = p.Load(testing::TestDataPath(c.file), code);
      EXPECT_EQ(loaded.ok(), c.built)
          << c.file << " with code " << static_cast<int>(code) << ": " << loaded.detail;
      if (c.built) continue;
      Picture unknown;
      const DecodeResult not_known = unknown.Load(dir.File("unknown"), code);
      EXPECT_EQ(loaded.status, not_known.status) << c.file;
      EXPECT_EQ(loaded.detail, not_known.detail) << c.file;
    }
  }
}

// Recognition by content takes the first decoder that accepts a file, so the
// order decides the format of a file more than one would take: every format
// with a signature before TGA, which has none, and WBMP, which has only a
// length check; the component-image decoders last. A decoder this build
// leaves out leaves its place empty.
TEST(DecoderRegistryTest, RecognitionByContentTriesTheDecodersInOrder) {
  std::vector<std::string> expected = {"BMP"};
  if (VARNOKA_LIBRARY_DECODERS) expected.push_back("JPEG");
  expected.insert(expected.end(), {"ICO", "GIF"});
  if (VARNOKA_LIBRARY_DECODERS) expected.insert(expected.end(), {"PNG", "TIFF"});
  expected.insert(expected.end(), {"TGA", "PCX", "WBMP"});
  if (VARNOKA_WMF) expected.push_back("WMF");
  if (VARNOKA_LIBRARY_DECODERS) expected.insert(expected.end(), {"JP2", "JPC"});
  expected.insert(expected.end(), {"PGX", "PNM", "Sun raster"});

  std::vector<std::string> order;
  for (const Decoder* d : RecognitionOrder()) order.push_back(d->name);
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace varnoka
