// SPDX-License-Identifier: Apache-2.0
// Vector kernels of the bulk keystream for x86-64, each compiled for its
// instruction set and chosen at run time.
#include "key/keystream_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start from _mm512_undefined_*(), which its own
// uninitialised-value warnings report at every use (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cstring>

#include "platform/cpu_features.h"

namespace varnoka::keystream_kernels {
namespace {

// IndexPool entries k..k+7 (rand() AND 0xFF: byte 2 of each generator state)
// from the state before entry 0.
__attribute__((target("avx2"))) inline __m256i EntriesAvx2(const JumpTables& t, __m256i state,
                                                           int k) {
  const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.a + k));
  const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.c + k));
  const __m256i next = _mm256_add_epi32(_mm256_mullo_epi32(a, state), c);
  return _mm256_and_si256(_mm256_srli_epi32(next, 16), _mm256_set1_epi32(0xFF));
}

// RefillIndexPool as the affine jumps of the table, 32 entries a step.
__attribute__((target("avx2"))) void RefillIndexPoolAvx2(KeystreamState& stream,
                                                         IndexLanes& lanes) {
  const JumpTables& t = JumpTables::Get();
  const uint32_t s = stream.runtimeRandom.state();
  const __m256i state = _mm256_set1_epi32(static_cast<int>(s));
  const __m256i low5 = _mm256_set1_epi8(0x1F);
  const __m256i low3 = _mm256_set1_epi8(7);
  const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2,
                                        4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
  for (int k = 0; k < kIndexPoolSize; k += 32) {
    // packus works within 128-bit halves; the permutes put the entries back
    // in order.
    const __m256i w0 = _mm256_permute4x64_epi64(
        _mm256_packus_epi32(EntriesAvx2(t, state, k), EntriesAvx2(t, state, k + 8)), 0xD8);
    const __m256i w1 = _mm256_permute4x64_epi64(
        _mm256_packus_epi32(EntriesAvx2(t, state, k + 16), EntriesAvx2(t, state, k + 24)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(stream.IndexPool.data() + k), w0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(stream.IndexPool.data() + k + 16), w1);
    const __m256i p = _mm256_permute4x64_epi64(_mm256_packus_epi16(w0, w1), 0xD8);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.byte + k),
                       _mm256_and_si256(_mm256_srli_epi16(p, 3), low5));
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.mask + k),
                       _mm256_shuffle_epi8(bits, _mm256_and_si256(p, low3)));
  }
  stream.runtimeRandom.set_state(t.a[kIndexPoolSize - 1] * s + t.c[kIndexPoolSize - 1]);
  stream.refillCount = 0;
}

__attribute__((target("avx512f,avx512bw"))) void RefillIndexPoolAvx512(KeystreamState& stream,
                                                                       IndexLanes& lanes) {
  const JumpTables& t = JumpTables::Get();
  const uint32_t s = stream.runtimeRandom.state();
  const __m512i state = _mm512_set1_epi32(static_cast<int>(s));
  const __m512i low8 = _mm512_set1_epi32(0xFF);
  const __m512i low3 = _mm512_set1_epi32(7);
  const __m512i one = _mm512_set1_epi32(1);
  for (int k = 0; k < kIndexPoolSize; k += 16) {
    const __m512i next = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_load_si512(t.a + k), state),
                                          _mm512_load_si512(t.c + k));
    const __m512i v = _mm512_and_si512(_mm512_srli_epi32(next, 16), low8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(stream.IndexPool.data() + k),
                        _mm512_cvtepi32_epi16(v));
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.byte + k),
                    _mm512_cvtepi32_epi8(_mm512_srli_epi32(v, 3)));
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.mask + k),
                    _mm512_cvtepi32_epi8(_mm512_sllv_epi32(one, _mm512_and_si512(v, low3))));
  }
  stream.runtimeRandom.set_state(t.a[kIndexPoolSize - 1] * s + t.c[kIndexPoolSize - 1]);
  stream.refillCount = 0;
}

