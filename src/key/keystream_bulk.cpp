#include "key/keystream_bulk.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "key/keystream.h"

namespace varnoka {
namespace {

constexpr int kValuesPerFill = kIndexPoolSize / 8;  // 100
// Fills whose pixels are fetched ahead together: enough to hide the latency
// of a picture far larger than the caches.
constexpr int kFillBatch = 32;

// Each IndexPool entry as the BitPool byte it reads and the bit within it.
// Padded so vector kernels may read a whole vector past the last entry.
struct IndexLanes {
  alignas(32) std::array<uint8_t, kIndexPoolSize + 32> byte{};
  alignas(32) std::array<uint8_t, kIndexPoolSize + 32> mask{};
};

void ComputeLanes(const KeyState& key, IndexLanes& lanes) {
  for (int i = 0; i < kIndexPoolSize; ++i) {
    const int p = key.IndexPool[i];
    lanes.byte[i] = static_cast<uint8_t>(p >> 3);
    lanes.mask[i] = static_cast<uint8_t>(1u << (p & 7));
  }
}

// RefillIndexPool with eight interleaved run-time generator streams: entry
// i + 8 follows from entry i by the generator's eight-step jump.
void RefillIndexPoolFast(KeyState& key, IndexLanes& lanes) {
  constexpr uint32_t kA = RuntimeRandom::kMultiplier;
  constexpr uint32_t kC = RuntimeRandom::kIncrement;
  uint32_t a8 = 1, c8 = 0;
  for (int i = 0; i < 8; ++i) {
    c8 = c8 * kA + kC;
    a8 *= kA;
  }
  uint32_t state[8];
  uint32_t s = key.runtimeRandom.state();
  for (int j = 0; j < 8; ++j) state[j] = s = s * kA + kC;
  uint32_t last = 0;
  for (int i = 0; i < kIndexPoolSize; i += 8) {
    last = state[7];
    for (int j = 0; j < 8; ++j) {
      const uint32_t v = (state[j] >> 16) & 0xFF;  // rand() AND 0xFF
      key.IndexPool[i + j] = static_cast<int16_t>(v);
      lanes.byte[i + j] = static_cast<uint8_t>(v >> 3);
      lanes.mask[i + j] = static_cast<uint8_t>(1u << (v & 7));
      state[j] = state[j] * a8 + c8;
    }
  }
  // The generator stands after the 800th draw: the last stream's state before
  // its final jump.
  key.runtimeRandom.set_state(last);
  key.refillCount = 0;
}

using GatherFunction = void (*)(const uint8_t* bit_pool, const IndexLanes& lanes, int first_entry,
                                int values, uint8_t* out);

void GatherPortable(const uint8_t* bit_pool, const IndexLanes& lanes, int first_entry, int values,
                    uint8_t* out) {
  const uint8_t* byte = lanes.byte.data() + first_entry;
  const uint8_t* mask = lanes.mask.data() + first_entry;
  for (int v = 0; v < values; ++v, byte += 8, mask += 8) {
    unsigned value = 0;
    for (int i = 0; i < 8; ++i) value |= unsigned{(bit_pool[byte[i]] & mask[i]) != 0} << i;
    out[v] = static_cast<uint8_t>(value);
  }
}

// Sixteen entries at a time: a byte shuffle looks up the BitPool byte of each
// entry (the pool's 32 bytes as two halves), and a compare with the mask
// turns each into one bit of a movemask, entry order kept.
__attribute__((target("ssse3"))) void GatherSsse3(const uint8_t* bit_pool, const IndexLanes& lanes,
                                                  int first_entry, int values, uint8_t* out) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bit_pool));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bit_pool + 16));
  const __m128i fifteen = _mm_set1_epi8(15);
  int v = 0;
  for (; v < values; v += 2) {
    const int e = first_entry + 8 * v;
    const __m128i idx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes.byte.data() + e));
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes.mask.data() + e));
    const __m128i in_high = _mm_cmpgt_epi8(idx, fifteen);
    const __m128i lo_bytes = _mm_shuffle_epi8(low, _mm_and_si128(idx, fifteen));
    const __m128i hi_bytes = _mm_shuffle_epi8(high, _mm_and_si128(idx, fifteen));
    const __m128i bytes =
        _mm_or_si128(_mm_and_si128(in_high, hi_bytes), _mm_andnot_si128(in_high, lo_bytes));
    const __m128i set = _mm_cmpeq_epi8(_mm_and_si128(bytes, mask), mask);
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(set));
    out[v] = static_cast<uint8_t>(bits);
    if (v + 1 < values) out[v + 1] = static_cast<uint8_t>(bits >> 8);
  }
}

