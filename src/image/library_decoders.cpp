// SPDX-License-Identifier: Apache-2.0
// The decoders over the picture libraries, in a build that has them.
#include "image/decoders.h"
#include "image/optional_decoders.h"

namespace varnoka {
namespace {

using enum ImageFormatCode;

constexpr Decoder kLibraryDecoders[] = {
    {kJpeg, "JPEG", &DecodeJpeg},
    {kPng, "PNG", &DecodePng},
    // libtiff reports every file it opens to the user, "not a TIFF" included.
    {kTiff, "TIFF", &DecodeTiff, &HasTiffSignature},
    {kJp2, "JP2", &DecodeJp2},
    {kJpc, "JPC", &DecodeJpc},
};

}  // namespace

std::span<const Decoder> LibraryDecoders() {
  return kLibraryDecoders;
}

}  // namespace varnoka
