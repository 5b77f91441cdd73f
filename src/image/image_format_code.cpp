#include "image/image_format_code.h"

#include <array>
#include <utility>

namespace varnoka {

ImageFormatCode ImageFormatCodeForExtension(std::string_view extension) {
  // The key-image dialog's order; the first equal text wins.
  static constexpr std::array<std::pair<std::string_view, ImageFormatCode>, 11> kTable{{
      {"jpg", ImageFormatCode::kJpeg},
      {"png", ImageFormatCode::kPng},
      {"bmp", ImageFormatCode::kBmp},
      {"tif", ImageFormatCode::kTiff},
      {"tga", ImageFormatCode::kTga},
      {"gif", ImageFormatCode::kGif},
      {"pcx", ImageFormatCode::kPcx},
      {"jp2", ImageFormatCode::kJp2},
      {"jpc", ImageFormatCode::kJpc},
      {"pnm", ImageFormatCode::kPnm},
      {"ras", ImageFormatCode::kRas},
  }};
  for (const auto& [text, code] : kTable) {
    if (extension == text) return code;
  }
  return ImageFormatCode::kByContent;
}

}  // namespace varnoka
