// SPDX-License-Identifier: Apache-2.0
#include "image/decoder_registry.h"

#include <array>

#include "image/decoders.h"

namespace varnoka {
namespace {

using enum ImageFormatCode;

#if !defined(VARNOKA_LIBRARY_DECODERS) || !defined(VARNOKA_WMF)
#error "the build must say which library-backed decoders it has"
#endif

constexpr Decoder BmpDecoder{kBmp, "BMP", &DecodeBmp};
constexpr Decoder IcoDecoder{kIco, "ICO", &DecodeIco};
constexpr Decoder GifDecoder{kGif, "GIF", &DecodeGif};
constexpr Decoder TgaDecoder{kTga, "TGA", &DecodeTga};
constexpr Decoder PcxDecoder{kPcx, "PCX", &DecodePcx};
constexpr Decoder WbmpDecoder{kWbmp, "WBMP", &DecodeWbmp};
constexpr Decoder PgxDecoder{kPgx, "PGX", &DecodePgx};
constexpr Decoder PnmDecoder{kPnm, "PNM", &DecodePnm};
constexpr Decoder RasDecoder{kRas, "Sun raster", &DecodeSunRaster};
#if VARNOKA_LIBRARY_DECODERS
constexpr Decoder JpegDecoder{kJpeg, "JPEG", &DecodeJpeg};
constexpr Decoder PngDecoder{kPng, "PNG", &DecodePng};
// libtiff reports every file it opens to the user, "not a TIFF" included.
constexpr Decoder TiffDecoder{kTiff, "TIFF", &DecodeTiff, &HasTiffSignature};
constexpr Decoder Jp2Decoder{kJp2, "JP2", &DecodeJp2};
constexpr Decoder JpcDecoder{kJpc, "JPC", &DecodeJpc};
#endif
#if VARNOKA_WMF
constexpr Decoder WmfDecoder{kWmf, "WMF", &DecodeWmf};
#endif

// Recognition by content tries them in this order, and the order decides which
// decoder wins a file that more than one would accept (TGA has no signature,
// so everything with one must come first). The last five are the
// component-image decoders, which tell their formats apart by their own
// signatures. A build
// without a decoder leaves it out, so its files go through recognition as
// any unknown file does.
// clang-format off
constexpr auto kRecognitionOrder = std::to_array<const Decoder*>({
    &BmpDecoder,
#if VARNOKA_LIBRARY_DECODERS
    &JpegDecoder,
#endif
    &IcoDecoder,
    &GifDecoder,
#if VARNOKA_LIBRARY_DECODERS
    &PngDecoder,
    &TiffDecoder,
#endif
    &TgaDecoder,
    &PcxDecoder,
    &WbmpDecoder,
#if VARNOKA_WMF
    &WmfDecoder,
#endif
#if VARNOKA_LIBRARY_DECODERS
    &Jp2Decoder,
    &JpcDecoder,
#endif
    &PgxDecoder,
    &PnmDecoder,
    &RasDecoder,
});
// clang-format on

}  // namespace

const Decoder* FindDecoder(ImageFormatCode code) {
  for (const Decoder* d : kRecognitionOrder) {
    if (d->code == code) return d;
  }
  return nullptr;
}

std::span<const Decoder* const> RecognitionOrder() {
  return kRecognitionOrder;
}

}  // namespace varnoka
