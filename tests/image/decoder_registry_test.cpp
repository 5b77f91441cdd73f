#include "image/decoder_registry.h"

#include <gtest/gtest.h>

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
      const bool loaded = p.Load(testing::TestDataPath(c.file), code);
      EXPECT_EQ(loaded, c.built) << c.file << " with code " << static_cast<int>(code) << ": "
                                 << p.GetLastError();
      if (c.built) continue;
      Picture unknown;
      ASSERT_FALSE(unknown.Load(dir.File("unknown"), code));
      EXPECT_EQ(p.GetLastError(), unknown.GetLastError()) << c.file;
    }
  }
}

}  // namespace
}  // namespace varnoka
