// SPDX-License-Identifier: Apache-2.0
#include "cipher/fast_block_transform.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "cipher/fast_block_kernels.h"
#include "platform/cpu_features.h"

namespace varnoka {
namespace {

// The two entry points are built once a processor level on x86-64 and chosen
// at run time from UsableCpuFeatures(), not by the compiler's own resolver, so
// that a level turned off from outside (GLIBC_TUNABLES) is off here too;
// elsewhere built once, for the target the build names. Everything they call
// is inlined by force, so that each copy runs its own instruction set's code.
#define VARNOKA_INLINE [[gnu::always_inline]] inline

// Slots 0..n-1 as bits, a set bit a free slot: the next free slot is a mask
// and a bit scan away.
class FreeSlots {
 public:
  VARNOKA_INLINE explicit FreeSlots(int n) {
    for (int w = 0; w < 4; ++w) {
      const int bits = n - 64 * w;
      words_[w] = bits >= 64 ? ~uint64_t{0} : bits <= 0 ? 0 : (uint64_t{1} << bits) - 1;
    }
  }

  // The first free slot at or after `slot`, wrapping past the end: the slot
  // linear probing would reach.
  VARNOKA_INLINE size_t TakeFrom(size_t slot) {
    size_t w = slot >> 6;
    uint64_t m = words_[w] & (~uint64_t{0} << (slot & 63));
    if (__builtin_expect(m == 0, 0)) {
      // The rest of the word is taken: the next word with a free slot, going
      // round to the start.
      do {
        w = (w + 1) & 3;
      } while (words_[w] == 0);
      m = words_[w];
    }
    words_[w] ^= m & (0 - m);  // take the lowest free slot found
    return (w << 6) | static_cast<size_t>(std::countr_zero(m));
  }

