// SPDX-License-Identifier: Apache-2.0
#include "cipher/block_transform.h"

#include <gtest/gtest.h>

#include "cipher/permutation.h"
#include "key/key_derivation.h"
#include "key/keystream.h"
#include "support/accepted_key.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

KeyState ResetNoisyKey(uint32_t seed) {
  return ResetKey(testing::KeepForTheProgram(testing::AcceptedNoisyKey(40, 30, seed)));
}

// Counts the key bytes a call draws by comparing stream positions with a copy
// that draws them one by one.
int KeyBytesDrawn(const KeyState& before, const KeyState& after) {
  KeyState probe = before;
  for (int drawn = 0; drawn < 100000; ++drawn) {
    if (probe.readPos == after.readPos && probe.refillCount == after.refillCount &&
        probe.genState1 == after.genState1) {
      return drawn;
    }
    NextKeyByte(probe);
  }
  return -1;
}

TEST(BlockTransformTest, RoundTripsEveryLengthAndStaysInStep) {
  KeyState enc = ResetNoisyKey(1);
  KeyState dec = enc;
  for (int n : {1, 2, 4, 5, 100, 255, 256, 3, 256, 17}) {
    const std::vector<uint8_t> plain = testing::PatternBytes(n, n);
    std::vector<uint8_t> sealed(n), opened(n);
    const KeyState before = enc;
    EncryptBlock(enc, plain.data(), n, sealed.data());
    EXPECT_EQ(KeyBytesDrawn(before, enc), 256 + 2 * n) << n;
    DecryptBlock(dec, sealed.data(), n, opened.data());
    EXPECT_EQ(opened, plain) << n;
    EXPECT_EQ(dec.tables, enc.tables) << n;
    EXPECT_EQ(dec.readPos, enc.readPos) << n;
  }
}

TEST(BlockTransformTest, OneByteBlockEvolvesOnlyEntryZeroOfTableC) {
  KeyState key = ResetNoisyKey(2);
  const KeyTables before = key.tables;
  uint8_t in = 0x41, out;
  EncryptBlock(key, &in, 1, &out);
  // The transposition of one entry touches entry 0 of TableB or TableC only.
  for (int k = 1; k < 256; ++k) EXPECT_EQ(key.tables.TableC[k], before.TableC[k]) << k;
}

TEST(BlockTransformTest, MatchesTheStepsWrittenOut) {
  KeyState key = ResetNoisyKey(3);
  KeyState manual = key;
  const std::vector<uint8_t> plain = testing::PatternBytes(7, 9);
  std::vector<uint8_t> sealed(7);
  EncryptBlock(key, plain.data(), 7, sealed.data());

  Permutation p1, p2;
  BuildPermutation(manual, manual.tables.TableA, manual.tables.TableB, 256, p1);
  BuildPermutation(manual, manual.tables.TableB, manual.tables.TableC, 7, p2);
  uint8_t t[7];
  for (int i = 0; i < 7; ++i) t[p2[i]] = static_cast<uint8_t>(p1[plain[i]]);
  for (int j = 0; j < 7; ++j) EXPECT_EQ(sealed[j], t[j] ^ NextKeyByte(manual)) << j;
}

TEST(BlockTransformTest, DecryptingWithAnotherLengthLosesStep) {
  KeyState enc = ResetNoisyKey(4);
  KeyState dec = enc;
  const std::vector<uint8_t> plain = testing::PatternBytes(10, 1);
  std::vector<uint8_t> sealed(10), opened(10);
  EncryptBlock(enc, plain.data(), 10, sealed.data());
  DecryptBlock(dec, sealed.data(), 9, opened.data());
  EXPECT_NE(std::vector<uint8_t>(opened.begin(), opened.begin() + 9),
            std::vector<uint8_t>(plain.begin(), plain.begin() + 9));
  EXPECT_NE(dec.readPos, enc.readPos);
}

}  // namespace
}  // namespace varnoka