// The states after the last of `draws` draws.
void AdvanceStates(KeystreamState& stream, int draws) {
  const JumpTables& t = JumpTables::Get();
  stream.genState1 = static_cast<int32_t>(uint64_t{static_cast<uint32_t>(stream.genState1)} *
                                          t.power1[draws - 1] % kModulus1);
  stream.genState2 = static_cast<int32_t>(uint64_t{static_cast<uint32_t>(stream.genState2)} *
                                          t.power2[draws - 1] % kModulus2);
}

// power * state mod m for eight powers at once, each power and the state
// below m < 2^31, by Shoup's method: with pre = floor(state * 2^32 / m), the
// high half of power * pre is the quotient or one less, so power * state less
// that many m, both taken modulo 2^32, lies in [0, 2m) and one subtraction
// (where it does not wrap) finishes. 32-bit lanes, twice the 64-bit lanes'
// draws a step.
__attribute__((target("avx2"))) inline __m256i MulModAvx2(__m256i power, __m256i state, __m256i pre,
                                                          __m256i modulus) {
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(power, pre), 32);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(power, 32), pre);
  const __m256i quotient = _mm256_blend_epi32(even, odd, 0xAA);
  const __m256i r =
      _mm256_sub_epi32(_mm256_mullo_epi32(power, state), _mm256_mullo_epi32(quotient, modulus));
  return _mm256_min_epu32(r, _mm256_sub_epi32(r, modulus));
}

// Eight draws a step, each straight from the first state: z to double, times
// the factor, times width or height, truncated, as the plain generator does.
__attribute__((target("avx2"))) void DrawCoordinatesAvx2(KeystreamState& stream, double width,
                                                         double height, uint32_t* xy, int draws) {
  const JumpTables& t = JumpTables::Get();
  const uint32_t state1 = static_cast<uint32_t>(stream.genState1);
  const uint32_t state2 = static_cast<uint32_t>(stream.genState2);
  const __m256i s1 = _mm256_set1_epi32(static_cast<int>(state1));
  const __m256i s2 = _mm256_set1_epi32(static_cast<int>(state2));
  const __m256i pre1 = _mm256_set1_epi32(static_cast<int>((uint64_t{state1} << 32) / kModulus1));
  const __m256i pre2 = _mm256_set1_epi32(static_cast<int>((uint64_t{state2} << 32) / kModulus2));
  const __m256i m1 = _mm256_set1_epi32(static_cast<int>(kModulus1));
  const __m256i m2 = _mm256_set1_epi32(static_cast<int>(kModulus2));
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i wrap = _mm256_set1_epi32(static_cast<int>(kModulus1 - 1));
  const __m256d scale = _mm256_set1_pd(kUniformScale);
  const __m256d sides = _mm256_setr_pd(width, height, width, height);
  for (int k = 0; k < draws; k += 8) {
    const __m256i a =
        MulModAvx2(_mm256_load_si256(reinterpret_cast<const __m256i*>(t.power1 + k)), s1, pre1, m1);
    const __m256i b =
        MulModAvx2(_mm256_load_si256(reinterpret_cast<const __m256i*>(t.power2 + k)), s2, pre2, m2);
    // a - b lies in (-m2, m1): no 32-bit overflow.
    __m256i z = _mm256_sub_epi32(a, b);
    z = _mm256_add_epi32(z, _mm256_and_si256(_mm256_cmpgt_epi32(one, z), wrap));
    const __m256d u0 = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(z)), scale);
    const __m256d u1 = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(z, 1)), scale);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(xy + k),
                     _mm256_cvttpd_epi32(_mm256_mul_pd(u0, sides)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(xy + k + 4),
                     _mm256_cvttpd_epi32(_mm256_mul_pd(u1, sides)));
  }
  AdvanceStates(stream, draws);
}