 private:
  uint64_t words_[4];
};

// Places value i = 0, 1, ... at the slot it asks for, as BuildPermutation
// does. Forward: out[slot] = i, the permutation itself; otherwise
// out[i] = slot, its inverse.
template <bool Forward>
VARNOKA_INLINE void Store(uint8_t* out, size_t slot, int i) {
  if constexpr (Forward) {
    out[slot] = static_cast<uint8_t>(i);
  } else {
    out[i] = static_cast<uint8_t>(slot);
  }
}

template <bool Forward>
VARNOKA_INLINE void Place(const uint8_t* wanted, int n, uint8_t* out) {
  FreeSlots free(n);
  for (int i = 0; i < n; ++i) Store<Forward>(out, free.TakeFrom(wanted[i]), i);
}

// Encryption needs the substitution itself and the inverse of the
// transposition (t[j] = s[inverse[j]]); decryption the other way round.
struct BlockPermutations {
  alignas(64) uint8_t substitution[256];
  alignas(64) uint8_t transposition[256];
};

// The two placements of four full blocks, interleaved: each placement is a
// chain of dependent steps, eight independent chains keep the processor busy.
// (Sixteen chains placed no faster here.)
template <bool SubstitutionForward, bool TranspositionForward>
VARNOKA_INLINE void PlaceFourBlocks(const uint8_t* slot_arrays, BlockPermutations* p) {
  FreeSlots free[8] = {FreeSlots(256), FreeSlots(256), FreeSlots(256), FreeSlots(256),
                       FreeSlots(256), FreeSlots(256), FreeSlots(256), FreeSlots(256)};
  const uint8_t* s[4];
  for (int b = 0; b < 4; ++b) s[b] = slot_arrays + b * kFullBlockKeyBytes;
  for (int i = 0; i < 256; ++i) {
    for (int b = 0; b < 4; ++b) {
      Store<SubstitutionForward>(p[b].substitution, free[b].TakeFrom(s[b][i]), i);
      Store<TranspositionForward>(p[b].transposition, free[4 + b].TakeFrom(s[b][256 + i]), i);
    }
  }
}

VARNOKA_INLINE void PlaceBlock(CipherDirection direction, const uint8_t* slots, int n,
                               BlockPermutations& p) {
  if (direction == CipherDirection::kEncrypt) {
    Place<true>(slots, 256, p.substitution);
    Place<false>(slots + 256, n, p.transposition);
  } else {
    Place<false>(slots, 256, p.substitution);
    Place<true>(slots + 256, n, p.transposition);
  }
}

// Substitution, transposition and mask of one placed block, in place.
VARNOKA_INLINE void ApplyBlock(CipherDirection direction, const BlockPermutations& p,
                               const uint8_t* mask, int n, uint8_t* data) {
  alignas(64) uint8_t in[256];
  std::memcpy(in, data, static_cast<size_t>(n));
  if (direction == CipherDirection::kEncrypt) {
    // t[P2[i]] = s[i] is t[j] = s[inverse[j]].
    for (int j = 0; j < n; ++j) data[j] = p.substitution[in[p.transposition[j]]] ^ mask[j];
  } else {
    // Unmask, then s[k] = t[P2[k]], then the inverse substitution.
    for (int k = 0; k < n; ++k) {
      const int from = p.transposition[k];
      data[k] = p.substitution[in[from] ^ mask[from]];
    }
  }
}

// One table pair's evolution: an odd sum X[k] + Y[k] (an odd XOR) changes Y,
// an even one X. The XOR, taken before the change, is the slot asked for.
VARNOKA_INLINE void EvolvePair(uint8_t* __restrict x, uint8_t* __restrict y,
                               uint8_t* __restrict key_bytes, int n) {
  for (int k = 0; k < n; ++k) {
    const uint8_t wanted = x[k] ^ y[k];
    const uint8_t u = key_bytes[k];
    const uint8_t odd = static_cast<uint8_t>(-(wanted & 1));
    y[k] ^= u & odd;
    x[k] ^= u & static_cast<uint8_t>(~odd);
    key_bytes[k] = wanted;
  }
}

VARNOKA_INLINE void EmitSlotArraysBody(ByteTables& t, uint8_t* key_bytes, int n) {
  EvolvePair(t.A, t.B, key_bytes, 256);
  // Built after the substitution has evolved TableB.
  EvolvePair(t.B, t.C, key_bytes + 256, n);
  if (n < 256) {
    for (int k = 0; k < n; ++k) key_bytes[256 + k] = static_cast<uint8_t>(key_bytes[256 + k] % n);
  }
}

VARNOKA_INLINE void TransformBody(CipherDirection direction, const uint8_t* slot_arrays,
                                  uint8_t* data, size_t size,
                                  block_kernels::GroupKernel group_kernel,
                                  block_kernels::FullBlockApply full_block_apply) {
  const size_t full_blocks = size / kDataBlockSize;
  size_t block = 0;
  if (group_kernel) {
    const size_t groups = full_blocks / block_kernels::kGroupBlocks;
    group_kernel(direction, slot_arrays, data, groups);
    block = groups * block_kernels::kGroupBlocks;
  }
  BlockPermutations p[4];
  for (; block + 4 <= full_blocks; block += 4) {
    const uint8_t* slots = slot_arrays + block * kFullBlockKeyBytes;
    if (direction == CipherDirection::kEncrypt) {
      PlaceFourBlocks<true, false>(slots, p);
    } else {
      PlaceFourBlocks<false, true>(slots, p);
    }
    for (int b = 0; b < 4; ++b) {
      const uint8_t* mask = slots + b * kFullBlockKeyBytes + 512;
      uint8_t* block_data = data + (block + b) * kDataBlockSize;
      if (full_block_apply) {
        full_block_apply(direction, p[b].substitution, p[b].transposition, mask, block_data);
      } else {
        ApplyBlock(direction, p[b], mask, kDataBlockSize, block_data);
      }
    }
  }
  for (; block * kDataBlockSize < size; ++block) {
    const int n = static_cast<int>(std::min<size_t>(kDataBlockSize, size - block * kDataBlockSize));
    const uint8_t* slots = slot_arrays + block * kFullBlockKeyBytes;
    PlaceBlock(direction, slots, n, p[0]);
    ApplyBlock(direction, p[0], slots + 256 + n, n, data + block * kDataBlockSize);
  }
}

#if defined(__x86_64__)
using EmitFunction = void (*)(ByteTables&, uint8_t*, int);
using TransformFunction = void (*)(CipherDirection, const uint8_t*, uint8_t*, size_t,
                                   block_kernels::GroupKernel, block_kernels::FullBlockApply);

#define VARNOKA_LEVEL_COPIES(suffix, target_attribute)                                     \
  target_attribute void EmitSlotArrays##suffix(ByteTables& t, uint8_t* key_bytes, int n) { \
    EmitSlotArraysBody(t, key_bytes, n);                                                   \
  }                                                                                        \
  target_attribute void Transform##suffix(                                                 \
      CipherDirection direction, const uint8_t* slots, uint8_t* data, size_t size,         \
      block_kernels::GroupKernel group_kernel, block_kernels::FullBlockApply apply) {      \
    TransformBody(direction, slots, data, size, group_kernel, apply);                      \
  }
