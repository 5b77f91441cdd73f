// SPDX-License-Identifier: Apache-2.0
#include "image/openjpeg_decoding.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "image/component_image.h"

namespace varnoka {
namespace {

// JPEG 2000 has no hard limit on compression: a packet with nothing in it
// costs one byte however large its precinct, so a few hundred bytes can
// validly declare a flat picture of gigapixels. A flat picture makes no key,
// and pictures with any detail stay far below 2^14 samples a byte (a
// 1000-to-1 lossy photo has 1000), so a declared size is believed up to that
// many samples a byte of codestream, and always up to the floor of 2^22
// samples, which keeps OpenJPEG's buffers for a tiny file to tens of
// megabytes.
constexpr uint64_t kPlausibleSamplesPerByte = uint64_t{1} << 14;
constexpr uint64_t kSampleFloor = uint64_t{1} << 22;
// Every tile has at least one tile-part (SOT and SOD markers, 14 bytes) and
// at least one packet a component, of one byte at least.
constexpr uint64_t kLeastTileBytes = 14;
constexpr uint32_t kMaxComponents = 16384;

constexpr uint16_t kSocMarker = 0xFF4F;
constexpr uint16_t kSizMarker = 0xFF51;

uint64_t CeilDiv(uint64_t a, uint64_t b) {
  return (a + b - 1) / b;
}

// Reads the SIZ marker segment and refuses what the codestream cannot
// plausibly hold, so that OpenJPEG never allocates for it. Each palette
// column becomes a component as large as the largest.
DecodeResult CheckDeclaredSize(const uint8_t* codestream, size_t size, uint32_t palette_columns,
                               uint64_t pixel_limit) {
  ByteReader r(codestream, size);
  if (r.U16BE() != kSocMarker || r.U16BE() != kSizMarker) {
    return r.ok() ? DecodeResult::Fail(DecodeStatus::kCorrupt, "codestream does not start SOC, SIZ")
                  : DecodeResult::Fail(DecodeStatus::kTruncated, "codestream cut before SIZ");
  }
  const uint16_t segment_length = r.U16BE();
  r.U16BE();  // capabilities
  const uint64_t x1 = r.U32BE(), y1 = r.U32BE(), x0 = r.U32BE(), y0 = r.U32BE();
  const uint64_t tile_w = r.U32BE(), tile_h = r.U32BE();
  const uint64_t tile_x0 = r.U32BE(), tile_y0 = r.U32BE();
  const uint32_t count = r.U16BE();
  if (!r.ok()) return DecodeResult::Fail(DecodeStatus::kTruncated, "codestream cut in SIZ");
  if (count == 0 || count > kMaxComponents || segment_length != 38 + 3 * count) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "SIZ component count is wrong");
  }
  if (x0 >= x1 || y0 >= y1 || tile_w == 0 || tile_h == 0 || tile_x0 > x0 || tile_y0 > y0 ||
      tile_x0 + tile_w <= x0 || tile_y0 + tile_h <= y0) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "SIZ image or tile area is wrong");
  }
  const uint64_t tiles = CeilDiv(x1 - tile_x0, tile_w) * CeilDiv(y1 - tile_y0, tile_h);
  if (tiles > size / (kLeastTileBytes + count)) {
    return DecodeResult::Fail(DecodeStatus::kBadSize, "more tiles than the codestream can hold");
  }
  uint64_t samples = 0;
  uint64_t largest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    r.U8();  // precision and sign, which OpenJPEG checks
    const uint64_t dx = r.U8(), dy = r.U8();
    if (!r.ok()) return DecodeResult::Fail(DecodeStatus::kTruncated, "codestream cut in SIZ");
    if (dx == 0 || dy == 0) return DecodeResult::Fail(DecodeStatus::kCorrupt, "SIZ sampling is 0");
    // Each side below 2^32, so each component below 2^64 samples; the sum
    // is checked as it grows.
    const uint64_t w = CeilDiv(x1, dx) - CeilDiv(x0, dx);
    const uint64_t h = CeilDiv(y1, dy) - CeilDiv(y0, dy);
    if (i == 0) {
      if (DecodeResult size_ok = CheckPictureSize(w, h, pixel_limit); !size_ok.ok()) return size_ok;
    }
    uint64_t component = 0;
    if (!CheckedImageBytes(w, h, 1, &component) || component > UINT64_MAX - samples) {
      return DecodeResult::Fail(DecodeStatus::kBadSize, "declared samples overflow");
    }
    samples += component;
    largest = std::max(largest, component);
  }
  uint64_t palette_samples = 0;
  if (!CheckedImageBytes(largest, palette_columns, 1, &palette_samples) ||
      palette_samples > UINT64_MAX - samples) {
    return DecodeResult::Fail(DecodeStatus::kBadSize, "declared samples overflow");
  }
  samples += palette_samples;
  const uint64_t plausible = std::max(kSampleFloor, uint64_t{size} * kPlausibleSamplesPerByte);
  if (samples > plausible) {
    return DecodeResult::Fail(DecodeStatus::kBadSize,
                              "declared size too large for the codestream's length");
  }
  return DecodeResult::Ok();
}

