// SPDX-License-Identifier: Apache-2.0
// libwmf's gd device drawing a placeable metafile onto a white page at 96
// pixels an inch, handed back as PNG bytes (the gd image cannot be freed from
// outside the library, so it leaves through libwmf's PNG sink). Runs only in
// the renderer process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/wmf_records.h"

struct _wmfAPI;

namespace varnoka {

class PageRenderer {
 public:
  PageRenderer() = default;
  ~PageRenderer();
  PageRenderer(const PageRenderer&) = delete;
  PageRenderer& operator=(const PageRenderer&) = delete;

  // Starts libwmf and loads every font its font map names, so that playing
  // a metafile later opens no file. False when libwmf does not start.
  bool Prepare();

  // Plays the metafile onto its page; false when libwmf cannot.
  bool Render(const uint8_t* data, size_t size, const WmfPage& page, std::vector<uint8_t>& png);

 private:
  _wmfAPI* api_ = nullptr;
};

}  // namespace varnoka