VARNOKA_LEVEL_COPIES(V4, __attribute__((target("arch=x86-64-v4"))))
VARNOKA_LEVEL_COPIES(V3, __attribute__((target("arch=x86-64-v3"))))
VARNOKA_LEVEL_COPIES(Baseline, )
#undef VARNOKA_LEVEL_COPIES

struct LevelFunctions {
  EmitFunction emit;
  TransformFunction transform;
};

const LevelFunctions& Chosen() {
  static const LevelFunctions chosen = []() -> LevelFunctions {
    const CpuFeatures& f = UsableCpuFeatures();
    if (f.x86_64_v4) return {&EmitSlotArraysV4, &TransformV4};
    if (f.x86_64_v3) return {&EmitSlotArraysV3, &TransformV3};
    return {&EmitSlotArraysBaseline, &TransformBaseline};
  }();
  return chosen;
}
#endif

}  // namespace

ByteTables ByteTables::From(const KeyTables& tables) {
  ByteTables t;
  for (int k = 0; k < 256; ++k) {
    t.A[k] = static_cast<uint8_t>(tables.TableA[k]);
    t.B[k] = static_cast<uint8_t>(tables.TableB[k]);
    t.C[k] = static_cast<uint8_t>(tables.TableC[k]);
  }
  return t;
}

void ByteTables::StoreTo(KeyTables& tables) const {
  for (int k = 0; k < 256; ++k) {
    tables.TableA[k] = A[k];
    tables.TableB[k] = B[k];
    tables.TableC[k] = C[k];
  }
}

void EmitSlotArrays(ByteTables& t, uint8_t* key_bytes, int n) {
#if defined(__x86_64__)
  Chosen().emit(t, key_bytes, n);
#else
  EmitSlotArraysBody(t, key_bytes, n);
#endif
}

void TransformWithSlotArrays(CipherDirection direction, const uint8_t* slot_arrays, uint8_t* data,
                             size_t size, BlockKernel kernel) {
  const bool best = kernel == BlockKernel::kBest;
  const block_kernels::GroupKernel group_kernel = best ? block_kernels::BestGroupKernel() : nullptr;
  const block_kernels::FullBlockApply apply = best ? block_kernels::BestFullBlockApply() : nullptr;
#if defined(__x86_64__)
  Chosen().transform(direction, slot_arrays, data, size, group_kernel, apply);
#else
  TransformBody(direction, slot_arrays, data, size, group_kernel, apply);
#endif
}

namespace {

void BlockWithKeyBytes(CipherDirection direction, ByteTables& tables, const uint8_t* key_bytes,
                       const uint8_t* in, int n, uint8_t* out) {
  alignas(64) uint8_t slots[kFullBlockKeyBytes];
  std::memcpy(slots, key_bytes, static_cast<size_t>(KeyBytesForBlock(n)));
  EmitSlotArrays(tables, slots, n);
  std::memmove(out, in, static_cast<size_t>(n));
  TransformWithSlotArrays(direction, slots, out, static_cast<size_t>(n));
}

}  // namespace

void EncryptBlockWithKeyBytes(ByteTables& tables, const uint8_t* key_bytes, const uint8_t* in,
                              int n, uint8_t* out) {
  BlockWithKeyBytes(CipherDirection::kEncrypt, tables, key_bytes, in, n, out);
}

void DecryptBlockWithKeyBytes(ByteTables& tables, const uint8_t* key_bytes, const uint8_t* in,
                              int n, uint8_t* out) {
  BlockWithKeyBytes(CipherDirection::kDecrypt, tables, key_bytes, in, n, out);
}

}  // namespace varnoka
