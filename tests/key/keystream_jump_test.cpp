// SPDX-License-Identifier: Apache-2.0
#include "key/keystream_jump.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "key/keystream.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

// Jumps against stepping, from states inside and outside the moduli (seeds
// are wrapped sums and may be anything).
TEST(KeystreamJumpTest, GeneratorJumpsEqualSteps) {
  const std::pair<int32_t, int32_t> seeds[] = {
      {1, 1},
      {0, 0},
      {-1, -1},
      {INT32_MIN, INT32_MAX},
      {2147483563, 2147483399},
      {-2147483563, 5},
      {123456789, -987654321},
  };
  for (const auto& [a, b] : seeds) {
    for (uint64_t steps : {0u, 1u, 2u, 22u, 1000u, 12345u}) {
      KeystreamState stepped, jumped;
      SeedUniformGenerator(stepped, a, b);
      SeedUniformGenerator(jumped, a, b);
      stepped.runtimeRandom.srand(static_cast<uint32_t>(a));
      jumped.runtimeRandom.srand(static_cast<uint32_t>(a));
      for (uint64_t i = 0; i < steps; ++i) {
        UniformGenerator(stepped);
        stepped.runtimeRandom.rand();
      }
      JumpUniformGenerator(jumped, steps);
      JumpRuntimeRandom(jumped.runtimeRandom, steps);
      EXPECT_EQ(testing::KeystreamDifference(jumped, stepped), "")
          << "seeds " << a << ", " << b << ", " << steps << " steps";
    }
  }
}

// Skipping lands where drawing every value lands: within a fill, on its last
// value, across fills and across IndexPool refills, from read positions and
// refill counts anywhere in their range.
TEST(KeystreamJumpTest, SkipKeyBytesLeavesTheStateDrawingWouldLeave) {
  testing::Random32 gen(404);
  DerivedKey stored;
  stored.keyImage = testing::MakeNoisyPicture(37, 23, 9);
  stored.width = 37;
  stored.height = 23;
  stored.BalanceOffset = 200;
  const uint64_t counts[] = {0, 1, 99, 100, 101, 700, 799, 800, 801, 6400, 6401, 100000, 777777};
  for (int trial = 0; trial < 4; ++trial) {
    stored.sumRG = gen();
    stored.sumBG = gen();
    stored.seedSum = gen();
    KeyState key(stored);
    StartKeystream(key);
    // Start part-way: some fills and some values into one.
    for (uint32_t i = 0, n = gen() % 2000; i < n; ++i) NextKeyByte(key);
    for (uint64_t count : counts) {
      KeyState drawn = key;
      KeystreamState skipped = key;
      for (uint64_t i = 0; i < count; ++i) NextKeyByte(drawn);
      SkipKeyBytes(stored, skipped, count);
      ASSERT_EQ(testing::KeystreamDifference(skipped, drawn), "")
          << "trial " << trial << ", " << count << " values";
    }
  }
}

}  // namespace
}  // namespace varnoka
