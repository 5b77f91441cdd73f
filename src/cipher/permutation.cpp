// SPDX-License-Identifier: Apache-2.0
#include "cipher/permutation.h"

#include "key/keystream.h"

namespace varnoka {

void BuildPermutation(KeyState& key, std::array<int32_t, 256>& X, std::array<int32_t, 256>& Y,
                      int n, Permutation& P) {
  constexpr int32_t kEmpty = -1;
  for (int i = 0; i < n; ++i) P[i] = kEmpty;
  for (int i = 0; i < n; ++i) {
    int slot = (X[i] ^ Y[i]) % n;
    while (P[slot] != kEmpty) slot = slot + 1 == n ? 0 : slot + 1;
    P[slot] = i;
  }
  // Evolve only after every value is placed, so the permutation reflects the
  // tables as they were on entry. One key byte per entry, whatever the test.
  for (int k = 0; k < n; ++k) {
    const int u = NextKeyByte(key);
    if ((X[k] + Y[k]) % 2 != 0) {
      Y[k] ^= u;
    } else {
      X[k] ^= u;
    }
  }
}

void InvertPermutation(const Permutation& P, int n, Permutation& Q) {
  for (int i = 0; i < n; ++i) Q[P[i]] = i;
}

}  // namespace varnoka
