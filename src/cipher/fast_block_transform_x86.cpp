// SPDX-License-Identifier: Apache-2.0
// The block transform for sixteen blocks at once with AVX-512 or, failing
// that, AVX2 (placing eight blocks a vector in either), for x86-64 processors
// that have them; chosen at run time. Other processors take the portable code
// in fast_block_transform.cpp.
#include "cipher/fast_block_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "platform/cpu_features.h"

// GCC 12's AVX-512 intrinsics start from _mm512_undefined_*(), which its own
// uninitialised-value warnings report at every use (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define VARNOKA_AVX512                                           \
  __attribute__((                                                \
      target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2," \
             "avx512vpopcntdq"))) inline
#define VARNOKA_AVX512_INLINE VARNOKA_AVX512 __attribute__((always_inline))

namespace varnoka::block_kernels {
namespace {

// The free slots of eight permutations, one 64-bit lane each: word k holds
// slots 64k..64k+63 of every permutation, a set bit a free slot.
struct FreeMaps {
  __m512i word[4];
};

VARNOKA_AVX512_INLINE void StartFreeMaps(FreeMaps& f) {
  for (__m512i& w : f.word) w = _mm512_set1_epi64(-1);
}

// One step of linear probing in eight permutations at once: lane l takes the
// first free slot at or after wanted[l], wrapping past 255, and returns it.
// The map is turned so that the wanted slot is bit 0 (whole words by blends,
// the rest by funnel shifts); the lowest set bit of the turned map is then
// the distance to the slot taken.
VARNOKA_AVX512_INLINE __m512i TakeEight(FreeMaps& f, __m512i wanted) {
  const __m512i all = _mm512_set1_epi64(-1);
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i low8 = _mm512_set1_epi64(255);
  const __mmask8 odd_word = _mm512_test_epi64_mask(wanted, _mm512_set1_epi64(64));
  const __mmask8 high_half = _mm512_test_epi64_mask(wanted, _mm512_set1_epi64(128));
  const __m512i* w = f.word;
  const __m512i t0 = _mm512_mask_blend_epi64(odd_word, w[0], w[1]);
  const __m512i t1 = _mm512_mask_blend_epi64(odd_word, w[1], w[2]);
  const __m512i t2 = _mm512_mask_blend_epi64(odd_word, w[2], w[3]);
  const __m512i t3 = _mm512_mask_blend_epi64(odd_word, w[3], w[0]);
  const __m512i r0 = _mm512_mask_blend_epi64(high_half, t0, t2);
  const __m512i r1 = _mm512_mask_blend_epi64(high_half, t1, t3);
  const __m512i r2 = _mm512_mask_blend_epi64(high_half, t2, t0);
  const __m512i r3 = _mm512_mask_blend_epi64(high_half, t3, t1);
  // The shift count is taken modulo 64: the bit within the word.
  const __m512i d0 = _mm512_shrdv_epi64(r0, r1, wanted);
  const __m512i d1 = _mm512_shrdv_epi64(r1, r2, wanted);
  const __m512i d2 = _mm512_shrdv_epi64(r2, r3, wanted);
  const __m512i d3 = _mm512_shrdv_epi64(r3, r0, wanted);
  const __mmask8 n0 = _mm512_test_epi64_mask(d0, d0);
  const __mmask8 n1 = _mm512_test_epi64_mask(d1, d1);
  const __mmask8 n2 = _mm512_test_epi64_mask(d2, d2);
  __m512i first = _mm512_mask_blend_epi64(n2, d3, d2);
  __m512i base = _mm512_mask_blend_epi64(n2, _mm512_set1_epi64(192), _mm512_set1_epi64(128));
  first = _mm512_mask_blend_epi64(n1, first, d1);
  base = _mm512_mask_blend_epi64(n1, base, _mm512_set1_epi64(64));
  first = _mm512_mask_blend_epi64(n0, first, d0);
  base = _mm512_maskz_mov_epi64(static_cast<__mmask8>(~n0), base);
  // The lowest set bit's index: the bits below it, counted.
  const __m512i below = _mm512_andnot_si512(first, _mm512_add_epi64(first, all));
  const __m512i slot = _mm512_and_si512(
      _mm512_add_epi64(_mm512_add_epi64(wanted, base), _mm512_popcnt_epi64(below)), low8);
  // Take it: clear its bit in the word it lies in. A shift by slot - 64k
  // leaves the bit in word k only; shifts of 64 or more (and the negative
  // counts, read unsigned) give 0.
  for (int k = 0; k < 4; ++k) {
    const __m512i count = k == 0 ? slot : _mm512_sub_epi64(slot, _mm512_set1_epi64(64 * k));
    f.word[k] = _mm512_xor_si512(f.word[k], _mm512_sllv_epi64(one, count));
  }
  return slot;
}

// Byte s*8 + b of the result is byte b*8 + s of the input: an 8 x 8 byte
// transpose within each 64 bytes, its own inverse.
VARNOKA_AVX512_INLINE __m512i TransposeBytes(__m512i v) {
  alignas(64) static const uint8_t kIndex[64] = {
      0,  8,  16, 24, 32, 40, 48, 56, 1,  9,  17, 25, 33, 41, 49, 57, 2,  10, 18, 26, 34, 42,
      50, 58, 3,  11, 19, 27, 35, 43, 51, 59, 4,  12, 20, 28, 36, 44, 52, 60, 5,  13, 21, 29,
      37, 45, 53, 61, 6,  14, 22, 30, 38, 46, 54, 62, 7,  15, 23, 31, 39, 47, 55, 63};
  return _mm512_permutexvar_epi8(_mm512_load_si512(kIndex), v);
}

// An 8 x 8 transpose of 64-bit words: q[g] word b := r[b] word g. Its own
// inverse.
VARNOKA_AVX512_INLINE void TransposeWords(const __m512i* r, __m512i* q) {
  __m512i t[8], u[8];
  for (int p = 0; p < 4; ++p) {
    t[2 * p] = _mm512_unpacklo_epi64(r[2 * p], r[2 * p + 1]);
    t[2 * p + 1] = _mm512_unpackhi_epi64(r[2 * p], r[2 * p + 1]);
  }
  // u[0], u[1]: words 0/4 and 2/6 of rows 0..3; u[2], u[3]: words 1/5 and
  // 3/7; u[4..7] the same for rows 4..7.
  for (int h = 0; h < 2; ++h) {
    for (int odd = 0; odd < 2; ++odd) {
      const __m512i a = t[4 * h + odd], b = t[4 * h + 2 + odd];
      u[4 * h + 2 * odd] = _mm512_shuffle_i64x2(a, b, 0x88);
      u[4 * h + 2 * odd + 1] = _mm512_shuffle_i64x2(a, b, 0xDD);
    }
  }
  // Word g of every row: g = 0, 4 from u[0]/u[4]; 2, 6 from u[1]/u[5];
  // 1, 5 from u[2]/u[6]; 3, 7 from u[3]/u[7].
  const int low[4] = {0, 2, 1, 3};
  for (int k = 0; k < 4; ++k) {
    q[low[k]] = _mm512_shuffle_i64x2(u[k], u[4 + k], 0x88);
    q[low[k] + 4] = _mm512_shuffle_i64x2(u[k], u[4 + k], 0xDD);
  }
}

// Byte i*8 + b of `columns` := byte `offset` + i of block b's slot arrays:
// 64 bytes of each of the eight blocks at a time, transposed as 64-bit words
// and then as bytes within each word group.
VARNOKA_AVX512 void SlotColumns(const uint8_t* slot_arrays, int offset, uint8_t* columns) {
  for (int i = 0; i < 256; i += 64) {
    __m512i r[8], q[8];
    for (int b = 0; b < 8; ++b) {
      r[b] = _mm512_loadu_si512(slot_arrays + b * kFullBlockKeyBytes + offset + i);
    }
    TransposeWords(r, q);
    for (int g = 0; g < 8; ++g) _mm512_store_si512(columns + (i + 8 * g) * 8, TransposeBytes(q[g]));
  }
}

// rows[b][i] := columns[i*8 + b]: the inverse permutation of block b. The
// steps of SlotColumns, undone in reverse order.
VARNOKA_AVX512 void InverseRows(const uint8_t* columns, uint8_t (*rows)[256]) {
  for (int i = 0; i < 256; i += 64) {
    __m512i q[8], r[8];
    for (int g = 0; g < 8; ++g) q[g] = TransposeBytes(_mm512_load_si512(columns + (i + 8 * g) * 8));
    TransposeWords(q, r);
    for (int b = 0; b < 8; ++b) _mm512_store_si512(&rows[b][i], r[b]);
  }
}

// rows[b][columns[i*8 + b]] := i: the permutation of block b itself.
void ForwardRows(const uint8_t* columns, uint8_t (*rows)[256]) {
  for (int i = 0; i < 256; ++i) {
    uint64_t slots;
    std::memcpy(&slots, columns + i * 8, 8);
    for (int b = 0; b < 8; ++b, slots >>= 8) rows[b][slots & 0xFF] = static_cast<uint8_t>(i);
  }
}

// table[index] for 64 indices at once, the 256-byte table in four vectors.
VARNOKA_AVX512_INLINE __m512i Lookup(const __m512i* table, __m512i index) {
  const __m512i low = _mm512_permutex2var_epi8(table[0], index, table[1]);
  const __m512i high = _mm512_permutex2var_epi8(table[2], index, table[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

VARNOKA_AVX512 void LoadTable(const uint8_t* bytes, __m512i* table) {
  for (int c = 0; c < 4; ++c) table[c] = _mm512_loadu_si512(bytes + 64 * c);
}

// Substitution, transposition and mask of one full block, in place; the same
// steps as the portable ApplyBlock.
VARNOKA_AVX512 void ApplyBlock(CipherDirection direction, const uint8_t* substitution,
                               const uint8_t* transposition, const uint8_t* mask, uint8_t* data) {
  __m512i in[4], sub[4];
  LoadTable(data, in);
  LoadTable(substitution, sub);
  if (direction == CipherDirection::kEncrypt) {
    for (int c = 0; c < 4; ++c) {
      const __m512i moved = Lookup(in, _mm512_loadu_si512(transposition + 64 * c));
      _mm512_storeu_si512(data + 64 * c,
                          _mm512_xor_si512(Lookup(sub, moved), _mm512_loadu_si512(mask + 64 * c)));
    }
  } else {
    for (int c = 0; c < 4; ++c) in[c] = _mm512_xor_si512(in[c], _mm512_loadu_si512(mask + 64 * c));
    for (int c = 0; c < 4; ++c) {
      const __m512i moved = Lookup(in, _mm512_loadu_si512(transposition + 64 * c));
      _mm512_storeu_si512(data + 64 * c, Lookup(sub, moved));
    }
  }
}

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx512vpopcntdq"))) void
TransformGroupsAvx512(CipherDirection direction, const uint8_t* slot_arrays, uint8_t* data,
                      size_t groups) {
  // Four chains of eight placements: the substitutions of blocks 0..7, their
  // transpositions, then the same for blocks 8..15. Independent chains keep
  // the vector units busy while each step waits on the one before.
  constexpr int kChains = 4;
  alignas(64) uint8_t wanted[kChains][2048], got[kChains][2048];
  alignas(64) uint8_t forward[kGroupBlocks][256], inverse[kGroupBlocks][256];
  const bool encrypt = direction == CipherDirection::kEncrypt;
  for (size_t g = 0; g < groups; ++g) {
    const uint8_t* slots = slot_arrays + g * kGroupBlocks * kFullBlockKeyBytes;
    for (int c = 0; c < kChains; ++c) {
      SlotColumns(slots + (c / 2) * 8 * kFullBlockKeyBytes, (c % 2) * 256, wanted[c]);
    }
    FreeMaps free[kChains];
    for (FreeMaps& f : free) StartFreeMaps(f);
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < kChains; ++c) {
        const __m512i asked = _mm512_cvtepu8_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(wanted[c] + 8 * i)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(got[c] + 8 * i),
                         _mm512_cvtepi64_epi8(TakeEight(free[c], asked)));
      }
    }
    // Encryption needs the substitution and the inverse transposition;
    // decryption the inverse substitution and the transposition.
    for (int h = 0; h < 2; ++h) {
      ForwardRows(got[2 * h + (encrypt ? 0 : 1)], forward + 8 * h);
      InverseRows(got[2 * h + (encrypt ? 1 : 0)], inverse + 8 * h);
    }
    for (size_t b = 0; b < kGroupBlocks; ++b) {
      const uint8_t* mask = slots + b * kFullBlockKeyBytes + 512;
      uint8_t* block = data + (g * kGroupBlocks + b) * 256;
      if (encrypt) {
        ApplyBlock(direction, forward[b], inverse[b], mask, block);
      } else {
        ApplyBlock(direction, inverse[b], forward[b], mask, block);
      }
    }
  }
}

#define VARNOKA_AVX2 __attribute__((target("arch=x86-64-v3")))

// A 256-byte table for 32 lookups at once: its sixteen 16-byte pieces, each
// in both halves of a vector, since a byte shuffle reaches only its own half.
struct ShuffleTable {
  __m256i piece[16];
};

VARNOKA_AVX2 inline __attribute__((always_inline)) void LoadShuffleTable(const uint8_t* bytes,
                                                                         ShuffleTable& t) {
  for (int p = 0; p < 16; ++p) {
    t.piece[p] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * p)));
  }
}

// table[index] for 32 indices: the low four bits pick a byte in each piece,
// then bits 4, 5, 6 and 7 pick between pieces, pairwise. A blend reads the top
// bit of each byte, so each picking bit is shifted up there first (a 16-bit
// shift moves the bits of both bytes alike as far as their top bits go).
VARNOKA_AVX2 inline __attribute__((always_inline)) __m256i ShuffleLookup(const ShuffleTable& t,
                                                                         __m256i index) {
  const __m256i low = _mm256_and_si256(index, _mm256_set1_epi8(15));
  __m256i r[16];
  for (int p = 0; p < 16; ++p) r[p] = _mm256_shuffle_epi8(t.piece[p], low);
  __m256i pick = _mm256_slli_epi16(index, 3);
  for (int p = 0; p < 8; ++p) r[p] = _mm256_blendv_epi8(r[2 * p], r[2 * p + 1], pick);
  pick = _mm256_slli_epi16(index, 2);
  for (int p = 0; p < 4; ++p) r[p] = _mm256_blendv_epi8(r[2 * p], r[2 * p + 1], pick);
  pick = _mm256_slli_epi16(index, 1);
  for (int p = 0; p < 2; ++p) r[p] = _mm256_blendv_epi8(r[2 * p], r[2 * p + 1], pick);
  return _mm256_blendv_epi8(r[0], r[1], index);
}

VARNOKA_AVX2 inline __attribute__((always_inline)) __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

VARNOKA_AVX2 void ApplyFullBlockAvx2(CipherDirection direction, const uint8_t* substitution,
                                     const uint8_t* transposition, const uint8_t* mask,
                                     uint8_t* data) {
  const bool encrypt = direction == CipherDirection::kEncrypt;
  // Decryption unmasks before it moves the bytes back.
  alignas(32) uint8_t in[256];
  for (int c = 0; c < 256; c += 32) {
    const __m256i v = Load32(data + c);
    _mm256_store_si256(reinterpret_cast<__m256i*>(in + c),
                       encrypt ? v : _mm256_xor_si256(v, Load32(mask + c)));
  }
  ShuffleTable moved_from, substituted;
  LoadShuffleTable(in, moved_from);
  LoadShuffleTable(substitution, substituted);
  for (int c = 0; c < 256; c += 32) {
    const __m256i moved = ShuffleLookup(moved_from, Load32(transposition + c));
    __m256i out = ShuffleLookup(substituted, moved);
    if (encrypt) out = _mm256_xor_si256(out, Load32(mask + c));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + c), out);
  }
}

