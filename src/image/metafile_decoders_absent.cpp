// SPDX-License-Identifier: Apache-2.0
// A build without libwmf (which is not multi-arch on Debian, so a cross build
// leaves it out, as does the web page): WMF files fail to load as an unknown
// format does.
#include "image/optional_decoders.h"

namespace varnoka {

std::span<const Decoder> MetafileDecoders() {
  return {};
}

}  // namespace varnoka