void Quiet(const char*, void*) {}

struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t position;
};

OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* s = static_cast<MemorySource*>(user);
  if (s->position >= s->size) return static_cast<OPJ_SIZE_T>(-1);
  const size_t n = std::min<size_t>(count, s->size - s->position);
  std::memcpy(buffer, s->data + s->position, n);
  s->position += n;
  return n;
}

OPJ_OFF_T SkipSource(OPJ_OFF_T count, void* user) {
  auto* s = static_cast<MemorySource*>(user);
  if (count < 0 || static_cast<uint64_t>(count) > s->size - s->position) {
    return static_cast<OPJ_OFF_T>(-1);
  }
  s->position += static_cast<size_t>(count);
  return count;
}

OPJ_BOOL SeekSource(OPJ_OFF_T position, void* user) {
  auto* s = static_cast<MemorySource*>(user);
  if (position < 0 || static_cast<uint64_t>(position) > s->size) return OPJ_FALSE;
  s->position = static_cast<size_t>(position);
  return OPJ_TRUE;
}

struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

constexpr OPJ_SIZE_T kStreamChunk = 64 * 1024;

}  // namespace

DecodeResult DecodeWithOpenJpeg(const DecodeInput& input, Jpeg2000Wrapping wrapping,
                                const uint8_t* codestream, size_t codestream_size,
                                uint32_t palette_columns, Picture& out) {
  if (DecodeResult r =
          CheckDeclaredSize(codestream, codestream_size, palette_columns, input.pixel_limit);
      !r.ok()) {
    return r;
  }

  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(
      wrapping == Jpeg2000Wrapping::kJp2File ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec) return DecodeResult::Fail(DecodeStatus::kOutOfMemory, "OpenJPEG has no memory");
  // OpenJPEG would otherwise write its messages to the terminal.
  opj_set_info_handler(codec.get(), Quiet, nullptr);
  opj_set_warning_handler(codec.get(), Quiet, nullptr);
  opj_set_error_handler(codec.get(), Quiet, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters)) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "OpenJPEG refused the decoder setup");
  }

  MemorySource source{input.data, input.size, 0};
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(kStreamChunk, OPJ_TRUE));
  if (!stream) return DecodeResult::Fail(DecodeStatus::kOutOfMemory, "OpenJPEG has no memory");
  opj_stream_set_user_data(stream.get(), &source, nullptr);
  opj_stream_set_user_data_length(stream.get(), input.size);
  opj_stream_set_read_function(stream.get(), ReadSource);
  opj_stream_set_skip_function(stream.get(), SkipSource);
  opj_stream_set_seek_function(stream.get(), SeekSource);

  opj_image_t* raw_image = nullptr;
  const bool header_read = opj_read_header(stream.get(), codec.get(), &raw_image);
  std::unique_ptr<opj_image_t, ImageDeleter> image(raw_image);
  if (!header_read || !image) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "JPEG 2000 headers are not valid");
  }
  if (image->numcomps == 0 || image->comps == nullptr) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "JPEG 2000 image has no components");
  }
  if (!opj_decode(codec.get(), stream.get(), image.get()) ||
      !opj_end_decompress(codec.get(), stream.get())) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "JPEG 2000 data does not decode");
  }

  ComponentImage components;
  for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) {
    const opj_image_comp_t& c = image->comps[i];
    if (c.data == nullptr) {
      return DecodeResult::Fail(DecodeStatus::kCorrupt, "JPEG 2000 component not decoded");
    }
    if (DecodeResult r = components.AddComponent(c.w, c.h, c.prec, c.sgnd != 0); !r.ok()) {
      return r;
    }
    std::copy_n(c.data, size_t{c.w} * c.h, components.components.back().samples.data());
  }
  image.reset();  // its samples are copied; free them before the picture is made
  return PictureFromComponents(components, out);
}

}  // namespace varnoka