// power * state mod (2^31 - c) in 64-bit lanes, by shifts and adds.
__attribute__((target("avx512f,avx512dq"))) inline __m512i MulModAvx512(__m512i power,
                                                                        __m512i state, __m512i c,
                                                                        __m512i modulus) {
  const __m512i low31 = _mm512_set1_epi64(0x7FFFFFFF);
  __m512i x = _mm512_mul_epu32(power, state);
  x = _mm512_add_epi64(_mm512_and_si512(x, low31), _mm512_mul_epu32(_mm512_srli_epi64(x, 31), c));
  x = _mm512_add_epi64(_mm512_and_si512(x, low31), _mm512_mul_epu32(_mm512_srli_epi64(x, 31), c));
  return _mm512_mask_sub_epi64(x, _mm512_cmpge_epu64_mask(x, modulus), x, modulus);
}

// Eight draws a step, as the AVX2 kernel makes them, with the products in
// 64-bit lanes.
__attribute__((target("avx512f,avx512dq"))) void DrawCoordinatesAvx512(KeystreamState& stream,
                                                                       double width, double height,
                                                                       uint32_t* xy, int draws) {
  const JumpTables& t = JumpTables::Get();
  const __m512i s1 = _mm512_set1_epi64(static_cast<uint32_t>(stream.genState1));
  const __m512i s2 = _mm512_set1_epi64(static_cast<uint32_t>(stream.genState2));
  const __m512i c1 = _mm512_set1_epi64((int64_t{1} << 31) - kModulus1);
  const __m512i c2 = _mm512_set1_epi64((int64_t{1} << 31) - kModulus2);
  const __m512i m1 = _mm512_set1_epi64(kModulus1);
  const __m512i m2 = _mm512_set1_epi64(kModulus2);
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i wrap = _mm512_set1_epi64(kModulus1 - 1);
  const __m512d scale = _mm512_set1_pd(kUniformScale);
  const __m512d sides = _mm512_setr_pd(width, height, width, height, width, height, width, height);
  for (int k = 0; k < draws; k += 8) {
    const __m512i a = MulModAvx512(
        _mm512_cvtepu32_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(t.power1 + k))),
        s1, c1, m1);
    const __m512i b = MulModAvx512(
        _mm512_cvtepu32_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(t.power2 + k))),
        s2, c2, m2);
    __m512i z = _mm512_sub_epi64(a, b);
    z = _mm512_mask_add_epi64(z, _mm512_cmplt_epi64_mask(z, one), z, wrap);
    const __m512d u = _mm512_mul_pd(_mm512_cvtepi64_pd(z), scale);
    _mm256_store_si256(reinterpret_cast<__m256i*>(xy + k),
                       _mm512_cvttpd_epu32(_mm512_mul_pd(u, sides)));
  }
  AdvanceStates(stream, draws);
}