// As the SSSE3 kernel, 32 entries (four key bytes) at a time.
__attribute__((target("avx2"))) void GatherAvx2(const uint8_t* bit_pool, const IndexLanes& lanes,
                                                int first_entry, int values, uint8_t* out) {
  const __m256i low =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bit_pool)));
  const __m256i high =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bit_pool + 16)));
  const __m256i fifteen = _mm256_set1_epi8(15);
  int v = 0;
  for (; v + 4 <= values; v += 4) {
    const int e = first_entry + 8 * v;
    const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.byte.data() + e));
    const __m256i mask =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.mask.data() + e));
    const __m256i in_high = _mm256_cmpgt_epi8(idx, fifteen);
    const __m256i nibble = _mm256_and_si256(idx, fifteen);
    const __m256i bytes = _mm256_blendv_epi8(_mm256_shuffle_epi8(low, nibble),
                                             _mm256_shuffle_epi8(high, nibble), in_high);
    const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(bytes, mask), mask);
    const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(set));
    std::memcpy(out + v, &bits, 4);  // little-endian: entry order is value order
  }
  if (v < values) GatherPortable(bit_pool, lanes, first_entry + 8 * v, values - v, out + v);
}

GatherFunction GatherFor(GatherKernel kernel) {
  switch (kernel) {
    case GatherKernel::kAvx2:
      return &GatherAvx2;
    case GatherKernel::kSsse3:
      return &GatherSsse3;
    case GatherKernel::kPortable:
      break;
  }
  return &GatherPortable;
}

struct Coordinates {
  uint32_t x[kPixelsPerFill];
  uint32_t y[kPixelsPerFill];
};

// The pixels of `fills` coming fills: drawn in the generator's order (x before
// y, fill after fill), which the run-time generator's refills do not disturb
// since the two generators are independent.
void DrawCoordinates(KeyState& key, Coordinates* coords, int fills) {
  const Picture& image = key.keyImage;
  const bool direct = image.GetWidth() == key.width && image.GetHeight() == key.height;
  const size_t pixel_bytes = image.GetBpp() == 24 ? 3 : 1;
  for (int f = 0; f < fills; ++f) {
    for (int n = 0; n < kPixelsPerFill; ++n) {
      const double u = UniformGenerator(key);
      coords[f].x[n] = static_cast<uint32_t>(u * key.width);
      const double v = UniformGenerator(key);
      coords[f].y[n] = static_cast<uint32_t>(v * key.height);
      if (direct) {
        __builtin_prefetch(image.Row(coords[f].y[n]) + coords[f].x[n] * pixel_bytes);
      }
    }
  }
}

void FillBitPool(KeyState& key, const Coordinates& c, IndexLanes& lanes) {
  if (key.refillCount >= kFillsPerIndexPool) RefillIndexPoolFast(key, lanes);
  const Picture& image = key.keyImage;
  const bool direct = image.GetWidth() == key.width && image.GetHeight() == key.height;
  const uint8_t offset = static_cast<uint8_t>(key.BalanceOffset);
  for (int n = 0; n < kPixelsPerFill; ++n) {
    const RGBQUAD px =
        direct ? image.PixelInside(c.x[n], c.y[n]) : image.GetPixelColor(c.x[n], c.y[n], false);
    key.BitPool[3 * n] = static_cast<uint8_t>(px.rgbRed + offset);
    key.BitPool[3 * n + 1] = static_cast<uint8_t>(px.rgbGreen + offset);
    key.BitPool[3 * n + 2] = static_cast<uint8_t>(px.rgbBlue + offset);
  }
  key.readPos = 0;
  ++key.refillCount;
}

}  // namespace

GatherKernel BestGatherKernel() {
  static const GatherKernel best = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return GatherKernel::kAvx2;
    if (__builtin_cpu_supports("ssse3")) return GatherKernel::kSsse3;
    return GatherKernel::kPortable;
  }();
  return best;
}

void GenerateKeyBytes(KeyState& key, uint8_t* out, size_t count) {
  GenerateKeyBytes(key, out, count, BestGatherKernel());
}

void GenerateKeyBytes(KeyState& key, uint8_t* out, size_t count, GatherKernel kernel) {
  const GatherFunction gather = GatherFor(kernel);
  IndexLanes lanes;
  ComputeLanes(key, lanes);
  Coordinates coords[kFillBatch];
  while (count > 0) {
    if (key.readPos < kIndexPoolSize) {
      const size_t available = (kIndexPoolSize - key.readPos) / 8;
      const int take = static_cast<int>(std::min(available, count));
      gather(key.BitPool.data(), lanes, static_cast<int>(key.readPos), take, out);
      key.readPos += 8 * take;
      out += take;
      count -= take;
      continue;
    }
    // Only the fills these bytes need are drawn, so the state stays exact.
    const size_t fills_needed = (count + kValuesPerFill - 1) / kValuesPerFill;
    const int fills = static_cast<int>(std::min<size_t>(fills_needed, kFillBatch));
    DrawCoordinates(key, coords, fills);
    for (int f = 0; f < fills; ++f) {
      FillBitPool(key, coords[f], lanes);
      const int take = static_cast<int>(std::min<size_t>(kValuesPerFill, count));
      gather(key.BitPool.data(), lanes, 0, take, out);
      key.readPos = 8 * take;
      out += take;
      count -= take;
    }
  }
}

}  // namespace varnoka
