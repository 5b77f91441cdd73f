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

// Eight steps of the run-time generator as one: state * a + c.
struct Jump {
  uint32_t a, c;
};
constexpr Jump kEightSteps = [] {
  Jump j{1, 0};
  for (int i = 0; i < 8; ++i) {
    j.c = j.c * RuntimeRandom::kMultiplier + RuntimeRandom::kIncrement;
    j.a *= RuntimeRandom::kMultiplier;
  }
  return j;
}();

// RefillIndexPool with eight interleaved run-time generator streams: entry
// i + 8 follows from entry i by the generator's eight-step jump.
void RefillIndexPoolFast(KeyState& key, IndexLanes& lanes) {
  constexpr uint32_t kA = RuntimeRandom::kMultiplier;
  constexpr uint32_t kC = RuntimeRandom::kIncrement;
  const auto [a8, c8] = kEightSteps;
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

// The same refill with the eight streams in one vector: byte 2 of each state
// is rand() AND 0xFF, picked out with a shuffle.
__attribute__((target("avx2"))) void RefillIndexPoolAvx2(KeyState& key, IndexLanes& lanes) {
  constexpr uint32_t kA = RuntimeRandom::kMultiplier;
  constexpr uint32_t kC = RuntimeRandom::kIncrement;
  const auto [a8, c8] = kEightSteps;
  alignas(32) uint32_t first[8];
  uint32_t s = key.runtimeRandom.state();
  for (int j = 0; j < 8; ++j) first[j] = s = s * kA + kC;
  __m256i state = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(a8));
  const __m256i add = _mm256_set1_epi32(static_cast<int>(c8));
  const __m256i pick =
      _mm256_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, 14,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1);
  alignas(32) uint8_t p[kIndexPoolSize + 32];
  alignas(32) uint32_t last_round[8];
  for (int i = 0; i < kIndexPoolSize; i += 8) {
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(state, pick), join);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + i), _mm256_castsi256_si128(bytes));
    if (i + 8 == kIndexPoolSize) _mm256_store_si256(reinterpret_cast<__m256i*>(last_round), state);
    state = _mm256_add_epi32(_mm256_mullo_epi32(state, mul), add);
  }
  const __m256i low5 = _mm256_set1_epi8(0x1F);
  const __m256i low3 = _mm256_set1_epi8(7);
  const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2,
                                        4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
  for (int i = 0; i < kIndexPoolSize; i += 32) {
    const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i));
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.byte.data() + i),
                       _mm256_and_si256(_mm256_srli_epi16(v, 3), low5));
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.mask.data() + i),
                       _mm256_shuffle_epi8(bits, _mm256_and_si256(v, low3)));
  }
  for (int i = 0; i < kIndexPoolSize; i += 16) {
    const __m256i wide =
        _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(p + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(key.IndexPool.data() + i), wide);
  }
  key.runtimeRandom.set_state(last_round[7]);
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

// 64 entries (eight key bytes) at a time: one byte permute looks up all 64
// BitPool bytes and one test makes the 64 bits.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void GatherAvx512(const uint8_t* bit_pool,
                                                                         const IndexLanes& lanes,
                                                                         int first_entry,
                                                                         int values, uint8_t* out) {
  alignas(64) uint8_t padded[64] = {};
  std::memcpy(padded, bit_pool, 32);
  const __m512i pool = _mm512_load_si512(padded);
  int v = 0;
  for (; v + 8 <= values; v += 8) {
    const int e = first_entry + 8 * v;
    const __m512i idx = _mm512_loadu_si512(lanes.byte.data() + e);
    const __m512i mask = _mm512_loadu_si512(lanes.mask.data() + e);
    const __mmask64 bits =
        _mm512_test_epi8_mask(_mm512_maskz_permutexvar_epi8(~__mmask64{0}, idx, pool), mask);
    std::memcpy(out + v, &bits, 8);  // little-endian: entry order is value order
  }
  if (v < values) GatherAvx2(bit_pool, lanes, first_entry + 8 * v, values - v, out + v);
}