// The free slots of eight permutations, one 32-bit lane each: word k holds
// slots 32k..32k+31 of every permutation, a set bit a free slot. AVX2 has
// neither 64-bit bit counts nor funnel shifts, so unlike the AVX-512 kernel
// the map is not turned round: each word is masked to the slots at or after
// the one asked for, and the first word left with a free slot gives it.
struct FreeMapsAvx2 {
  __m256i word[8];
};

#define VARNOKA_AVX2_INLINE VARNOKA_AVX2 inline __attribute__((always_inline))

// Takes the lowest set bit of the first nonzero candidate word, in `word`
// too, and returns its slot; `none` marks the lanes whose candidates were all
// zero (their slot is meaningless and their map untouched). The lowest set bit
// of the 256-bit candidate is c & ~(c - 1), the subtraction borrowing into
// word k exactly when every word below it is zero.
VARNOKA_AVX2_INLINE __m256i TakeFirstCandidate(__m256i* word, const __m256i* candidate,
                                               __m256i& none) {
  const __m256i zero = _mm256_setzero_si256();
  // borrow: -1 where every candidate word below k is zero. zero_words counts
  // those words (as -1 each).
  __m256i borrow = _mm256_set1_epi32(-1);
  __m256i zero_words = zero;
  __m256i taken = zero;
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    const __m256i bit = _mm256_andnot_si256(_mm256_add_epi32(candidate[k], borrow), candidate[k]);
    word[k] = _mm256_xor_si256(word[k], bit);
    taken = _mm256_or_si256(taken, bit);
    if (k < 7) {
      borrow = _mm256_and_si256(borrow, _mm256_cmpeq_epi32(candidate[k], zero));
      zero_words = _mm256_add_epi32(zero_words, borrow);
    }
  }
  none = _mm256_cmpeq_epi32(taken, zero);
  // The taken bit's index is its float's exponent less 127. Bit 31 converts
  // to -2^31, whose sign bit lands above the exponent: 256 more, which the
  // caller's modulo 256 drops.
  const __m256i exponent = _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(taken)), 23);
  return _mm256_sub_epi32(_mm256_add_epi32(exponent, _mm256_set1_epi32(-127)),
                          _mm256_slli_epi32(zero_words, 5));
}

