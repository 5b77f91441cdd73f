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

// Slot of each value when value i goes to the first free slot at or after
// wanted[i], going round past n - 1: the placement stated plainly.
std::vector<int> PlacedSlots(const uint8_t* wanted, int n) {
  std::vector<bool> taken(static_cast<size_t>(n));
  std::vector<int> slot(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int s = wanted[i];
    while (taken[static_cast<size_t>(s)]) s = (s + 1) % n;
    taken[static_cast<size_t>(s)] = true;
    slot[static_cast<size_t>(i)] = s;
  }
  return slot;
}

// Slot arrays that keys seldom give: many values after one slot, so that the
// searches run long and go round the end, in every lane of a vector kernel at
// once or in some of them. Each kernel against the plain placement, through
// encryption (byte j of the output: the value placed at slot x of the first
// placement, x the input byte at the slot value j took in the second, masked),
// then decryption back, over runs with whole groups of sixteen blocks and a
// short final block.
TEST(FastBlockTransformTest, CrowdedPlacementsMatchPlainLinearProbing) {
  using Draw = std::mt19937::result_type;
  using Pattern = uint8_t (*)(int i, int n, Draw random);
  const struct {
    const char* name;
    Pattern wanted;
  } patterns[] = {
      {"all the first slot", [](int, int, Draw) -> uint8_t { return 0; }},
      {"all the last slot", [](int, int n, Draw) { return static_cast<uint8_t>(n - 1); }},
      {"last or first", [](int i, int n, Draw) { return static_cast<uint8_t>(i % 2 ? n - 1 : 0); }},
      {"counting down", [](int i, int n, Draw) { return static_cast<uint8_t>(n - 1 - i); }},
      {"a quarter of the slots",
       [](int, int n, Draw r) { return static_cast<uint8_t>((r % 4) * (n / 4)); }},
      {"near the end", [](int, int n, Draw r) { return static_cast<uint8_t>(n - 1 - r % 8); }},
      {"random", [](int, int n, Draw r) { return static_cast<uint8_t>(r % n); }},
  };
  std::mt19937 random(12);
  // Every block one pattern, then the patterns mixed block by block.
  for (size_t run = 0; run <= std::size(patterns); ++run) {
    const bool mixed = run == std::size(patterns);
    SCOPED_TRACE(mixed ? "mixed" : patterns[run].name);
    const size_t size = 256 * 35 + 100;
    const size_t blocks = (size + 255) / 256;
    std::vector<uint8_t> slot_arrays(blocks * kFullBlockKeyBytes);
    const std::vector<uint8_t> in = testing::PatternBytes(size, static_cast<uint32_t>(run));
    std::vector<uint8_t> want(size);
    for (size_t b = 0; b < blocks; ++b) {
      const int n = static_cast<int>(std::min<size_t>(256, size - 256 * b));
      const Pattern wanted = patterns[mixed ? b % std::size(patterns) : run].wanted;
      uint8_t* s = slot_arrays.data() + b * kFullBlockKeyBytes;
      for (int i = 0; i < 256; ++i) s[i] = wanted(i, 256, random());
      for (int i = 0; i < n; ++i) s[256 + i] = wanted(i, n, random());
      for (int i = 0; i < n; ++i) s[256 + n + i] = static_cast<uint8_t>(random());
      const std::vector<int> p1 = PlacedSlots(s, 256);
      const std::vector<int> p2 = PlacedSlots(s + 256, n);
      uint8_t at_slot[256];
      for (int i = 0; i < 256; ++i) at_slot[p1[static_cast<size_t>(i)]] = static_cast<uint8_t>(i);
      const uint8_t* block_in = in.data() + 256 * b;
      for (int j = 0; j < n; ++j) {
        want[256 * b + static_cast<size_t>(j)] =
            static_cast<uint8_t>(at_slot[block_in[p2[static_cast<size_t>(j)]]] ^ s[256 + n + j]);
      }
    }
    for (BlockKernel kernel : {BlockKernel::kPortable, BlockKernel::kBest}) {
      SCOPED_TRACE(::testing::Message() << "kernel " << static_cast<int>(kernel));
      std::vector<uint8_t> got = in;
      TransformWithSlotArrays(CipherDirection::kEncrypt, slot_arrays.data(), got.data(), size,
                              kernel);
      EXPECT_EQ(got, want);
      TransformWithSlotArrays(CipherDirection::kDecrypt, slot_arrays.data(), got.data(), size,
                              kernel);
      EXPECT_EQ(got, in);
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
