// SPDX-License-Identifier: Apache-2.0
#include "wmf_render/page_renderer.h"

#include <algorithm>
#include <new>

// Before libwmf's headers, which define U8 and U16 as macros.
#include "image/decoder.h"

#include <libwmf/api.h>
#include <libwmf/font.h>
#include <libwmf/gd.h>

namespace varnoka {
namespace {

constexpr double kDotsPerInch = 96.0;

int CollectPng(void* context, char* buffer, int length) {
  auto* png = static_cast<std::vector<uint8_t>*>(context);
  if (length <= 0) return 0;
  try {
    png->insert(png->end(), buffer, buffer + length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return length;
}

// libwmf opens a font's file the first time a record asks for it. Asking
// for every face of its font map, plain, bold, italic and both, before the
// metafile is read leaves every file it knows already open; a face it does
// not know falls back to one of these.
void LoadFonts(wmfAPI* api) {
  auto* fonts = static_cast<wmfFontData*>(api->font_data);
  if (fonts == nullptr || fonts->map == nullptr) return;
  const auto* map = static_cast<wmfFontmapData*>(fonts->user_data);
  if (map == nullptr || map->wmf == nullptr) return;
  for (const wmfFontMap* entry = map->wmf; entry->name != nullptr; ++entry) {
    for (const unsigned weight : {400u, 700u}) {
      for (const unsigned italic : {0u, 1u}) {
        wmfFont font{};
        font.lfFaceName = entry->name;
        font.lfWeight = static_cast<unsigned short>(weight);
        font.lfItalic = static_cast<unsigned char>(italic);
        fonts->map(api, &font);
      }
    }
  }
}

}  // namespace

PageRenderer::~PageRenderer() {
  if (api_ != nullptr) wmf_api_destroy(api_);
}

bool PageRenderer::Prepare() {
  wmfAPI_Options options{};
  options.function = wmf_gd_function;
  // No reports on stderr: errors come back as the API's state instead.
  const unsigned long flags =
      WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  if (wmf_api_create(&api_, flags, &options) != wmf_E_None) return false;
  LoadFonts(api_);
  return api_->err == wmf_E_None;
}

bool PageRenderer::Render(const uint8_t* data, size_t size, const WmfPage& page,
                          std::vector<uint8_t>& png) {
  // libwmf only reads the bytes, through its own read position.
  auto* bytes = const_cast<unsigned char*>(data);
  wmfD_Rect bbox{};
  unsigned width = 0, height = 0;
  bool ok = wmf_mem_open(api_, bytes, static_cast<long>(size)) == wmf_E_None &&
            wmf_scan(api_, 0, &bbox) == wmf_E_None &&
            wmf_display_size(api_, &width, &height, kDotsPerInch, kDotsPerInch) == wmf_E_None &&
            width != 0 && height != 0;
  if (ok) {
    const unsigned longer = std::max(width, height);
    if (longer > kWmfMaxSide) {
      width = std::max(1u, static_cast<unsigned>(uint64_t{width} * kWmfMaxSide / longer));
      height = std::max(1u, static_cast<unsigned>(uint64_t{height} * kWmfMaxSide / longer));
    }
    wmf_gd_t* device = WMF_GD_GetData(api_);
    device->type = wmf_gd_png;
    device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->sink.context = &png;
    device->sink.function = CollectPng;
    device->width = width;
    device->height = height;
    // The page of the placeable header, in libwmf's device units (points,
    // from the window origin), rather than the box round what is drawn:
    // a drawing that covers part of its page stays in that part.
    wmfD_Rect box{};
    box.BR.x = static_cast<float>(page.width * 72.0 / page.units_per_inch);
    box.BR.y = static_cast<float>(page.height * 72.0 / page.units_per_inch);
    device->bbox = box;
    ok = wmf_play(api_, 0, &box) == wmf_E_None;
  }
  wmf_mem_close(api_);
  return ok && !png.empty();
}

}  // namespace varnoka
