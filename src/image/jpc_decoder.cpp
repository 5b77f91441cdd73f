// SPDX-License-Identifier: Apache-2.0
// JPC: a bare JPEG 2000 codestream, decoded by OpenJPEG.
#include "image/decoders.h"
#include "image/openjpeg_decoding.h"

namespace varnoka {

DecodeResult DecodeJpc(const DecodeInput& input, Picture& out) {
  // A codestream opens with SOC, and SIZ must follow it at once.
  static constexpr uint8_t kStart[] = {0xFF, 0x4F, 0xFF, 0x51};
  if (input.size < sizeof kStart || std::memcmp(input.data, kStart, sizeof kStart) != 0) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "not a JPEG 2000 codestream");
  }
  return DecodeWithOpenJpeg(input, Jpeg2000Wrapping::kBareCodestream, input.data, input.size, 0,
                            out);
}

}  // namespace varnoka
