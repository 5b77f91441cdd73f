// SPDX-License-Identifier: Apache-2.0
// JPEG over libjpeg, decoded from memory with the library's default
// decompression settings, so that a picture gives the same samples everywhere.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <utility>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "image/decoders.h"

namespace varnoka {
namespace {

// Coded data can describe far more pixels than it holds: a Huffman-coded
// block costs at least one bit in its first scan, which with unusual sampling
// factors still gives at most 1024 pixels a byte, and a file that simply ends
// is filled in by libjpeg. Twice that bound leaves every real file alone; the
// floor keeps small, highly compressed (arithmetic-coded) pictures loading.
constexpr uint64_t kMaxPixelsPerByte = 2048;
constexpr uint64_t kPixelFloor = uint64_t{4} << 20;
// Each progressive scan walks the whole coefficient buffer; a real file has a
// dozen, a hostile one can have thousands.
constexpr int kMaxScans = 500;

struct ErrorManager {
  jpeg_error_mgr pub;
  jpeg_progress_mgr progress;
  jmp_buf jump;
  DecodeStatus status;
  bool incomplete;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ExitOnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// libjpeg's defaults print to stderr; the engine never writes to a terminal.
void SilentOutput(j_common_ptr) {}

// The coded data ran out before the last block, either at the end of the
// file or at a marker in the middle of a scan. libjpeg fills in the blocks
// that are missing and reads on, as libjpeg 6b did, so the picture loads and
// the caller is told.
void NoteWarnings(j_common_ptr cinfo, int msg_level) {
  if (msg_level >= 0) return;
  cinfo->err->num_warnings++;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
    reinterpret_cast<ErrorManager*>(cinfo->err)->incomplete = true;
  }
}

void LimitScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > kMaxScans) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
    err->status = DecodeStatus::kUnsupported;
    std::longjmp(err->jump, 1);
  }
}

void StoreCmykRow(const JSAMPLE* cmyk, uint32_t width, uint8_t* bgr) {
  for (uint32_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const unsigned k = cmyk[3];
    bgr[0] = static_cast<uint8_t>(k * cmyk[2] / 255);
    bgr[1] = static_cast<uint8_t>(k * cmyk[1] / 255);
    bgr[2] = static_cast<uint8_t>(k * cmyk[0] / 255);
  }
}

// libjpeg 6b smooths only horizontal (2h1v) and both-way (2h2v) chroma
// upsampling and replicates every other ratio; libjpeg-turbo also smooths
// vertical-only (1h2v, "4:4:0") chroma. When that is the only upsampling the
// picture needs, turning the smoothing off gives 6b's replication, and no
// other component is affected.
bool OnlyVerticalUpsampling(j_decompress_ptr cinfo) {
  int max_h = 1, max_v = 1;
  for (int i = 0; i < cinfo->num_components; ++i) {
    max_h = std::max(max_h, cinfo->comp_info[i].h_samp_factor);
    max_v = std::max(max_v, cinfo->comp_info[i].v_samp_factor);
  }
  bool vertical = false;
  for (int i = 0; i < cinfo->num_components; ++i) {
    const int h = cinfo->comp_info[i].h_samp_factor;
    const int v = cinfo->comp_info[i].v_samp_factor;
    if (h * 2 == max_h && (v == max_v || v * 2 == max_v)) return false;
    vertical = vertical || (h == max_h && v * 2 == max_v);
  }
  return vertical;
}

// Everything between setjmp and the last libjpeg call is plain data: a
// longjmp out of libjpeg skips no destructor. `out` belongs to the caller, as
// does `refused`, which takes the picture's own refusal of its size or memory.
bool RunDecompress(j_decompress_ptr cinfo, ErrorManager& err, const DecodeInput& input,
                   Picture& out, DecodeResult& refused) {
  if (setjmp(err.jump)) return false;

  jpeg_create_decompress(cinfo);
  cinfo->progress = &err.progress;
  jpeg_mem_src(cinfo, input.data, static_cast<unsigned long>(input.size));
  jpeg_read_header(cinfo, TRUE);

  cinfo->dct_method = JDCT_ISLOW;
  cinfo->do_fancy_upsampling = OnlyVerticalUpsampling(cinfo) ? FALSE : TRUE;
  cinfo->do_block_smoothing = TRUE;
  cinfo->quantize_colors = FALSE;
  cinfo->scale_num = 1;
  cinfo->scale_denom = 1;
  cinfo->buffered_image = FALSE;
  uint32_t bpp = 24;
  switch (cinfo->num_components) {
    case 1:
      cinfo->out_color_space = JCS_GRAYSCALE;
      bpp = 8;
      break;
    case 3:
      // The same samples as JCS_RGB, laid out as the picture stores them.
      cinfo->out_color_space = JCS_EXT_BGR;
      break;
    case 4:
      cinfo->out_color_space = JCS_CMYK;
      break;
    default:
      std::snprintf(err.message, sizeof err.message, "%d colour components", cinfo->num_components);
      err.status = DecodeStatus::kUnsupported;
      return false;
  }

  uint64_t pixels = 0;
  if (!CheckedImageBytes(cinfo->image_width, cinfo->image_height, 1, &pixels) ||
      pixels > std::max(kPixelFloor, uint64_t{input.size} * kMaxPixelsPerByte)) {
    std::snprintf(err.message, sizeof err.message, "%ux%u is more than the data can hold",
                  cinfo->image_width, cinfo->image_height);
    err.status = DecodeStatus::kBadSize;
    return false;
  }
  if (DecodeResult r = out.Create(cinfo->image_width, cinfo->image_height, bpp, input.pixel_limit);
      !r.ok()) {
    refused = std::move(r);
    return false;
  }
  if (bpp == 8) out.SetGreyRamp();

  jpeg_start_decompress(cinfo);
  const uint32_t height = cinfo->output_height;
  JSAMPARRAY cmyk_row = nullptr;
  if (cinfo->out_color_space == JCS_CMYK) {
    cmyk_row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                           cinfo->output_width * 4, 1);
  }
  while (cinfo->output_scanline < height) {
    uint8_t* row = out.Row(height - 1 - cinfo->output_scanline);
    if (cmyk_row) {
      jpeg_read_scanlines(cinfo, cmyk_row, 1);
      StoreCmykRow(cmyk_row[0], cinfo->output_width, row);
    } else {
      JSAMPROW target = row;
      jpeg_read_scanlines(cinfo, &target, 1);
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

DecodeResult DecodeJpeg(const DecodeInput& input, Picture& out) {
  if (input.size < 2 || input.data[0] != 0xFF || input.data[1] != 0xD8) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "not a JPEG file");
  }
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ExitOnError;
  err.pub.output_message = SilentOutput;
  err.pub.emit_message = NoteWarnings;
  err.progress.progress_monitor = LimitScans;
  err.status = DecodeStatus::kCorrupt;

  DecodeResult refused;
  const bool ok = RunDecompress(&cinfo, err, input, out, refused);
  jpeg_destroy_decompress(&cinfo);
  if (!ok) {
    if (!refused.ok()) return refused;
    return DecodeResult::Fail(err.status, err.message);
  }
  return err.incomplete ? DecodeResult::Incomplete() : DecodeResult::Ok();
}

}  // namespace varnoka