// One step of linear probing in eight permutations at once: lane l takes the
// first free slot at or after wanted[l] (0..255), wrapping past 255.
VARNOKA_AVX2_INLINE __m256i TakeEightAvx2(FreeMapsAvx2& f, __m256i wanted) {
  const __m256i all = _mm256_set1_epi32(-1);
  __m256i candidate[8];
  // Word k keeps its bits from wanted - 32k on: a saturating byte subtraction
  // gives 0 (the whole word) for the words past the wanted one and 32 or
  // more (none of it, as the shift leaves nothing) for those before.
  candidate[0] = _mm256_and_si256(f.word[0], _mm256_sllv_epi32(all, wanted));
#pragma GCC unroll 8
  for (int k = 1; k < 8; ++k) {
    const __m256i from = _mm256_subs_epu8(wanted, _mm256_set1_epi32(32 * k));
    candidate[k] = _mm256_and_si256(f.word[k], _mm256_sllv_epi32(all, from));
  }
  __m256i none;
  __m256i slot = TakeFirstCandidate(f.word, candidate, none);
  if (__builtin_expect(!_mm256_testz_si256(none, none), 0)) {
    // Nothing free from the wanted slot to the end: those lanes go round to
    // the start, the others take nothing more.
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) candidate[k] = _mm256_and_si256(f.word[k], none);
    __m256i still_none;
    slot = _mm256_blendv_epi8(slot, TakeFirstCandidate(f.word, candidate, still_none), none);
  }
  return _mm256_and_si256(slot, _mm256_set1_epi32(255));
}

