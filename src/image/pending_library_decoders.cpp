// Placeholders until these decoders land; each refuses every file.
#include "image/decoders.h"

namespace varnoka {

DecodeResult DecodeJpeg(const DecodeInput&, Picture&) {
  return DecodeResult::Fail(DecodeStatus::kUnsupported, "Jpeg decoder not built yet");
}

DecodeResult DecodePng(const DecodeInput&, Picture&) {
  return DecodeResult::Fail(DecodeStatus::kUnsupported, "Png decoder not built yet");
}

DecodeResult DecodeTiff(const DecodeInput&, Picture&) {
  return DecodeResult::Fail(DecodeStatus::kUnsupported, "Tiff decoder not built yet");
}

}  // namespace varnoka