GatherFunction GatherFor(GatherKernel kernel) {
  switch (kernel) {
    case GatherKernel::kAvx512:
      return &GatherAvx512;
    case GatherKernel::kAvx2:
      return &GatherAvx2;
    case GatherKernel::kSsse3:
      return &GatherSsse3;
    case GatherKernel::kPortable:
      break;
  }
  return &GatherPortable;
}

// UniformGenerator draws in bulk. Both generators are multiplicative
// congruential, so eight draws ahead of a state is one multiplication by the
// eighth power of the multiplier; the eight lanes are independent and keep
// the processor busy where the plain generator waits on each step. Both
// moduli lie just below 2^31, which reduces a product by shifts and adds.
// Constants of UniformGenerator and the powers of its multipliers.
struct UniformPowers {
  static constexpr int kLanes = 8;
  static constexpr uint64_t kM1 = 2147483563;  // 2^31 - 85
  static constexpr uint64_t kM2 = 2147483399;  // 2^31 - 249
  static constexpr uint64_t kC1 = (uint64_t{1} << 31) - kM1;
  static constexpr uint64_t kC2 = (uint64_t{1} << 31) - kM2;
  static constexpr double kScale = 4.656613e-10;

  uint64_t first[kLanes];   // 40014^(k+1) mod kM1
  uint64_t second[kLanes];  // 40692^(k+1) mod kM2

  static const UniformPowers& Get() {
    static const UniformPowers table = [] {
      UniformPowers t;
      uint64_t p1 = 1, p2 = 1;
      for (int k = 0; k < kLanes; ++k) {
        p1 = p1 * 40014 % kM1;
        p2 = p2 * 40692 % kM2;
        t.first[k] = p1;
        t.second[k] = p2;
      }
      return t;
    }();
    return table;
  }
};

class UniformDraws {
 public:
  static constexpr int kLanes = UniformPowers::kLanes;

  explicit UniformDraws(KeyState& key) : key_(key) {
    // A seed may lie outside 0..modulus-1; one plain step brings it in.
    if (key.genState1 < 0 || key.genState1 >= int64_t{UniformPowers::kM1} || key.genState2 < 0 ||
        key.genState2 >= int64_t{UniformPowers::kM2}) {
      pending_ = UniformGenerator(key);
      has_pending_ = true;
    }
  }

  // The next `count` values of UniformGenerator, advancing the key's states.
  void Draw(double* out, size_t count) {
    if (has_pending_ && count > 0) {
      *out++ = pending_;
      --count;
      has_pending_ = false;
    }
    uint64_t s1 = static_cast<uint64_t>(key_.genState1);
    uint64_t s2 = static_cast<uint64_t>(key_.genState2);
    while (count > 0) {
      const int lanes = static_cast<int>(std::min<size_t>(kLanes, count));
      uint64_t a[kLanes], b[kLanes];
      for (int k = 0; k < kLanes; ++k) {
        a[k] = Reduce<UniformPowers::kC1>(UniformPowers::Get().first[k] * s1);
        b[k] = Reduce<UniformPowers::kC2>(UniformPowers::Get().second[k] * s2);
      }
      for (int k = 0; k < lanes; ++k) {
        int32_t z = static_cast<int32_t>(a[k]) - static_cast<int32_t>(b[k]);
        if (z < 1) z += static_cast<int32_t>(UniformPowers::kM1 - 1);
        out[k] = z * UniformPowers::kScale;
      }
      s1 = a[lanes - 1];
      s2 = b[lanes - 1];
      out += lanes;
      count -= lanes;
    }
    key_.genState1 = static_cast<int32_t>(s1);
    key_.genState2 = static_cast<int32_t>(s2);
  }

