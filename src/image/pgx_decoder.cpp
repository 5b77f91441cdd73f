// SPDX-License-Identifier: Apache-2.0
// PGX, the one-component format of the JPEG 2000 conformance tests: a text
// line "PG <order> <sign> <precision> <width> <height>" and then the samples,
// each in the fewest whole bytes that hold the precision.
#include <cstdint>

#include "image/component_image.h"
#include "image/decoders.h"

namespace varnoka {
namespace {

bool IsBlank(uint8_t c) {
  return c == ' ' || c == '\t';
}
bool IsPgxSpace(uint8_t c) {
  return IsBlank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

class PgxHeaderReader {
 public:
  PgxHeaderReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t position() const { return pos_; }
  bool AtEnd() const { return pos_ == size_; }
  uint8_t Peek() const { return data_[pos_]; }
  void Advance() { ++pos_; }

  void SkipBlanks() {
    while (pos_ < size_ && IsBlank(data_[pos_])) ++pos_;
  }
  bool Take(char a, char b) {
    if (size_ - pos_ < 2 || data_[pos_] != a || data_[pos_ + 1] != b) return false;
    pos_ += 2;
    return true;
  }
  // A decimal number after blanks, at most 32 bits.
  DecodeResult Number(uint32_t* value) {
    SkipBlanks();
    if (AtEnd()) return DecodeResult::Fail(DecodeStatus::kTruncated, "PGX header ends early");
    if (Peek() < '0' || Peek() > '9') {
      return DecodeResult::Fail(DecodeStatus::kCorrupt, "PGX number expected");
    }
    uint64_t v = 0;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
      v = v * 10 + static_cast<uint64_t>(Peek() - '0');
      if (v > UINT32_MAX) return DecodeResult::Fail(DecodeStatus::kCorrupt, "PGX number too big");
      Advance();
    }
    *value = static_cast<uint32_t>(v);
    return DecodeResult::Ok();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

DecodeResult DecodePgx(const DecodeInput& input, Picture& out) {
  PgxHeaderReader header(input.data, input.size);
  bool big_endian = false;
  if (!header.Take('P', 'G') || header.AtEnd() || !IsBlank(header.Peek())) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "not a PGX file");
  }
  header.SkipBlanks();
  if (header.Take('M', 'L')) {
    big_endian = true;
  } else if (!header.Take('L', 'M')) {
    return DecodeResult::Fail(DecodeStatus::kNotThisFormat, "not a PGX file");
  }

  // The sign stands alone or touches the precision; without one the samples
  // are unsigned.
  header.SkipBlanks();
  bool is_signed = false;
  if (!header.AtEnd() && (header.Peek() == '+' || header.Peek() == '-')) {
    is_signed = header.Peek() == '-';
    header.Advance();
  }
  uint32_t precision = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  if (DecodeResult r = header.Number(&precision); !r.ok()) return r;
  if (DecodeResult r = header.Number(&width); !r.ok()) return r;
  if (DecodeResult r = header.Number(&height); !r.ok()) return r;
  // One white-space character, the line end, separates the header from the
  // samples.
  if (header.AtEnd()) return DecodeResult::Fail(DecodeStatus::kTruncated, "PGX has no samples");
  if (!IsPgxSpace(header.Peek())) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "PGX header line runs into other text");
  }
  header.Advance();

  if (precision < 1 || precision > 31) {
    return DecodeResult::Fail(DecodeStatus::kUnsupported, "PGX precision outside 1 to 31 bits");
  }
  if (DecodeResult r = CheckPictureSize(width, height, input.pixel_limit); !r.ok()) return r;
  const uint32_t sample_bytes = (precision + 7) / 8;
  uint64_t needed = 0;
  CheckedImageBytes(width, height, sample_bytes, &needed);  // at most 2^30 * 4
  if (needed > input.size - header.position()) {
    return DecodeResult::Fail(DecodeStatus::kTruncated, "PGX data ends before the samples do");
  }

  ComponentImage image;
  if (DecodeResult r = image.AddComponent(width, height, precision, is_signed); !r.ok()) return r;
  // A sample is the low `precision` bits of its bytes, sign-extended when the
  // header says signed.
  const uint32_t mask = (uint32_t{1} << precision) - 1;
  const uint32_t sign_bit = uint32_t{1} << (precision - 1);
  const uint8_t* p = input.data + header.position();
  for (int32_t& sample : image.components[0].samples) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < sample_bytes; ++i) {
      const uint32_t byte = p[i];
      word |= big_endian ? byte << (8 * (sample_bytes - 1 - i)) : byte << (8 * i);
    }
    p += sample_bytes;
    word &= mask;
    int64_t v = word;
    if (is_signed && (word & sign_bit) != 0) v -= int64_t{1} << precision;
    sample = static_cast<int32_t>(v);
  }
  return PictureFromComponents(image, out);
}

}  // namespace varnoka
