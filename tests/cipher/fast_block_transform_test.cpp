// SPDX-License-Identifier: Apache-2.0
#include "cipher/fast_block_transform.h"

#include <gtest/gtest.h>

#include <random>

#include "cipher/block_transform.h"
#include "key/key_derivation.h"
#include "key/keystream_bulk.h"
#include "support/accepted_key.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

KeyState RandomKey(uint32_t seed) {
  return ResetKey(testing::KeepForTheProgram(
      DeriveKey(testing::MakeNoisyPicture(30 + seed % 50, 20 + seed % 40, seed))));
}

// The two halves (slot arrays made block after block, then every block
// transformed at once) against EncryptBlock and DecryptBlock, over runs that
// hold whole groups of sixteen blocks (the vector kernel's), groups of four
// (the portable code's), single blocks and a short final block, with each
// kernel this processor has.
TEST(FastBlockTransformTest, SlotArraysThenTransformMatchThePlainBlockCipher) {
  const size_t sizes[] = {1, 5, 255, 256, 257, 256 * 7, 256 * 16, 256 * 31 + 77, 256 * 35 + 1};
  uint32_t seed = 1;
  for (BlockKernel kernel : {BlockKernel::kPortable, BlockKernel::kBest}) {
    for (CipherDirection direction : {CipherDirection::kEncrypt, CipherDirection::kDecrypt}) {
      for (size_t size : sizes) {
        SCOPED_TRACE(::testing::Message() << "kernel " << static_cast<int>(kernel) << ", direction "
                                          << static_cast<int>(direction) << ", size " << size);
        KeyState reference = RandomKey(seed++);
        KeyState fast = reference;
        const std::vector<uint8_t> in = testing::PatternBytes(size, seed);
        std::vector<uint8_t> want(size);
        const size_t blocks = (size + 255) / 256;
        std::vector<uint8_t> slot_arrays(blocks * kFullBlockKeyBytes);
        ByteTables tables = ByteTables::From(fast.tables);
        for (size_t b = 0; b < blocks; ++b) {
          const int n = static_cast<int>(std::min<size_t>(256, size - 256 * b));
          if (direction == CipherDirection::kEncrypt) {
            EncryptBlock(reference, in.data() + 256 * b, n, want.data() + 256 * b);
          } else {
            DecryptBlock(reference, in.data() + 256 * b, n, want.data() + 256 * b);
          }
          uint8_t* key_bytes = slot_arrays.data() + b * kFullBlockKeyBytes;
          GenerateKeyBytes(fast, key_bytes, KeyBytesForBlock(n));
          EmitSlotArrays(tables, key_bytes, n);
        }
        std::vector<uint8_t> got = in;
        TransformWithSlotArrays(direction, slot_arrays.data(), got.data(), size, kernel);
        EXPECT_EQ(got, want);
        tables.StoreTo(fast.tables);
        EXPECT_EQ(fast.tables, reference.tables);
      }
    }
  }
}

// One block with both halves, in place or not, as the drivers' header blocks
// use it.
TEST(FastBlockTransformTest, SingleBlocksInPlaceOrNot) {
  KeyState reference = RandomKey(77);
  KeyState fast = reference;
  ByteTables tables = ByteTables::From(fast.tables);
  for (int n : {5, 4, 256, 1, 200}) {
    const std::vector<uint8_t> plain = testing::PatternBytes(n, n);
    std::vector<uint8_t> want(n), got(n), in_place = plain;
    std::vector<uint8_t> key_bytes(KeyBytesForBlock(n));
    EncryptBlock(reference, plain.data(), n, want.data());
    GenerateKeyBytes(fast, key_bytes.data(), key_bytes.size());
    ByteTables copy = tables;
    EncryptBlockWithKeyBytes(tables, key_bytes.data(), plain.data(), n, got.data());
    EncryptBlockWithKeyBytes(copy, key_bytes.data(), in_place.data(), n, in_place.data());
    EXPECT_EQ(got, want) << n;
    EXPECT_EQ(in_place, want) << n;
  }
}

}  // namespace
}  // namespace varnoka
