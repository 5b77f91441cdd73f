// SPDX-License-Identifier: Apache-2.0
#include "cipher/block_transform.h"

#include "cipher/permutation.h"
#include "key/keystream.h"

namespace varnoka {

void EncryptBlock(KeyState& key, const uint8_t* in, int n, uint8_t* out) {
  KeyTables& t = key.tables;
  Permutation substitution, transposition;
  BuildPermutation(key, t.TableA, t.TableB, kMaxBlockSize, substitution);
  // Built after the substitution has evolved TableB.
  BuildPermutation(key, t.TableB, t.TableC, n, transposition);
  uint8_t moved[kMaxBlockSize];
  for (int i = 0; i < n; ++i) {
    moved[transposition[i]] = static_cast<uint8_t>(substitution[in[i]]);
  }
  for (int j = 0; j < n; ++j) out[j] = XorKeyByte(key, moved[j]);
}

void DecryptBlock(KeyState& key, const uint8_t* in, int n, uint8_t* out) {
  KeyTables& t = key.tables;
  Permutation substitution, transposition, inverse_substitution;
  BuildPermutation(key, t.TableA, t.TableB, kMaxBlockSize, substitution);
  BuildPermutation(key, t.TableB, t.TableC, n, transposition);
  InvertPermutation(substitution, kMaxBlockSize, inverse_substitution);
  uint8_t unmasked[kMaxBlockSize];
  for (int j = 0; j < n; ++j) unmasked[j] = XorKeyByte(key, in[j]);
  // s[k] = t[P2[k]] undoes the move of position k to P2[k].
  for (int k = 0; k < n; ++k) {
    out[k] = static_cast<uint8_t>(inverse_substitution[unmasked[transposition[k]]]);
  }
}

}  // namespace varnoka