// The 11 pixels of a fill gathered at once. Each pixel is read as the 32-bit
// word that ends with it, or starts with it when it is the first bytes of the
// picture, so no read leaves the picture; a shift per lane brings its blue
// (or palette index) to the low byte. A byte permute then lays the components
// out in BitPool order, red first.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void FillBitPoolAvx512(
    const PixelGrid& grid, const uint32_t* xy, uint8_t* bit_pool) {
  // The words read must lie inside the picture, and the row offsets fit the
  // 32-bit multiply.
  if (grid.bytes < 4 || grid.stride > UINT32_MAX) {
    PortableKernels().fill_bit_pool(grid, xy, bit_pool);
    return;
  }
  const __m512i stride = _mm512_set1_epi64(static_cast<int64_t>(grid.stride));
  const __m512i pixel_bytes = _mm512_set1_epi64(grid.pixel_bytes);
  const __m512i back = _mm512_set1_epi64(4 - grid.pixel_bytes);
  const __m512i zero = _mm512_setzero_si512();
  // Each coordinate pair as one 64-bit lane: x low, y high.
  const __m512i pairs[2] = {_mm512_loadu_si512(xy), _mm512_maskz_loadu_epi64(0x07, xy + 16)};
  __m256i words[2], shifts[2];
  for (int h = 0; h < 2; ++h) {
    const __m512i offset =
        _mm512_add_epi64(_mm512_mul_epu32(_mm512_srli_epi64(pairs[h], 32), stride),
                         _mm512_mul_epu32(pairs[h], pixel_bytes));
    const __m512i read = _mm512_max_epi64(_mm512_sub_epi64(offset, back), zero);
    shifts[h] = _mm512_cvtepi64_epi32(_mm512_slli_epi64(_mm512_sub_epi64(offset, read), 3));
    words[h] = _mm512_mask_i64gather_epi32(_mm256_setzero_si256(), h == 0 ? 0xFF : 0x07, read,
                                           grid.pixels, 1);
  }
  __m512i colour =
      _mm512_srlv_epi32(_mm512_inserti64x4(_mm512_castsi256_si512(words[0]), words[1], 1),
                        _mm512_inserti64x4(_mm512_castsi256_si512(shifts[0]), shifts[1], 1));
  if (grid.pixel_bytes == 1) {
    colour = _mm512_mask_i32gather_epi32(
        zero, 0x7FF, _mm512_and_si512(colour, _mm512_set1_epi32(0xFF)), grid.palette, 4);
  }
  // Pool byte 3n is red (byte 2 of word n), 3n + 1 green, 3n + 2 blue.
  alignas(64) static const uint8_t kOrder[64] = {
      2,  1,  0,  6,  5,  4,  10, 9,  8,  14, 13, 12, 18, 17, 16, 22, 21, 20, 26, 25, 24, 30,
      29, 28, 34, 33, 32, 38, 37, 36, 42, 41, 40, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
  const __m512i pool = _mm512_add_epi8(_mm512_permutexvar_epi8(_mm512_load_si512(kOrder), colour),
                                       _mm512_set1_epi8(static_cast<char>(grid.offset)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(bit_pool), _mm512_castsi512_si256(pool));
  bit_pool[32] = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm512_extracti32x4_epi32(pool, 2)));
}

