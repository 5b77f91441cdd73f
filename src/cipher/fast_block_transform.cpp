#include "cipher/fast_block_transform.h"

#include <bit>

namespace varnoka {
namespace {

// Slots 0..n-1 as bits, a set bit a free slot: the next free slot is a mask
// and a bit scan away.
class FreeSlots {
 public:
  explicit FreeSlots(int n) {
    for (int w = 0; w < 4; ++w) {
      const int bits = n - 64 * w;
      words_[w] = bits >= 64 ? ~uint64_t{0} : bits <= 0 ? 0 : (uint64_t{1} << bits) - 1;
    }
  }

  // The first free slot at or after `slot`, wrapping past the end: the slot
  // linear probing would reach.
  inline size_t TakeFrom(size_t slot) {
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

// The slot each value asks for: (X[i] XOR Y[i]) mod n.
inline void WantedSlots(const uint8_t* x, const uint8_t* y, int n, uint8_t* wanted) {
  if (n == 256) {
    for (int i = 0; i < 256; ++i) wanted[i] = x[i] ^ y[i];
  } else {
    for (int i = 0; i < n; ++i) wanted[i] = static_cast<uint8_t>((x[i] ^ y[i]) % n);
  }
}

// Places i = 0..n-1 as BuildPermutation does; Forward: out[slot] = i,
// otherwise out[i] = slot (the inverse).
template <bool Forward>
inline void Place(const uint8_t* x, const uint8_t* y, int n, uint8_t* out) {
  alignas(32) uint8_t wanted[256];
  WantedSlots(x, y, n, wanted);
  FreeSlots free(n);
  for (int i = 0; i < n; ++i) {
    const size_t slot = free.TakeFrom(wanted[i]);
    if constexpr (Forward) {
      out[slot] = static_cast<uint8_t>(i);
    } else {
      out[i] = static_cast<uint8_t>(slot);
    }
  }
}

// The table evolution after placing: an odd sum X[k] + Y[k] (an odd XOR)
// changes Y, an even one X.
inline void Evolve(uint8_t* __restrict x, uint8_t* __restrict y, int n,
                   const uint8_t* __restrict u) {
  for (int k = 0; k < n; ++k) {
    const uint8_t odd = static_cast<uint8_t>(-((x[k] ^ y[k]) & 1));
    y[k] ^= u[k] & odd;
    x[k] ^= u[k] & static_cast<uint8_t>(~odd);
  }
}

inline void Mask(const uint8_t* __restrict in, const uint8_t* __restrict mask, int n,
                 uint8_t* __restrict out) {
  for (int j = 0; j < n; ++j) out[j] = in[j] ^ mask[j];
}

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

// On x86-64 built twice, for processors with AVX2 and BMI and for any other;
// elsewhere once, for the target the build names.
#if defined(__x86_64__)
#define VARNOKA_BLOCK_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VARNOKA_BLOCK_CLONES
#endif

VARNOKA_BLOCK_CLONES void EncryptBlockWithKeyBytes(ByteTables& t, const uint8_t* key_bytes,
                                                   const uint8_t* in, int n, uint8_t* out) {
  alignas(32) uint8_t substitution[256], transposition[256], moved[256];
  Place<true>(t.A, t.B, 256, substitution);
  Evolve(t.A, t.B, 256, key_bytes);
  Place<true>(t.B, t.C, n, transposition);
  Evolve(t.B, t.C, n, key_bytes + 256);
  for (int i = 0; i < n; ++i) moved[transposition[i]] = substitution[in[i]];
  Mask(moved, key_bytes + 256 + n, n, out);
}

VARNOKA_BLOCK_CLONES void DecryptBlockWithKeyBytes(ByteTables& t, const uint8_t* key_bytes,
                                                   const uint8_t* in, int n, uint8_t* out) {
  alignas(32) uint8_t inverse_substitution[256], transposition[256], unmasked[256];
  Place<false>(t.A, t.B, 256, inverse_substitution);
  Evolve(t.A, t.B, 256, key_bytes);
  Place<true>(t.B, t.C, n, transposition);
  Evolve(t.B, t.C, n, key_bytes + 256);
  Mask(in, key_bytes + 256 + n, n, unmasked);
  for (int k = 0; k < n; ++k) out[k] = inverse_substitution[unmasked[transposition[k]]];
}

}  // namespace varnoka
