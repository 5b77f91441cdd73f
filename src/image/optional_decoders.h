// SPDX-License-Identifier: Apache-2.0
// The decoders of the build's optional parts. The build chooses, per part,
// the file that defines its list: the part's own, or one that says the build
// has none of it (src/CMakeLists.txt). Nothing else asks which parts a build
// has; the registry only sees what the lists hold.
#pragma once

#include <span>

#include "image/decoder.h"

namespace varnoka {

// JPEG, PNG, TIFF, JP2 and JPC, through their libraries.
std::span<const Decoder> LibraryDecoders();

// WMF, through the renderer process.
std::span<const Decoder> MetafileDecoders();

}  // namespace varnoka