// As the AVX-512 kernel, with gathers of 32-bit offsets: pixels 0..7 in one,
// 8..10 (and a fourth lane at offset 0) in another. The byte shuffles work
// within 128-bit halves, so each half lays out its four pixels' components and
// a dword permute closes the gap between them.
__attribute__((target("avx2"))) void FillBitPoolAvx2(const PixelGrid& grid, const uint32_t* xy,
                                                     uint8_t* bit_pool) {
  // The words read must lie inside the picture, and every offset fit the
  // gathers' signed 32-bit indices.
  if (grid.bytes < 4 || grid.bytes > INT32_MAX) {
    PortableKernels().fill_bit_pool(grid, xy, bit_pool);
    return;
  }
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(grid.stride));
  const __m256i pixel_bytes = _mm256_set1_epi32(grid.pixel_bytes);
  const __m256i back = _mm256_set1_epi32(4 - grid.pixel_bytes);
  const __m256i low8 = _mm256_set1_epi32(0xFF);
  const auto* pixels = reinterpret_cast<const int*>(grid.pixels);
  const auto* palette = reinterpret_cast<const int*>(grid.palette);
  // x and y of pixels 0..7, in the order 0, 1, 4, 5, 2, 3, 6, 7 that the
  // in-half shuffles give; the permute at the end undoes it.
  const __m256 pairs0 =
      _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(xy)));
  const __m256 pairs1 =
      _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(xy + 8)));
  const __m256i x = _mm256_castps_si256(_mm256_shuffle_ps(pairs0, pairs1, 0x88));
  const __m256i y = _mm256_castps_si256(_mm256_shuffle_ps(pairs0, pairs1, 0xDD));
  // Pixels 8, 9, 10 and a fourth at (0, 0).
  const __m128 tail0 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xy + 16)));
  const __m128 tail1 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(xy + 20)));
  const __m128i tx = _mm_castps_si128(_mm_shuffle_ps(tail0, tail1, 0x88));
  const __m128i ty = _mm_castps_si128(_mm_shuffle_ps(tail0, tail1, 0xDD));

  const __m256i offset =
      _mm256_add_epi32(_mm256_mullo_epi32(y, stride), _mm256_mullo_epi32(x, pixel_bytes));
  const __m256i read = _mm256_max_epi32(_mm256_sub_epi32(offset, back), _mm256_setzero_si256());
  __m256i colour = _mm256_srlv_epi32(_mm256_i32gather_epi32(pixels, read, 1),
                                     _mm256_slli_epi32(_mm256_sub_epi32(offset, read), 3));
  const __m128i toffset = _mm_add_epi32(_mm_mullo_epi32(ty, _mm256_castsi256_si128(stride)),
                                        _mm_mullo_epi32(tx, _mm256_castsi256_si128(pixel_bytes)));
  const __m128i tread =
      _mm_max_epi32(_mm_sub_epi32(toffset, _mm256_castsi256_si128(back)), _mm_setzero_si128());
  __m128i tcolour = _mm_srlv_epi32(_mm_i32gather_epi32(pixels, tread, 1),
                                   _mm_slli_epi32(_mm_sub_epi32(toffset, tread), 3));
  if (grid.pixel_bytes == 1) {
    colour = _mm256_i32gather_epi32(palette, _mm256_and_si256(colour, low8), 4);
    tcolour = _mm_i32gather_epi32(palette, _mm_and_si128(tcolour, _mm256_castsi256_si128(low8)), 4);
  }
  // Within each half, pool bytes 3n, 3n + 1, 3n + 2 are red, green and blue of
  // the half's pixel n (bytes 2, 1, 0 of its word); the tail's three pixels go
  // to bytes 8..15 of their half, to land at 24..31.
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                         1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m128i tail_order = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10, 9);
  // Pixel order first, so that each half holds four pixels in a row.
  colour = _mm256_permute4x64_epi64(colour, 0xD8);
  const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(colour, order),
                                                     _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  const __m128i tail = _mm_shuffle_epi8(tcolour, tail_order);
  const __m256i pool =
      _mm256_add_epi8(_mm256_blend_epi32(packed, _mm256_inserti128_si256(packed, tail, 1), 0xC0),
                      _mm256_set1_epi8(static_cast<char>(grid.offset)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(bit_pool), pool);
  bit_pool[32] = static_cast<uint8_t>(_mm_extract_epi8(tcolour, 8) + grid.offset);
}

// Sixteen entries at a time: a byte shuffle looks up the BitPool byte of each
// entry (the pool's 32 bytes as two halves), and a compare with the mask
// turns each into one bit of a movemask, entry order kept.
__attribute__((target("ssse3"))) void GatherSsse3(const uint8_t* bit_pool, const IndexLanes& lanes,
                                                  int first_entry, int values, uint8_t* out) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bit_pool));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bit_pool + 16));
  const __m128i fifteen = _mm_set1_epi8(15);
  for (int v = 0; v < values; v += 2) {
    const int e = first_entry + 8 * v;
    const __m128i idx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes.byte + e));
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes.mask + e));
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

// As the SSSE3 kernel, 32 entries (four key bytes) at a time: the bits of
// entries e..e+31, entry order kept. Without a blend: a shuffle of the low
// half reads entries 16..31 as 0..15, and one of low ^ high, whose index
// less 16 has its top bit set (giving 0) for entries 0..15, turns those into
// the high half's bytes.
__attribute__((target("avx2"))) inline uint32_t GatherStepAvx2(__m256i low, __m256i low_xor_high,
                                                               const IndexLanes& lanes, int e) {
  const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.byte + e));
  const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.mask + e));
  const __m256i bytes = _mm256_xor_si256(
      _mm256_shuffle_epi8(low, idx),
      _mm256_shuffle_epi8(low_xor_high, _mm256_sub_epi8(idx, _mm256_set1_epi8(16))));
  return static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(bytes, mask), mask)));
}