 private:
  // x mod (2^31 - c) for x < 2^62.
  template <uint64_t c>
  static uint64_t Reduce(uint64_t x) {
    constexpr uint64_t kLow = (uint64_t{1} << 31) - 1;
    x = (x & kLow) + (x >> 31) * c;
    x = (x & kLow) + (x >> 31) * c;
    return x >= (uint64_t{1} << 31) - c ? x - ((uint64_t{1} << 31) - c) : x;
  }

  KeyState& key_;
  double pending_ = 0;
  bool has_pending_ = false;
};

// Pixel coordinates of coming fills, x and y interleaved in draw order.
struct Coordinates {
  uint32_t xy[kFillBatch * 2 * kPixelsPerFill + 4];
};

// UniformGenerator in four 64-bit lanes: the products of the lane's power of
// the multiplier and the state, reduced modulo 2^31 - c by shifts and adds.
__attribute__((target("avx2"))) inline __m256i MulModAvx2(__m256i power, __m256i state, __m256i c,
                                                          __m256i modulus) {
  const __m256i low31 = _mm256_set1_epi64x(0x7FFFFFFF);
  __m256i x = _mm256_mul_epu32(power, state);
  x = _mm256_add_epi64(_mm256_and_si256(x, low31), _mm256_mul_epu32(_mm256_srli_epi64(x, 31), c));
  x = _mm256_add_epi64(_mm256_and_si256(x, low31), _mm256_mul_epu32(_mm256_srli_epi64(x, 31), c));
  const __m256i too_big = _mm256_cmpgt_epi64(x, _mm256_sub_epi64(modulus, _mm256_set1_epi64x(1)));
  return _mm256_sub_epi64(x, _mm256_and_si256(too_big, modulus));
}

// `draws` coordinates from UniformGenerator (the array has room for a whole
// last step), four draws a step: z to double, times the factor, times width or height, truncated,
// as the plain generator does it.
__attribute__((target("avx2"))) void DrawCoordinatesAvx2(KeyState& key, uint32_t* xy, int draws) {
  const UniformPowers& powers = UniformPowers::Get();
  const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(powers.first));
  const __m256i p2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(powers.second));
  const __m256i p1_4 = _mm256_set1_epi64x(static_cast<int64_t>(powers.first[3]));
  const __m256i p2_4 = _mm256_set1_epi64x(static_cast<int64_t>(powers.second[3]));
  const __m256i c1 = _mm256_set1_epi64x(static_cast<int64_t>(UniformPowers::kC1));
  const __m256i c2 = _mm256_set1_epi64x(static_cast<int64_t>(UniformPowers::kC2));
  const __m256i m1 = _mm256_set1_epi64x(static_cast<int64_t>(UniformPowers::kM1));
  const __m256i m2 = _mm256_set1_epi64x(static_cast<int64_t>(UniformPowers::kM2));
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i wrap = _mm256_set1_epi64x(static_cast<int64_t>(UniformPowers::kM1 - 1));
  const __m256i low_dwords = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const __m256d scale = _mm256_set1_pd(UniformPowers::kScale);
  const __m256d sides = _mm256_setr_pd(key.width, key.height, key.width, key.height);
  // The states of draws 1..4 of this step; the next step is the fourth power
  // times each.
  __m256i s1 = MulModAvx2(p1, _mm256_set1_epi64x(key.genState1), c1, m1);
  __m256i s2 = MulModAvx2(p2, _mm256_set1_epi64x(key.genState2), c2, m2);
  for (int d = 0; d < draws; d += 4) {
    __m256i z = _mm256_sub_epi64(s1, s2);
    z = _mm256_add_epi64(z, _mm256_and_si256(_mm256_cmpgt_epi64(one, z), wrap));
    const __m128i z32 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(z, low_dwords));
    const __m256d u = _mm256_mul_pd(_mm256_cvtepi32_pd(z32), scale);
    const __m128i coords = _mm256_cvttpd_epi32(_mm256_mul_pd(u, sides));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(xy + d), coords);
    if (d + 4 >= draws) break;
    s1 = MulModAvx2(p1_4, s1, c1, m1);
    s2 = MulModAvx2(p2_4, s2, c2, m2);
  }
  // The states stand after the last draw asked for, which may be any lane of
  // the last step.
  alignas(32) int64_t last1[4], last2[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(last1), s1);
  _mm256_store_si256(reinterpret_cast<__m256i*>(last2), s2);
  const int lane = (draws - 1) % 4;
  key.genState1 = static_cast<int32_t>(last1[lane]);
  key.genState2 = static_cast<int32_t>(last2[lane]);
}

