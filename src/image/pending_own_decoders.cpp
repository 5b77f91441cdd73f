// Placeholders until these decoders land; each refuses every file.
#include "image/decoders.h"

namespace varnoka {

DecodeResult DecodeTga(const DecodeInput&, Picture&) {
  return DecodeResult::Fail(DecodeStatus::kUnsupported, "Tga decoder not built yet");
}

DecodeResult DecodePcx(const DecodeInput&, Picture&) {
  return DecodeResult::Fail(DecodeStatus::kUnsupported, "Pcx decoder not built yet");
}

DecodeResult DecodeWbmp(const DecodeInput&, Picture&) {
  return DecodeResult::Fail(DecodeStatus::kUnsupported, "Wbmp decoder not built yet");
}

DecodeResult DecodeWmf(const DecodeInput&, Picture&) {
  return DecodeResult::Fail(DecodeStatus::kUnsupported, "Wmf decoder not built yet");
}

}  // namespace varnoka
