// SPDX-License-Identifier: Apache-2.0
#include "key/key_image.h"

#include "image/image_format_code.h"

namespace varnoka {

namespace {

// What both loads share once the decoder has run: the widening, and the
// decoder's word on a file that ended early.
DecodeResult Widen(Picture& picture, Picture& loaded, bool ok) {
  const LoadReport& report = loaded.GetLastLoadReport();
  if (!ok) {
    DecodeResult failed = DecodeResult::Fail(report.status, loaded.GetLastError());
    failed.shortfall = report.shortfall;
    failed.open_failure = report.open_failure;
    failed.excess = report.excess;
    return failed;
  }
  MemoryShortfall shortfall;
  if (!loaded.IsGrayScale() && !loaded.IncreaseBpp(24, &shortfall)) {
    DecodeResult failed =
        DecodeResult::Fail(DecodeStatus::kOutOfMemory, "no memory to widen the picture to 24 bits");
    failed.shortfall = shortfall;
    return failed;
  }
  const DecodeResult loaded_result =
      report.incomplete ? DecodeResult::Incomplete() : DecodeResult::Ok();
  picture.Swap(loaded);
  return loaded_result;
}

}  // namespace

DecodeResult LoadKeyPicture(Picture& picture, const std::string& path,
                            LoadDiagnostics* diagnostics) {
  Picture loaded;
  const ScopedPixelLimit limit(kKeyPixelLimit);
  const bool ok = loaded.Load(path, ImageFormatCodeForExtension(FileExtension(path)), diagnostics);
  return Widen(picture, loaded, ok);
}

DecodeResult LoadKeyPicture(Picture& picture, const uint8_t* data, size_t size,
                            std::string_view name, LoadDiagnostics* diagnostics) {
  Picture loaded;
  const ScopedPixelLimit limit(kKeyPixelLimit);
  const bool ok =
      loaded.Decode(data, size, ImageFormatCodeForExtension(FileExtension(name)), diagnostics);
  return Widen(picture, loaded, ok);
}

}  // namespace varnoka
