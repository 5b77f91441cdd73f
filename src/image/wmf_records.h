// SPDX-License-Identifier: Apache-2.0
// Placeable Windows metafiles as far as they are read before libwmf plays
// them: the placeable header, which gives the page, and the framing of every
// record. libwmf trusts the records it plays, so the point counts of the
// shapes and the bitmaps embedded in records are checked here first; a
// metafile that fails these checks is declined. Both the loading process
// and the renderer process run them, each on its own copy of the bytes.
#pragma once

#include "image/decoder.h"

namespace varnoka {

// The longer side of a rendered page, in pixels; the other keeps the aspect
// ratio. libwmf draws bitmaps a pixel at a time, so the page bounds the work.
inline constexpr unsigned kWmfMaxSide = 2048;

struct WmfPage {
  int width = 0;  // in the header's units
  int height = 0;
  unsigned units_per_inch = 0;
};

// kNotThisFormat without the placeable key; otherwise the page, or why the
// metafile is not one to play.
DecodeResult CheckWmf(const DecodeInput& input, WmfPage& page);

}  // namespace varnoka
