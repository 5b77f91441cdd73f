// Placeholders until these decoders land; each refuses every file.
#include "image/decoders.h"

namespace varnoka {

DecodeResult DecodeTiff(const DecodeInput&, Picture&) {
  return DecodeResult::Fail(DecodeStatus::kUnsupported, "Tiff decoder not built yet");
}

}  // namespace varnoka
