// SPDX-License-Identifier: Apache-2.0
#include "image/picture.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "image/memory_budget.h"
#include "image/pixel_requests.h"

namespace varnoka {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNOKA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VARNOKA_ASAN 1
#endif

// Under AddressSanitizer every picture comes from the heap, where a stray
// write past its end is caught.
#ifdef VARNOKA_ASAN
constexpr size_t kMappedFrom = SIZE_MAX;
#else
constexpr size_t kMappedFrom = 2 * kHugePage;
#endif

// Below this a picture is allocated without asking: the answer costs more
// than the allocation, which fails cleanly if it must.
constexpr uint64_t kWeighedFrom = uint64_t{16} << 20;

thread_local uint64_t pixel_bytes_requested = 0;

// --- One memory budget for every picture being decoded -----------------------
//
// Pixel memory is mapped lazily, so the system's free memory does not yet
// show what a picture being filled will take. Pictures decoded side by side
// (find-key's threads, the dialog's worker) would each see the whole of it
// and together take several times as much. So every large pixel block is
// counted while it lives, and a thread weighs what the others hold against
// the free memory too. The weighing and the counting of the block it allows
// happen under one lock, so two threads cannot both be allowed the same
// memory.
std::mutex budget_mutex;
uint64_t held_by_all = 0;  // guarded by budget_mutex
thread_local uint64_t held_by_this_thread = 0;
thread_local uint64_t allowed_not_allocated = 0;  // weighed, counted, allocation to come

void Count(uint64_t bytes) {
  std::lock_guard lock(budget_mutex);
  held_by_all += bytes;
  held_by_this_thread += bytes;
}

void Uncount(uint64_t bytes) {
  std::lock_guard lock(budget_mutex);
  held_by_all -= std::min(held_by_all, bytes);
  // A picture may be freed by another thread than the one that made it.
  held_by_this_thread -= std::min(held_by_this_thread, bytes);
}

bool PixelsFit(uint64_t bytes, MemoryShortfall* shortfall) {
  pixel_bytes_requested += bytes;
  if (bytes < kWeighedFrom) return true;
  MemoryFacts facts = ReadMemoryFacts();
  std::lock_guard lock(budget_mutex);
  // Only the free memory leaves out pages not yet touched; the address-space
  // and data limits count a mapping whole from the start.
  const uint64_t others = held_by_all - std::min(held_by_all, held_by_this_thread);
  if (facts.free) facts.free = *facts.free - std::min(*facts.free, others);
  const uint64_t available = MemoryAvailable(facts);
  if (bytes > available) {
    if (shortfall) *shortfall = MemoryShortfall{bytes, available};
    return false;
  }
  held_by_all += bytes;
  held_by_this_thread += bytes;
  allowed_not_allocated = bytes;
  return true;
}

// The allowance of a PixelsFit whose allocation then failed.
void ForgetAllowance() {
  if (allowed_not_allocated == 0) return;
  Uncount(allowed_not_allocated);
  allowed_not_allocated = 0;
}

}  // namespace

uint64_t PixelBytesRequested() {
  return pixel_bytes_requested;
}

uint64_t PixelBytesHeldByOtherThreads() {
  std::lock_guard lock(budget_mutex);
  return held_by_all - std::min(held_by_all, held_by_this_thread);
}

