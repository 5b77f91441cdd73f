// SPDX-License-Identifier: Apache-2.0
// The number that selects a decoder, and the key-image extensions that map to
// one.
#pragma once

#include <string>
#include <string_view>

namespace varnoka {

enum class ImageFormatCode : int {
  kByContent = 0,
  kBmp = 1,
  kGif = 2,
  kJpeg = 3,
  kPng = 4,
  kIco = 5,
  kTiff = 6,
  kTga = 7,
  kPcx = 8,
  kWbmp = 9,
  kWmf = 10,
  kJp2 = 11,
  kJpc = 12,
  kPgx = 13,
  kPnm = 14,
  kRas = 15,
};

// Compares the extension (the text after the last dot, without it) byte for
// byte, so "JPG" and "jpeg" give kByContent and the content decides.
ImageFormatCode ImageFormatCodeForExtension(std::string_view extension);

// The characters after the last "." of the path's file name, without the dot;
// empty when the name has none.
std::string FileExtension(std::string_view path);

}  // namespace varnoka
