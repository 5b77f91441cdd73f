// SPDX-License-Identifier: Apache-2.0
// JP2: the JPEG 2000 file format, boxes around one codestream, decoded by
// OpenJPEG.
#include "image/decoders.h"
#include "image/openjpeg_decoding.h"

namespace varnoka {
namespace {

constexpr uint8_t kSignatureBox[] = {0x00, 0x00, 0x00, 0x0C, 'j',  'P',
                                     ' ',  ' ',  0x0D, 0x0A, 0x87, 0x0A};
constexpr uint32_t kCodestreamBox = 0x6A703263;  // "jp2c"
constexpr uint32_t kHeaderBox = 0x6A703268;      // "jp2h"
constexpr uint32_t kPaletteBox = 0x70636C72;     // "pclr"

struct Box {
  uint32_t type = 0;
  const uint8_t* content = nullptr;
  size_t size = 0;
};

// Reads the box at the reader's position and moves past it. A length of 0
// means the box runs to the end; 1 means a 64-bit length follows the type.
DecodeResult NextBox(ByteReader& boxes, Box* box) {
  const size_t start = boxes.position();
  const size_t available = boxes.remaining();
  uint64_t length = boxes.U32BE();
  box->type = boxes.U32BE();
  if (length == 1) {
    length = uint64_t{boxes.U32BE()} << 32;
    length |= boxes.U32BE();
  } else if (length == 0) {
    length = available;
  }
  const size_t header = boxes.position() - start;
  if (!boxes.ok() || length < header || length > available) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "JP2 box runs past the end");
  }
  box->content = boxes.current();
  box->size = static_cast<size_t>(length) - header;
  boxes.Skip(box->size);
  return DecodeResult::Ok();
}

// OpenJPEG applies a palette box by making one full-size component for each
// of its columns, up to 255, so they count towards the size check.
uint32_t PaletteColumns(const Box& header) {
  ByteReader children(header.content, header.size);
  Box child;
  while (children.remaining() != 0 && NextBox(children, &child).ok()) {
    if (child.type == kPaletteBox && child.size >= 3) return child.content[2];
  }
  return 0;
}

}  // namespace

DecodeResult DecodeJp2(const DecodeInput& input, Picture& out) {
  if (input.size < sizeof kSignatureBox ||
      std::memcmp(input.data, kSignatureBox, sizeof kSignatureBox) != 0) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "not a JP2 file");
  }
  // Walk the top-level boxes to the codestream, whose size is checked before
  // OpenJPEG reads anything.
  ByteReader boxes(input.data, input.size);
  boxes.Skip(sizeof kSignatureBox);
  uint32_t palette_columns = 0;
  Box box;
  while (boxes.remaining() != 0) {
    if (DecodeResult r = NextBox(boxes, &box); !r.ok()) return r;
    if (box.type == kHeaderBox) palette_columns = PaletteColumns(box);
    if (box.type == kCodestreamBox) {
      return DecodeWithOpenJpeg(input, Jpeg2000Wrapping::kJp2File, box.content, box.size,
                                palette_columns, out);
    }
  }
  return DecodeResult::Fail(DecodeStatus::kCorrupt, "JP2 file has no codestream");
}

}  // namespace varnoka
