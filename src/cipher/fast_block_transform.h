// SPDX-License-Identifier: Apache-2.0
// The block cipher with its key bytes made ahead (GenerateKeyBytes): the same
// bytes and the same table evolution as EncryptBlock and DecryptBlock, which
// remain the plain statement of the algorithm.
//
// A block's work splits in two. The table evolution is the only chain from
// one block to the next, and it is cheap; run ahead, it leaves each block the
// slots its two placements ask for. Given those, the placements, the
// substitution, the transposition and the mask of a block depend on nothing
// else, so any number of blocks can be transformed at once, on any thread.
// The tables are held as bytes for the length of a run (every entry stays
// within 0..255).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/container_format.h"
#include "key/key_state.h"

namespace varnoka {

// Key bytes a block of n bytes draws: 256 for the substitution, n for the
// transposition, n for the mask, in that order.
constexpr int KeyBytesForBlock(int n) {
  return 256 + 2 * n;
}

inline constexpr int kFullBlockKeyBytes = KeyBytesForBlock(kDataBlockSize);

struct ByteTables {
  alignas(64) uint8_t A[256];
  alignas(64) uint8_t B[256];
  alignas(64) uint8_t C[256];

  static ByteTables From(const KeyTables& tables);
  void StoreTo(KeyTables& tables) const;
};

enum class CipherDirection { kEncrypt, kDecrypt };

// The serial half of a block of n bytes: evolves the tables with the block's
// KeyBytesForBlock(n) key bytes and rewrites those bytes in place as the
// block's slot arrays: the first 256 become (A xor B) as the substitution
// finds them, the next n ((B xor C) mod n) as the transposition finds them,
// and the last n, the mask, stay.
void EmitSlotArrays(ByteTables& tables, uint8_t* key_bytes, int n);

// Which code places the blocks: the portable code, or the best kernel this
// processor has.
enum class BlockKernel { kPortable, kBest };

// The independent half, in place over `size` bytes of data: blocks of 256
// and, when size is not a multiple of 256, one shorter final block. Block j's
// slot arrays start at slot_arrays + j * kFullBlockKeyBytes.
void TransformWithSlotArrays(CipherDirection direction, const uint8_t* slot_arrays, uint8_t* data,
                             size_t size, BlockKernel kernel = BlockKernel::kBest);

// One block, both halves. `key_bytes` holds the KeyBytesForBlock(n) bytes the
// block draws; in and out may be the same.
void EncryptBlockWithKeyBytes(ByteTables& tables, const uint8_t* key_bytes, const uint8_t* in,
                              int n, uint8_t* out);
void DecryptBlockWithKeyBytes(ByteTables& tables, const uint8_t* key_bytes, const uint8_t* in,
                              int n, uint8_t* out);

}  // namespace varnoka
