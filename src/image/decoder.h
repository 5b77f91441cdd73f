// SPDX-License-Identifier: Apache-2.0
// The one interface every picture decoder sits behind, and the checked reader
// they all read through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "image/image_format_code.h"
#include "image/load_report.h"
#include "image/picture.h"

namespace varnoka {

// Receives what a decoding library has to say while it runs (libtiff's
// warnings and errors). The front end decides how to show it; the engine never
// writes to a terminal itself.
class LoadDiagnostics {
 public:
  virtual ~LoadDiagnostics() = default;
  virtual void Warning(std::string_view module, std::string_view message) = 0;
  virtual void Error(std::string_view module, std::string_view message) = 0;
};

// Told by a decoder that reads its input front to back how far it has got,
// so that a mapped file can give back the pages behind it: a 3 GB BMP then
// needs the memory of its picture, not twice that.
class InputPages {
 public:
  virtual ~InputPages() = default;
  virtual void DoneBefore(const uint8_t* position) = 0;
};

struct DecodeInput {
  const uint8_t* data;
  size_t size;
  LoadDiagnostics* diagnostics;  // may be null
  InputPages* pages = nullptr;   // may be null
  // The most pixels the picture may have (never more than
  // Picture::kMaxPixels): a caller that knows what it needs (a key image)
  // has a larger declared size refused before any memory is asked for.
  uint64_t pixel_limit = Picture::kMaxPixels;

  // Every byte before `position` has been read for the last time.
  void DoneBefore(const uint8_t* position) const {
    if (pages != nullptr) pages->DoneBefore(position);
  }
};

// A decoder fills `out` (a fresh, empty picture) or fails. It must not read
// outside [data, data + size) and must refuse a declared size that the data
// cannot hold before it allocates the pixels.
using DecodeFunction = DecodeResult (*)(const DecodeInput& input, Picture& out);

// True when the bytes begin the way the format's files must.
using SignatureFunction = bool (*)(const DecodeInput& input);

struct Decoder {
  ImageFormatCode code;
  const char* name;
  DecodeFunction decode;
  // Consulted only in recognition by content, for decoders whose library
  // talks to the user about a file that is not theirs; null: always tried.
  SignatureFunction signature = nullptr;
};

// Reads little- or big-endian fields from a byte range with an explicit end.
// Every read checks the remaining length; after a failed read `ok()` is false
// and later reads return zeros, so a decoder can read a header and test once.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t position() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return size_ - pos_; }
  bool ok() const { return ok_; }
  const uint8_t* data() const { return data_; }
  const uint8_t* current() const { return data_ + pos_; }

  bool Seek(size_t position) {
    if (position > size_) return Fail();
    pos_ = position;
    return true;
  }
  bool Skip(size_t count) {
    if (count > remaining()) return Fail();
    pos_ += count;
    return true;
  }
  bool Read(void* out, size_t count) {
    if (count > remaining()) {
      std::memset(out, 0, count);
      return Fail();
    }
    std::memcpy(out, data_ + pos_, count);
    pos_ += count;
    return true;
  }
  uint8_t U8() {
    if (remaining() < 1) return Fail(), 0;
    return data_[pos_++];
  }
  uint16_t U16LE() { return static_cast<uint16_t>(Take(2, false)); }
  uint32_t U32LE() { return static_cast<uint32_t>(Take(4, false)); }
  uint16_t U16BE() { return static_cast<uint16_t>(Take(2, true)); }
  uint32_t U32BE() { return static_cast<uint32_t>(Take(4, true)); }

 private:
  bool Fail() {
    ok_ = false;
    return false;
  }
  uint64_t Take(size_t n, bool big_endian) {
    if (remaining() < n) return Fail(), 0;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
      uint64_t byte = data_[pos_ + i];
      v |= big_endian ? byte << (8 * (n - 1 - i)) : byte << (8 * i);
    }
    pos_ += n;
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// w * h * bytes_per_pixel without overflow; false when it overflows.
inline bool CheckedImageBytes(uint64_t width, uint64_t height, uint64_t bytes_per_pixel,
                              uint64_t* out) {
  if (width != 0 && height > UINT64_MAX / width) return false;
  uint64_t pixels = width * height;
  if (bytes_per_pixel != 0 && pixels > UINT64_MAX / bytes_per_pixel) return false;
  *out = pixels * bytes_per_pixel;
  return true;
}

// Pixel x of a row of one-bit pixels, packed with the leftmost pixel in the
// high bit of each byte, as every one-bit format here packs them.
inline uint8_t PixelBit(const uint8_t* row, uint32_t x) {
  return static_cast<uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
}

}  // namespace varnoka