void DrawCoordinatesPortable(KeyState& key, uint32_t* xy, int draws) {
  double d[kFillBatch * 2 * kPixelsPerFill];
  UniformDraws(key).Draw(d, static_cast<size_t>(draws));
  for (int i = 0; i < draws; i += 2) {
    xy[i] = static_cast<uint32_t>(d[i] * key.width);
    xy[i + 1] = static_cast<uint32_t>(d[i + 1] * key.height);
  }
}

// The pixels of `fills` coming fills, drawn in the generator's order (x before
// y, fill after fill; the run-time generator's refills in between do not touch
// these states), and fetched into the cache ahead of their use.
void DrawCoordinates(KeyState& key, Coordinates& coords, int fills, bool avx2) {
  const int draws = fills * 2 * kPixelsPerFill;
  const bool in_range = key.genState1 >= 0 && key.genState1 < int64_t{UniformPowers::kM1} &&
                        key.genState2 >= 0 && key.genState2 < int64_t{UniformPowers::kM2};
  if (avx2 && in_range) {
    DrawCoordinatesAvx2(key, coords.xy, draws);
  } else {
    DrawCoordinatesPortable(key, coords.xy, draws);
  }
  const Picture& image = key.keyImage;
  if (image.GetWidth() != key.width || image.GetHeight() != key.height) return;
  const size_t pixel_bytes = image.GetBpp() == 24 ? 3 : 1;
  for (int i = 0; i < draws; i += 2) {
    __builtin_prefetch(image.Row(coords.xy[i + 1]) + coords.xy[i] * pixel_bytes);
  }
}

void FillBitPool(KeyState& key, const uint32_t* xy, IndexLanes& lanes, bool avx2) {
  if (key.refillCount >= kFillsPerIndexPool) {
    if (avx2) {
      RefillIndexPoolAvx2(key, lanes);
    } else {
      RefillIndexPoolFast(key, lanes);
    }
  }
  const Picture& image = key.keyImage;
  const bool direct = image.GetWidth() == key.width && image.GetHeight() == key.height;
  const uint8_t offset = static_cast<uint8_t>(key.BalanceOffset);
  for (int n = 0; n < kPixelsPerFill; ++n) {
    const uint32_t x = xy[2 * n], y = xy[2 * n + 1];
    const RGBQUAD px = direct ? image.PixelInside(x, y) : image.GetPixelColor(x, y, false);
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
    if (__builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw")) {
      return GatherKernel::kAvx512;
    }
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
  const bool avx2 = kernel == GatherKernel::kAvx2 || kernel == GatherKernel::kAvx512;
  IndexLanes lanes;
  ComputeLanes(key, lanes);
  Coordinates coords;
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
    DrawCoordinates(key, coords, fills, avx2);
    for (int f = 0; f < fills; ++f) {
      FillBitPool(key, coords.xy + f * 2 * kPixelsPerFill, lanes, avx2);
      const int take = static_cast<int>(std::min<size_t>(kValuesPerFill, count));
      gather(key.BitPool.data(), lanes, 0, take, out);
      key.readPos = 8 * take;
      out += take;
      count -= take;
    }
  }
}

}  // namespace varnoka
