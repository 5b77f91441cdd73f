// SPDX-License-Identifier: Apache-2.0
// A build without the picture libraries (a cross build for a machine whose
// libraries are not at hand): JPEG, PNG, TIFF and JPEG 2000 files fail to
// load as an unknown format does.
#include "image/optional_decoders.h"

namespace varnoka {

std::span<const Decoder> LibraryDecoders() {
  return {};
}

}  // namespace varnoka
