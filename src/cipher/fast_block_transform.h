// The block cipher with its key bytes made ahead (GenerateKeyBytes): the same
// bytes and the same table evolution as EncryptBlock and DecryptBlock, which
// remain the plain statement of the algorithm. The tables are held as bytes
// for the length of a run (every entry stays within 0..255), a value is placed
// in constant time with a bitmap of free slots, and the table evolution and
// the mask run as vector operations.
#pragma once

#include <cstdint>

#include "key/key_state.h"

namespace varnoka {

// Key bytes a block of n bytes draws: 256 for the substitution, n for the
// transposition, n for the mask, in that order.
constexpr int KeyBytesForBlock(int n) {
  return 256 + 2 * n;
}

struct ByteTables {
  alignas(32) uint8_t A[256];
  alignas(32) uint8_t B[256];
  alignas(32) uint8_t C[256];

  static ByteTables From(const KeyTables& tables);
  void StoreTo(KeyTables& tables) const;
};

// `key_bytes` holds the KeyBytesForBlock(n) bytes the block draws.
void EncryptBlockWithKeyBytes(ByteTables& tables, const uint8_t* key_bytes, const uint8_t* in,
                              int n, uint8_t* out);
void DecryptBlockWithKeyBytes(ByteTables& tables, const uint8_t* key_bytes, const uint8_t* in,
                              int n, uint8_t* out);

}  // namespace varnoka
