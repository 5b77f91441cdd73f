// SPDX-License-Identifier: Apache-2.0
#include "image/decoder_registry.h"

#include <algorithm>
#include <array>
#include <vector>

#include "image/decoders.h"
#include "image/optional_decoders.h"

namespace varnoka {
namespace {

using enum ImageFormatCode;

// The decoders every build has: the ones this project writes itself.
constexpr Decoder kOwnDecoders[] = {
    {kBmp, "BMP", &DecodeBmp}, {kIco, "ICO", &DecodeIco}, {kGif, "GIF", &DecodeGif},
    {kTga, "TGA", &DecodeTga}, {kPcx, "PCX", &DecodePcx}, {kWbmp, "WBMP", &DecodeWbmp},
    {kPgx, "PGX", &DecodePgx}, {kPnm, "PNM", &DecodePnm}, {kRas, "Sun raster", &DecodeSunRaster},
};

// Recognition by content tries them in this order, and the order decides which
// decoder wins a file that more than one would accept (TGA has no signature,
// so everything with one must come first). The last five are the
// component-image decoders, which tell their formats apart by their own
// signatures. A format whose decoder the build leaves out has no place, so
// its files go through recognition as any unknown file does.
constexpr std::array kRecognitionOrder = {kBmp,  kJpeg, kIco, kGif, kPng, kTiff, kTga, kPcx,
                                          kWbmp, kWmf,  kJp2, kJpc, kPgx, kPnm,  kRas};

std::vector<const Decoder*> BuildOrder() {
  std::vector<const Decoder*> built;
  for (const Decoder& d : kOwnDecoders) built.push_back(&d);
  for (const Decoder& d : LibraryDecoders()) built.push_back(&d);
  for (const Decoder& d : MetafileDecoders()) built.push_back(&d);
  std::vector<const Decoder*> order;
  for (const ImageFormatCode code : kRecognitionOrder) {
    const auto it =
        std::find_if(built.begin(), built.end(), [&](const Decoder* d) { return d->code == code; });
    if (it != built.end()) order.push_back(*it);
  }
  return order;
}

const std::vector<const Decoder*>& Order() {
  static const std::vector<const Decoder*> order = BuildOrder();
  return order;
}

}  // namespace

const Decoder* FindDecoder(ImageFormatCode code) {
  for (const Decoder* d : Order()) {
    if (d->code == code) return d;
  }
  return nullptr;
}

std::span<const Decoder* const> RecognitionOrder() {
  return Order();
}

}  // namespace varnoka