// The whole steps without a test each, then the last one's bytes one by one.
__attribute__((target("avx2"))) void GatherAvx2(const uint8_t* bit_pool, const IndexLanes& lanes,
                                                int first_entry, int values, uint8_t* out) {
  const __m256i low =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bit_pool)));
  const __m256i high =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bit_pool + 16)));
  const __m256i low_xor_high = _mm256_xor_si256(low, high);
  int v = 0;
  for (; v + 4 <= values; v += 4) {
    // Little-endian: entry order is value order.
    const uint32_t bits = GatherStepAvx2(low, low_xor_high, lanes, first_entry + 8 * v);
    std::memcpy(out + v, &bits, 4);
  }
  if (v < values) {
    // The lanes are padded, so the step may look past the values asked for.
    const uint32_t bits = GatherStepAvx2(low, low_xor_high, lanes, first_entry + 8 * v);
    for (int i = 0; v + i < values; ++i) out[v + i] = static_cast<uint8_t>(bits >> (8 * i));
  }
}

// 64 entries (eight key bytes) at a time: one byte permute looks up all 64
// BitPool bytes and one test makes the 64 bits.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void GatherAvx512(const uint8_t* bit_pool,
                                                                         const IndexLanes& lanes,
                                                                         int first_entry,
                                                                         int values, uint8_t* out) {
  const __m512i pool =
      _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bit_pool)));
  for (int v = 0; v < values; v += 8) {
    const int e = first_entry + 8 * v;
    const __m512i idx = _mm512_loadu_si512(lanes.byte + e);
    const __m512i mask = _mm512_loadu_si512(lanes.mask + e);
    const uint64_t bits =
        _cvtmask64_u64(_mm512_test_epi8_mask(_mm512_permutexvar_epi8(idx, pool), mask));
    if (v + 8 <= values) {  // as in the AVX2 kernel
      std::memcpy(out + v, &bits, 8);
    } else {
      for (int i = 0; v + i < values; ++i) out[v + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
  }
}

}  // namespace

std::vector<KeystreamKernel> DetectKernels() {
  const CpuFeatures& features = UsableCpuFeatures();
  std::vector<KeystreamKernel> kernels = {KeystreamKernel::kPortable};
  if (features.ssse3) kernels.push_back(KeystreamKernel::kSsse3);
  if (features.x86_64_v3) kernels.push_back(KeystreamKernel::kAvx2);
  if (features.avx512_bytes) kernels.push_back(KeystreamKernel::kAvx512);
  return kernels;
}

const Kernels& KernelsFor(KeystreamKernel kernel) {
  const Kernels& portable = PortableKernels();
  static const Kernels ssse3 = {portable.refill_index_pool, portable.draw_coordinates,
                                portable.fill_bit_pool, &GatherSsse3};
  static const Kernels avx2 = {&RefillIndexPoolAvx2, &DrawCoordinatesAvx2, &FillBitPoolAvx2,
                               &GatherAvx2};
  static const Kernels avx512 = {&RefillIndexPoolAvx512, &DrawCoordinatesAvx512, &FillBitPoolAvx512,
                                 &GatherAvx512};
  switch (kernel) {
    case KeystreamKernel::kAvx512:
      return avx512;
    case KeystreamKernel::kAvx2:
      return avx2;
    case KeystreamKernel::kSsse3:
      return ssse3;
    case KeystreamKernel::kPortable:
    case KeystreamKernel::kNeon:
    case KeystreamKernel::kWasmSimd:
      break;
  }
  return PortableKernels();
}

}  // namespace varnoka::keystream_kernels

#endif
