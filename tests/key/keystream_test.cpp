// SPDX-License-Identifier: Apache-2.0
#include "key/keystream.h"

#include <gtest/gtest.h>

#include <bit>

#include "key/uniform_generator_constants.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

// A key whose picture has a distinct colour at every pixel, so tests can tell
// which pixel a fill drew.
DerivedKey KeyWithPicture(uint32_t width, uint32_t height) {
  DerivedKey key;
  key.keyImage = testing::MakePicture(width, height, [](uint32_t x, uint32_t y) {
    return RGBQUAD{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y),
                   0};
  });
  key.width = width;
  key.height = height;
  return key;
}

TEST(UniformGeneratorTest, OneStepFromTheInitialStates) {
  KeystreamState key;
  const double u = UniformGenerator(key);
  EXPECT_EQ(key.genState1, 40014);
  EXPECT_EQ(key.genState2, 40692);
  // z = 40014 - 40692 + 2147483562, scaled by the double nearest 4.656613e-10.
  EXPECT_EQ(u, 2147482884 * 4.656613e-10);
  // The factor the generator scales by is that exact double, not 1 / modulus
  // or a neighbour: every pixel drawn depends on it.
  EXPECT_EQ(std::bit_cast<uint64_t>(kUniformScale), 0x3E00000007510C0Eu);
}

