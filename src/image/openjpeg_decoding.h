// SPDX-License-Identifier: Apache-2.0
// The part of the JP2 and JPC decoders that goes through OpenJPEG.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/decoder.h"

namespace varnoka {

enum class Jpeg2000Wrapping {
  kJp2File,        // boxes around the codestream
  kBareCodestream  // the codestream alone
};

// Decodes the whole input at full resolution. `codestream` is the codestream
// inside the input (from its SOC marker); its SIZ marker segment is checked
// here before OpenJPEG sees any byte, because OpenJPEG allocates by the
// declared sizes while it reads the headers. `palette_columns` counts the
// components a JP2 palette will add.
DecodeResult DecodeWithOpenJpeg(const DecodeInput& input, Jpeg2000Wrapping wrapping,
                                const uint8_t* codestream, size_t codestream_size,
                                uint32_t palette_columns, Picture& out);

}  // namespace varnoka