// An 8 x 8 byte transpose: byte i of row r of `out` := byte r of row i of
// `in`, the rows of each 8 bytes `stride` apart.
VARNOKA_AVX2_INLINE void TransposeEightByEight(const uint8_t* in, size_t in_stride, uint8_t* out,
                                               size_t out_stride) {
  __m128i r[8];
  for (size_t i = 0; i < 8; ++i) {
    r[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i * in_stride));
  }
  const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
  const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
  const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
  const __m128i rows[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2),
                           _mm_unpacklo_epi32(b1, b3), _mm_unpackhi_epi32(b1, b3)};
  for (size_t q = 0; q < 4; ++q) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * q * out_stride), rows[q]);
    _mm_storeh_pd(reinterpret_cast<double*>(out + (2 * q + 1) * out_stride),
                  _mm_castsi128_pd(rows[q]));
  }
}

// columns[i * 8 + l] := lane l of slots[i], the slots being 0..255: four
// steps' eight lanes packed at a time (the packs work within 128-bit halves,
// the final permutation puts the halves' pieces in order).
VARNOKA_AVX2_INLINE void PackSlots(const uint32_t (*slots)[8], uint8_t* columns) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (size_t i = 0; i < 256; i += 4) {
    const __m256i* s = reinterpret_cast<const __m256i*>(slots[i]);
    const __m256i low = _mm256_packus_epi32(_mm256_load_si256(s), _mm256_load_si256(s + 1));
    const __m256i high = _mm256_packus_epi32(_mm256_load_si256(s + 2), _mm256_load_si256(s + 3));
    _mm256_store_si256(reinterpret_cast<__m256i*>(columns + 8 * i),
                       _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order));
  }
}

