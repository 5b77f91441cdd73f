// Placeholders until these decoders land; each refuses every file.
#include "image/decoders.h"

namespace varnoka {

DecodeResult DecodeJp2(const DecodeInput&, Picture&) {
  return DecodeResult::Fail(DecodeStatus::kUnsupported, "Jp2 decoder not built yet");
}

DecodeResult DecodeJpc(const DecodeInput&, Picture&) {
  return DecodeResult::Fail(DecodeStatus::kUnsupported, "Jpc decoder not built yet");
}

}  // namespace varnoka
