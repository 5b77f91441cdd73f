#include "image/decoder_registry.h"

#include <array>

#include "image/decoders.h"

namespace varnoka {
namespace {

using enum ImageFormatCode;

constexpr Decoder BmpDecoder{kBmp, "BMP", &DecodeBmp};
constexpr Decoder JpegDecoder{kJpeg, "JPEG", &DecodeJpeg};
constexpr Decoder IcoDecoder{kIco, "ICO", &DecodeIco};
constexpr Decoder GifDecoder{kGif, "GIF", &DecodeGif};
constexpr Decoder PngDecoder{kPng, "PNG", &DecodePng};
// libtiff reports every file it opens to the user, "not a TIFF" included.
constexpr Decoder TiffDecoder{kTiff, "TIFF", &DecodeTiff, &HasTiffSignature};
constexpr Decoder TgaDecoder{kTga, "TGA", &DecodeTga};
constexpr Decoder PcxDecoder{kPcx, "PCX", &DecodePcx};
constexpr Decoder WbmpDecoder{kWbmp, "WBMP", &DecodeWbmp};
constexpr Decoder WmfDecoder{kWmf, "WMF", &DecodeWmf};
constexpr Decoder Jp2Decoder{kJp2, "JP2", &DecodeJp2};
constexpr Decoder JpcDecoder{kJpc, "JPC", &DecodeJpc};
constexpr Decoder PgxDecoder{kPgx, "PGX", &DecodePgx};
constexpr Decoder PnmDecoder{kPnm, "PNM", &DecodePnm};
constexpr Decoder RasDecoder{kRas, "Sun raster", &DecodeSunRaster};

// Recognition by content tries them in this order, and the order decides which
// decoder wins a file that more than one would accept (TGA has no signature,
// so everything with one must come first). The last five are the JPEG 2000
// group, which tells its formats apart by their own signatures.
constexpr std::array<const Decoder*, 15> kRecognitionOrder{
    &BmpDecoder,  &JpegDecoder, &IcoDecoder, &GifDecoder,  &PngDecoder,
    &TiffDecoder, &TgaDecoder,  &PcxDecoder, &WbmpDecoder, &WmfDecoder,
    &Jp2Decoder,  &JpcDecoder,  &PgxDecoder, &PnmDecoder,  &RasDecoder,
};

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