VARNOKA_AVX2 void TransformGroupsAvx2(CipherDirection direction, const uint8_t* slot_arrays,
                                      uint8_t* data, size_t groups) {
  const bool encrypt = direction == CipherDirection::kEncrypt;
  // Two chains of eight placements at a time, the substitutions and the
  // transpositions of eight blocks: one chain alone leaves the vector units
  // waiting on each step's search (1.4 times slower), four were no faster.
  // wanted holds each chain's slots asked for, then (packed) those taken.
  alignas(32) uint8_t wanted[2][2048];
  alignas(32) uint32_t got[2][256][8];
  alignas(64) uint8_t forward[8][256], inverse[8][256];
  for (size_t g = 0; g < groups; ++g) {
    for (size_t half = 0; half < 2; ++half) {
      const uint8_t* slots = slot_arrays + (g * kGroupBlocks + 8 * half) * kFullBlockKeyBytes;
      for (size_t c = 0; c < 2; ++c) {
        for (size_t i = 0; i < 256; i += 8) {
          TransposeEightByEight(slots + 256 * c + i, kFullBlockKeyBytes, wanted[c] + 8 * i, 8);
        }
      }
      FreeMapsAvx2 free[2];
      for (FreeMapsAvx2& f : free) {
        for (__m256i& w : f.word) w = _mm256_set1_epi32(-1);
      }
      for (int i = 0; i < 256; ++i) {
#pragma GCC unroll 2
        for (int c = 0; c < 2; ++c) {
          const __m256i asked = _mm256_cvtepu8_epi32(
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(wanted[c] + 8 * i)));
          _mm256_store_si256(reinterpret_cast<__m256i*>(got[c][i]), TakeEightAvx2(free[c], asked));
        }
      }
      // Encryption needs the substitution and the inverse transposition;
      // decryption the inverse substitution and the transposition.
      const int to_forward = encrypt ? 0 : 1;
      PackSlots(got[to_forward], wanted[0]);
      ForwardRows(wanted[0], forward);
      PackSlots(got[1 - to_forward], wanted[1]);
      for (size_t i = 0; i < 256; i += 8) {
        TransposeEightByEight(wanted[1] + 8 * i, 8, &inverse[0][i], 256);
      }
      for (size_t b = 0; b < 8; ++b) {
        const uint8_t* mask = slots + b * kFullBlockKeyBytes + 512;
        uint8_t* block = data + (g * kGroupBlocks + 8 * half + b) * 256;
        if (encrypt) {
          ApplyFullBlockAvx2(direction, forward[b], inverse[b], mask, block);
        } else {
          ApplyFullBlockAvx2(direction, inverse[b], forward[b], mask, block);
        }
      }
    }
  }
}

}  // namespace

GroupKernel BestGroupKernel() {
  static const GroupKernel best = []() -> GroupKernel {
    const CpuFeatures& f = UsableCpuFeatures();
    if (f.avx512_bytes) return &TransformGroupsAvx512;
    if (f.x86_64_v3) return &TransformGroupsAvx2;
    return nullptr;
  }();
  return best;
}

FullBlockApply BestFullBlockApply() {
  static const FullBlockApply best = UsableCpuFeatures().x86_64_v3 ? &ApplyFullBlockAvx2 : nullptr;
  return best;
}

}  // namespace varnoka::block_kernels

#elif !defined(__aarch64__) && !defined(__wasm_simd128__)  // a processor with no kernels of its own

namespace varnoka::block_kernels {

GroupKernel BestGroupKernel() {
  return nullptr;
}

FullBlockApply BestFullBlockApply() {
  return nullptr;
}

}  // namespace varnoka::block_kernels

#endif
