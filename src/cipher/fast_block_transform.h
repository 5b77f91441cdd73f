// The block cipher with its key bytes made ahead (GenerateKeyBytes): the same
// bytes and the same table evolution as EncryptBlock and DecryptBlock, which
// remain the plain statement of the algorithm. Placing a value takes constant
// time with a bitmap of free slots, and the table evolution runs without
// branches.
#pragma once

#include <cstdint>

#include "key/key_state.h"

namespace varnoka {

// Key bytes a block of n bytes draws: 256 for the substitution, n for the
// transposition, n for the mask, in that order.
constexpr int KeyBytesForBlock(int n) {
  return 256 + 2 * n;
}

// `key_bytes` holds the KeyBytesForBlock(n) bytes the block draws.
void EncryptBlockWithKeyBytes(KeyTables& tables, const uint8_t* key_bytes, const uint8_t* in, int n,
                              uint8_t* out);
void DecryptBlockWithKeyBytes(KeyTables& tables, const uint8_t* key_bytes, const uint8_t* in, int n,
                              uint8_t* out);

}  // namespace varnoka
