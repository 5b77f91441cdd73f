// Placeholders until these decoders land; each refuses every file.
#include "image/decoders.h"

namespace varnoka {

DecodeResult DecodeWmf(const DecodeInput&, Picture&) {
  return DecodeResult::Fail(DecodeStatus::kUnsupported, "Wmf decoder not built yet");
}

}  // namespace varnoka
