// SPDX-License-Identifier: Apache-2.0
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

std::string FileExtension(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

}  // namespace varnoka
