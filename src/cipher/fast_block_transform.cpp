#include "cipher/fast_block_transform.h"

#include <bit>

namespace varnoka {
namespace {

// Slots 0..n-1 as bits; a set bit is a free slot.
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
  int TakeFrom(int slot) {
    int w = slot >> 6;
    uint64_t m = words_[w] & (~uint64_t{0} << (slot & 63));
    for (int steps = 0; m == 0 && steps < 4; ++steps) {
      w = (w + 1) & 3;
      m = words_[w];
    }
    const int bit = std::countr_zero(m);
    words_[w] &= ~(uint64_t{1} << bit);
    return 64 * w + bit;
  }

 private:
  uint64_t words_[4];
};

// Places i = 0..n-1 as BuildPermutation does: forward[slot] = i and
// inverse[i] = slot (either may be null).
void Place(const int32_t* x, const int32_t* y, int n, uint8_t* forward, uint8_t* inverse) {
  FreeSlots free(n);
  for (int i = 0; i < n; ++i) {
    const int wanted = n == 256 ? (x[i] ^ y[i]) & 0xFF : (x[i] ^ y[i]) % n;
    const int slot = free.TakeFrom(wanted);
    if (forward) forward[slot] = static_cast<uint8_t>(i);
    if (inverse) inverse[i] = static_cast<uint8_t>(slot);
  }
}

// The table evolution after placing: an odd sum X[k] + Y[k] (an odd XOR)
// changes Y, an even one X.
void Evolve(int32_t* __restrict x, int32_t* __restrict y, int n, const uint8_t* key_bytes) {
  for (int k = 0; k < n; ++k) {
    const int32_t u = key_bytes[k];
    const int32_t odd = -((x[k] ^ y[k]) & 1);
    y[k] ^= u & odd;
    x[k] ^= u & ~odd;
  }
}

}  // namespace

void EncryptBlockWithKeyBytes(KeyTables& t, const uint8_t* key_bytes, const uint8_t* in, int n,
                              uint8_t* out) {
  uint8_t substitution[256], transposition[256], moved[256];
  Place(t.TableA.data(), t.TableB.data(), 256, substitution, nullptr);
  Evolve(t.TableA.data(), t.TableB.data(), 256, key_bytes);
  Place(t.TableB.data(), t.TableC.data(), n, transposition, nullptr);
  Evolve(t.TableB.data(), t.TableC.data(), n, key_bytes + 256);
  for (int i = 0; i < n; ++i) moved[transposition[i]] = substitution[in[i]];
  const uint8_t* mask = key_bytes + 256 + n;
  for (int j = 0; j < n; ++j) out[j] = moved[j] ^ mask[j];
}

void DecryptBlockWithKeyBytes(KeyTables& t, const uint8_t* key_bytes, const uint8_t* in, int n,
                              uint8_t* out) {
  uint8_t inverse_substitution[256], transposition[256], unmasked[256];
  Place(t.TableA.data(), t.TableB.data(), 256, nullptr, inverse_substitution);
  Evolve(t.TableA.data(), t.TableB.data(), 256, key_bytes);
  Place(t.TableB.data(), t.TableC.data(), n, transposition, nullptr);
  Evolve(t.TableB.data(), t.TableC.data(), n, key_bytes + 256);
  const uint8_t* mask = key_bytes + 256 + n;
  for (int j = 0; j < n; ++j) unmasked[j] = in[j] ^ mask[j];
  for (int k = 0; k < n; ++k) out[k] = inverse_substitution[unmasked[transposition[k]]];
}

}  // namespace varnoka