// Seeds are wrapped pixel sums, so any 32-bit value, negative ones included.
TEST(UniformGeneratorTest, StatesAfterOneStepFromAnySeed) {
  struct Case {
    int32_t seed1, seed2;
    int32_t state1, state2;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {2147483563, 2147483399, 0, 0},
      {-2147483563, -2147483399, 0, 0},
      {1, 1, 40014, 40692},
      {-1, -1, 2147483563 - 40014, 2147483399 - 40692},
      {INT32_MAX, INT32_MAX, static_cast<int32_t>((40014LL * INT32_MAX) % 2147483563),
       static_cast<int32_t>((40692LL * INT32_MAX) % 2147483399)},
      {INT32_MIN, INT32_MIN,
       static_cast<int32_t>(((40014LL * INT32_MIN) % 2147483563 + 2147483563) % 2147483563),
       static_cast<int32_t>(((40692LL * INT32_MIN) % 2147483399 + 2147483399) % 2147483399)},
  };
  for (const Case& c : cases) {
    KeystreamState key;
    SeedUniformGenerator(key, c.seed1, c.seed2);
    const double u = UniformGenerator(key);
    EXPECT_EQ(key.genState1, c.state1) << c.seed1;
    EXPECT_EQ(key.genState2, c.state2) << c.seed2;
    EXPECT_GT(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
}

TEST(UniformGeneratorTest, ZeroSeedsStayAtTheLargestValue) {
  const DerivedKey picture = KeyWithPicture(7, 5);
  KeyState key(picture);
  SeedUniformGenerator(key, 0, 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(UniformGenerator(key), 2147483562 * 4.656613e-10);
  // Every pixel drawn is then the top-right one.
  key.refillCount = 1;
  RefillBitPool(key);
  const RGBQUAD top_right = picture.keyImage.GetPixelColor(6, 4);
  for (int n = 0; n < 11; ++n) {
    EXPECT_EQ(key.BitPool[3 * n], top_right.rgbRed);
    EXPECT_EQ(key.BitPool[3 * n + 1], top_right.rgbGreen);
    EXPECT_EQ(key.BitPool[3 * n + 2], top_right.rgbBlue);
  }
}

TEST(NextKeyByteTest, GathersBitsLeastSignificantFirst) {
  struct Case {
    int byte, bit;
    int expected;
  };
  // Entries 0, 9, 18, ... 63 name bit i of BitPool byte i.
  const DerivedKey none;
  for (Case c : {Case{0, 0, 1}, Case{7, 7, 128}, Case{3, 3, 8}, Case{3, 4, 0}}) {
    KeyState key(none);
    for (int i = 0; i < 8; ++i) key.IndexPool[i] = static_cast<int16_t>(9 * i);
    key.BitPool[c.byte] = static_cast<uint8_t>(1 << c.bit);
    key.readPos = 0;
    EXPECT_EQ(NextKeyByte(key), c.expected) << "byte " << c.byte << " bit " << c.bit;
    EXPECT_EQ(key.readPos, 8u);
  }
}

TEST(NextKeyByteTest, RefillsBeforeReadingAtTheEndOfThePool) {
  const DerivedKey picture = KeyWithPicture(4, 4);
  KeyState key(picture);
  SeedUniformGenerator(key, 5, 6);
  key.IndexPool.fill(0);
  key.BitPool.fill(0xFF);  // a stale fill would give 255
  key.refillCount = 1;
  key.readPos = 800;
  KeyState expected = key;
  RefillBitPool(expected);
  const int want = NextKeyByte(expected);

  EXPECT_EQ(NextKeyByte(key), want);
  EXPECT_EQ(key.readPos, 8u);
  EXPECT_EQ(key.refillCount, 2);
  EXPECT_EQ(key.BitPool, expected.BitPool);
}

TEST(RefillBitPoolTest, NinthFillRefillsTheIndexPoolFirst) {
  const DerivedKey picture = KeyWithPicture(9, 9);
  KeyState key(picture);
  SeedUniformGenerator(key, 11, 12);
  key.runtimeRandom.srand(99);
  RefillIndexPool(key);
  const auto first_pool = key.IndexPool;
  for (int fill = 1; fill <= 8; ++fill) RefillBitPool(key);
  EXPECT_EQ(key.IndexPool, first_pool);
  EXPECT_EQ(key.refillCount, 8);

  RuntimeRandom expected = key.runtimeRandom;
  for (int i = 0; i < 800; ++i) expected.rand();
  RefillBitPool(key);
  EXPECT_EQ(key.runtimeRandom.state(), expected.state());
  EXPECT_NE(key.IndexPool, first_pool);
  EXPECT_EQ(key.refillCount, 1);
}

TEST(RefillBitPoolTest, AddsTheLowEightBitsOfTheOffset) {
  struct Case {
    int32_t offset;
    int added;
  };
  for (Case c : {Case{0, 0}, Case{7, 7}, Case{-1, 255}, Case{254, 254}}) {
    DerivedKey stored;
    stored.keyImage = testing::MakePicture(1, 1, [](uint32_t, uint32_t) {
      return RGBQUAD{10, 200, 3, 0};
    });
    stored.width = stored.height = 1;
    stored.BalanceOffset = c.offset;
    KeyState key(stored);
    SeedUniformGenerator(key, 1, 2);
    RefillBitPool(key);
    // A 1 x 1 picture: every draw is pixel (0, 0).
    for (int n = 0; n < 11; ++n) {
      EXPECT_EQ(key.BitPool[3 * n], (3 + c.added) % 256) << c.offset;
      EXPECT_EQ(key.BitPool[3 * n + 1], (200 + c.added) % 256) << c.offset;
      EXPECT_EQ(key.BitPool[3 * n + 2], (10 + c.added) % 256) << c.offset;
    }
    EXPECT_EQ(key.readPos, 0u);
  }
}

TEST(KeystreamTest, TwoStartsFromTheSameStateGiveTheSameStream) {
  DerivedKey stored = KeyWithPicture(13, 7);
  stored.sumRG = 0x89ABCDEFu;  // negative as a seed
  stored.sumBG = 12345;
  stored.seedSum = 777;
  stored.BalanceOffset = 3;
  KeyState a(stored), b(stored);
  StartKeystream(a);
  StartKeystream(b);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(NextKeyByte(a), NextKeyByte(b)) << i;
  // A restart begins the stream again.
  StartKeystream(a);
  KeyState c = b;
  StartKeystream(c);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(NextKeyByte(a), NextKeyByte(c));
}

TEST(KeystreamTest, XorKeyByteUsesOnlyTheLowEightBits) {
  DerivedKey stored = KeyWithPicture(5, 5);
  stored.sumRG = 3;
  KeyState a(stored);
  StartKeystream(a);
  KeyState b = a;
  KeyState c = a;
  const uint8_t plain = XorKeyByte(a, 0x5A);
  EXPECT_EQ(XorKeyByte(b, 0x75A), plain);
  EXPECT_EQ(XorKeyByte(c, -166), plain);  // -166 is ...FF5A
}

}  // namespace
}  // namespace varnoka
