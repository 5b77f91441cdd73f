// SPDX-License-Identifier: Apache-2.0
#include "key/key_image.h"

#include "image/image_format_code.h"

namespace varnoka {

namespace {

// What both loads share once the decoder has run: the widening, which only
// a loaded picture takes.
DecodeResult Widen(Picture& picture, Picture& loaded, DecodeResult result) {
  if (!result.ok()) return result;
  MemoryShortfall shortfall;
  if (!loaded.IsGrayScale() && !loaded.IncreaseBpp(24, &shortfall)) {
    return DecodeResult::OutOfMemory(shortfall);
  }
  picture.Swap(loaded);
  return result;
}

}  // namespace

DecodeResult LoadKeyPicture(Picture& picture, const std::string& path,
                            LoadDiagnostics* diagnostics) {
  Picture loaded;
  return Widen(picture, loaded,
               loaded.Load(path, ImageFormatCodeForExtension(FileExtension(path)), diagnostics,
                           kKeyPixelLimit));
}

DecodeResult LoadKeyPicture(Picture& picture, const uint8_t* data, size_t size,
                            std::string_view name, LoadDiagnostics* diagnostics) {
  Picture loaded;
  return Widen(picture, loaded,
               loaded.Decode(data, size, ImageFormatCodeForExtension(FileExtension(name)),
                             diagnostics, kKeyPixelLimit));
}

}  // namespace varnoka
