// SPDX-License-Identifier: Apache-2.0
// Which decoder serves which format code, and the order in which recognition
// by content tries them.
#pragma once

#include <span>

#include "image/decoder.h"

namespace varnoka {

// The decoder for a code from 1 to 15, or null (also for a format whose
// decoder this build leaves out).
const Decoder* FindDecoder(ImageFormatCode code);

// BMP, JPEG, ICO, GIF, PNG, TIFF, TGA, PCX, WBMP, WMF, then the
// component-image decoders (JP2, JPC, PGX, PNM, Sun raster), less those this build leaves out; the
// first that succeeds wins.
std::span<const Decoder* const> RecognitionOrder();

}  // namespace varnoka
