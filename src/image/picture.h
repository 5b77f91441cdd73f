// SPDX-License-Identifier: Apache-2.0
// The picture model every key is read from. Pixel (x, y) is column x from the
// left and row y from the bottom as displayed; rows are stored bottom-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/image_format_code.h"
#include "image/load_report.h"

namespace varnoka {

// Blue, green, red, reserved: the byte order of the colour entries.
struct RGBQUAD {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;

  friend bool operator==(const RGBQUAD&, const RGBQUAD&) = default;
};

class LoadDiagnostics;

// Pixel memory that arrives zeroed from the system, so making a 36 MB picture
// does not first write 36 MB of zeros; large pictures ask for huge pages, which
// saves thousands of page faults while a decoder fills them.
void* AllocateZeroedPixels(size_t bytes);
void FreePixels(void* p, size_t bytes);

template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(AllocateZeroedPixels(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { FreePixels(p, n * sizeof(T)); }
  // Leaves new elements as the allocator gave them: zero.
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

class Picture {
 public:
  // Largest number of pixels a picture may hold. Far above any camera, far
  // below what the 32-bit pixel counts of the key derivation can index.
  static constexpr uint64_t kMaxPixels = uint64_t{1} << 30;

  Picture() = default;

  bool IsValid() const { return width_ != 0; }
  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  uint32_t GetBpp() const { return bpp_; }

  // True only for a palette picture whose every entry i is the grey i.
  bool IsGrayScale() const;

  // Widens a palette picture to 24 bits per pixel; every colour read
  // afterwards stays the same. Only 24 is accepted. False, the picture as it
  // was, when the wider pixels would not fit in memory (`shortfall` then
  // says by how much).
  bool IncreaseBpp(uint32_t bpp, MemoryShortfall* shortfall = nullptr);

  // The colour at (x, y). Outside the picture: the transparent colour when the
  // picture has one, otherwise the colour of pixel (0, 0).
  RGBQUAD GetPixelColor(int64_t x, int64_t y) const;

  // Decodes a file into a fresh picture that replaces this one only on
  // success. `code` picks the decoder to try first; 0 means by content. A
  // picture of more than `pixel_limit` pixels is refused (kTooLarge) before
  // its pixels are asked for. After a failure the result holds the most
  // telling reason: that of the first decoder that took the file for its own,
  // or kNotThisFormat when none did.
  DecodeResult Load(const std::string& path, ImageFormatCode code,
                    LoadDiagnostics* diagnostics = nullptr, uint64_t pixel_limit = kMaxPixels);
  // The same over bytes already in memory.
  DecodeResult Decode(const uint8_t* data, size_t size, ImageFormatCode code,
                      LoadDiagnostics* diagnostics = nullptr, uint64_t pixel_limit = kMaxPixels);

  const std::optional<RGBQUAD>& GetTransparentColor() const { return transparent_; }

  // --- For decoders ---------------------------------------------------------

  // Makes an empty picture of the given size. bpp is 1, 4, 8 (one palette
  // index a byte, palette of 2^bpp entries, all black) or 24 (B, G, R).
  // Fails without changing anything: kBadSize for a zero side, kUnsupported
  // for another bpp, kTooLarge beyond `pixel_limit` (or kMaxPixels),
  // kOutOfMemory (with the figures when it was weighed) for pixels that do
  // not fit in the memory the process can have, which is asked before they
  // are allocated.
  DecodeResult Create(uint32_t width, uint32_t height, uint32_t bpp,
                      uint64_t pixel_limit = kMaxPixels);
  void SetTransparentColor(std::optional<RGBQUAD> colour) { transparent_ = colour; }
  void SetPaletteEntry(size_t index, RGBQUAD colour);
  void SetGreyRamp();  // entry i := grey level i * 255 / (entries - 1)
  const std::vector<RGBQUAD>& Palette() const { return palette_; }

  // Row y counted from the bottom: width bytes of palette indices, or
  // 3 * width bytes of B, G, R. Rows lie one after the other, unpadded.
  uint8_t* Row(uint32_t y) { return pixels_.data() + static_cast<size_t>(y) * stride_; }
  const uint8_t* Row(uint32_t y) const { return pixels_.data() + static_cast<size_t>(y) * stride_; }

  // Fast access for the key scans: the caller guarantees 0 <= x < width and
  // 0 <= y < height.
  RGBQUAD PixelInside(uint32_t x, uint32_t y) const {
    const uint8_t* row = Row(y);
    if (bpp_ == 24) {
      const uint8_t* p = row + static_cast<size_t>(x) * 3;
      return RGBQUAD{p[0], p[1], p[2], 0};
    }
    return palette_[row[x]];
  }

  void Swap(Picture& other) noexcept;

 private:
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t bpp_ = 0;
  size_t stride_ = 0;
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> pixels_;
  std::vector<RGBQUAD> palette_;
  std::optional<RGBQUAD> transparent_;
};

}  // namespace varnoka