void* AllocateZeroedPixels(size_t bytes) {
  if (bytes >= kWeighedFrom) {
    // Counted already when PixelsFit allowed it; a copy of a picture is not.
    if (allowed_not_allocated == bytes) {
      allowed_not_allocated = 0;
    } else {
      Count(bytes);
    }
  }
  if (bytes >= kMappedFrom) {
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint; fine if refused
    return p;
  }
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void FreePixels(void* p, size_t bytes) {
  if (bytes >= kWeighedFrom) Uncount(bytes);
  if (bytes >= kMappedFrom) {
    munmap(p, (bytes + kHugePage - 1) / kHugePage * kHugePage);
  } else {
    std::free(p);
  }
}

DecodeResult Picture::Create(uint32_t width, uint32_t height, uint32_t bpp, uint64_t pixel_limit) {
  if (width == 0 || height == 0) {
    return DecodeResult::Fail(DecodeStatus::kBadSize,
                              "Picture::Create : width and height must be greater than zero");
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) {
    return DecodeResult::Fail(DecodeStatus::kUnsupported, "Picture::Create : bad bpp");
  }
  const uint64_t limit = std::min(pixel_limit, kMaxPixels);
  if (uint64_t{width} * height > limit) {
    return DecodeResult::TooLarge(uint64_t{width} * height, limit);
  }
  const size_t stride = bpp == 24 ? size_t{width} * 3 : size_t{width};
  MemoryShortfall shortfall;
  if (!PixelsFit(uint64_t{stride} * height, &shortfall)) {
    return DecodeResult::OutOfMemory(shortfall);
  }
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> pixels;
  try {
    pixels.resize(stride * height);
  } catch (const std::bad_alloc&) {
    ForgetAllowance();
    return DecodeResult::OutOfMemory({});
  }
  width_ = width;
  height_ = height;
  bpp_ = bpp;
  stride_ = stride;
  pixels_ = std::move(pixels);
  palette_.assign(bpp == 24 ? 0 : size_t{1} << bpp, RGBQUAD{});
  transparent_.reset();
  return DecodeResult::Ok();
}

void Picture::SetPaletteEntry(size_t index, RGBQUAD colour) {
  if (index < palette_.size()) palette_[index] = colour;
}

void Picture::SetGreyRamp() {
  const size_t n = palette_.size();
  for (size_t i = 0; i < n; ++i) {
    const auto level = static_cast<uint8_t>(n == 1 ? 0 : i * 255 / (n - 1));
    palette_[i] = RGBQUAD{level, level, level, 0};
  }
}

bool Picture::IsGrayScale() const {
  if (!IsValid() || palette_.empty()) return false;
  for (size_t i = 0; i < palette_.size(); ++i) {
    const RGBQUAD& c = palette_[i];
    if (c.rgbBlue != i || c.rgbGreen != i || c.rgbRed != i) return false;
  }
  return true;
}

bool Picture::IncreaseBpp(uint32_t bpp, MemoryShortfall* shortfall) {
  if (bpp != 24 || !IsValid()) return false;
  if (bpp_ == 24) return true;
  const size_t stride = size_t{width_} * 3;
  if (!PixelsFit(uint64_t{stride} * height_, shortfall)) return false;
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> wide;
  try {
    wide.resize(stride * height_);
  } catch (const std::bad_alloc&) {
    ForgetAllowance();
    return false;
  }
  for (uint32_t y = 0; y < height_; ++y) {
    const uint8_t* src = Row(y);
    uint8_t* dst = wide.data() + size_t{y} * stride;
    for (uint32_t x = 0; x < width_; ++x, dst += 3) {
      const RGBQUAD& c = palette_[src[x]];
      dst[0] = c.rgbBlue;
      dst[1] = c.rgbGreen;
      dst[2] = c.rgbRed;
    }
  }
  pixels_ = std::move(wide);
  stride_ = stride;
  bpp_ = 24;
  palette_.clear();
  return true;
}

RGBQUAD Picture::GetPixelColor(int64_t x, int64_t y) const {
  if (!IsValid()) return RGBQUAD{};
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    if (transparent_) return *transparent_;
    return PixelInside(0, 0);
  }
  return PixelInside(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

void Picture::Swap(Picture& other) noexcept {
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(bpp_, other.bpp_);
  std::swap(stride_, other.stride_);
  pixels_.swap(other.pixels_);
  palette_.swap(other.palette_);
  std::swap(transparent_, other.transparent_);
}

}  // namespace varnoka
