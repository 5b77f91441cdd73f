// SPDX-License-Identifier: Apache-2.0
// ICO files: a directory of images, of which the first is the picture. Each
// image is either a bitmap without its file header or a whole PNG file.
#include <cstring>

#include "image/bmp_decoder.h"
#include "image/decoder_registry.h"
#include "image/decoders.h"

namespace varnoka {
namespace {

constexpr uint16_t kIconType = 1;
constexpr uint16_t kCursorType = 2;
constexpr size_t kDirectoryHeaderSize = 6;
constexpr size_t kDirectoryEntrySize = 16;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

DecodeResult DecodeIco(const DecodeInput& input, Picture& out) {
  ByteReader r(input.data, input.size);
  const uint16_t reserved = r.U16LE();
  const uint16_t type = r.U16LE();
  const uint16_t count = r.U16LE();
  if (!r.ok() || reserved != 0 || (type != kIconType && type != kCursorType) || count == 0) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "ICO: no icon directory");
  }
  const size_t directory_end = kDirectoryHeaderSize + size_t{count} * kDirectoryEntrySize;
  if (directory_end > input.size) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "ICO: directory cut short");
  }
  r.Skip(8);  // size, colour count, planes and depth: the image's own header rules
  const uint32_t image_size = r.U32LE();
  const uint32_t image_offset = r.U32LE();
  if (image_offset < directory_end || image_offset > input.size ||
      image_size > input.size - image_offset) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "ICO: image outside the file");
  }

  const uint8_t* image = input.data + image_offset;
  if (image_size >= sizeof kPngSignature &&
      std::memcmp(image, kPngSignature, sizeof kPngSignature) == 0) {
    const Decoder* png = FindDecoder(ImageFormatCode::kPng);
    if (png == nullptr) {
      return DecodeResult::Fail(DecodeStatus::kUnsupported, "ICO: PNG image, and no PNG decoder");
    }
    return png->decode(
        DecodeInput{image, image_size, input.diagnostics, nullptr, input.pixel_limit}, out);
  }
  // The AND mask after the colour image only says which pixels are see-through;
  // the colours come from the colour image alone.
  return DecodeDib(DibSource{image, image_size, 0, std::nullopt, true, nullptr, input.pixel_limit},
                   out);
}

}  // namespace varnoka
