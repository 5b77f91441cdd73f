// SPDX-License-Identifier: Apache-2.0
#include "key/keystream_bulk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "key/key_derivation.h"
#include "key/keystream.h"
#include "key/keystream_kernels.h"
#include "key/uniform_generator_constants.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

// The bulk path against the plain one, on random pictures, offsets and
// request lengths that start and end anywhere within a fill and cross index
// pool refills.
TEST(KeystreamBulkTest, MatchesNextKeyByteExactly) {
  testing::Random32 gen(2026);
  for (KeystreamKernel kernel : AvailableKeystreamKernels()) {
    for (int trial = 0; trial < 9; ++trial) {
      DerivedKey stored;
      // The last trials read the picture's first and last pixels all the time:
      // a 24-bit picture of 2 x 1, palette pictures of 5 x 1 and 1 x 1.
      const uint32_t tiny[] = {2, 5, 1};
      const uint32_t w = trial < 6 ? 1 + gen() % 300 : tiny[trial - 6];
      const uint32_t h = trial < 6 ? 1 + gen() % 200 : 1;
      stored.keyImage = testing::MakeNoisyPicture(w, h, gen());
      if (trial == 5 || trial > 6) {  // an 8-bit grey picture reads through its palette
        Picture grey;
        grey.Create(w, h, 8);
        grey.SetGreyRamp();
        for (uint32_t y = 0; y < h; ++y)
          for (uint32_t x = 0; x < w; ++x) grey.Row(y)[x] = static_cast<uint8_t>(gen());
        stored.keyImage = std::move(grey);
      }
      stored.width = w;
      stored.height = h;
      stored.sumRG = gen();
      stored.sumBG = gen();
      stored.seedSum = gen();
      stored.BalanceOffset = static_cast<int32_t>(gen() % 256) - 1;
      KeyState plain(stored);
      StartKeystream(plain);
      if (trial == 4) {
        // States outside the moduli continue as their residues would.
        plain.genState1 = INT32_MIN + 7;
        plain.genState2 = -1;
        plain.readPos = 800;
      }
      KeyState bulk = plain;
      for (int request = 0; request < 40; ++request) {
        const size_t n = request % 7 == 0 ? gen() % 20000 : gen() % 300;
        std::vector<uint8_t> want(n), got(n);
        for (auto& b : want) b = static_cast<uint8_t>(NextKeyByte(plain));
        GenerateKeyBytes(stored, bulk, got.data(), n, kernel);
        ASSERT_EQ(got, want) << "kernel " << static_cast<int>(kernel) << " trial " << trial
                             << " request " << request;
        ASSERT_EQ(testing::KeystreamDifference(bulk, plain), "")
            << "kernel " << static_cast<int>(kernel);
      }
    }
  }
}

// Each kernel's draws against the portable ones, coordinate for coordinate,
// from generator states at the edges of the modular products and from random
// ones. Besides the real picture sizes, sides so large that an error of a few
// units in a generator's output moves a coordinate: on the pictures of the
// tests above such an error almost never shows.
TEST(KeystreamBulkTest, DrawsOfEveryKernelMatchThePortableOnes) {
  using namespace keystream_kernels;
  constexpr auto kM1 = static_cast<int32_t>(kUniformModulus1);
  constexpr auto kM2 = static_cast<int32_t>(kUniformModulus2);
  std::vector<std::pair<int32_t, int32_t>> states = {
      {0, 0}, {1, 1}, {kM1 - 1, kM2 - 1}, {kM1 - 1, 1}, {1, kM2 - 1}, {kM1 / 2, kM2 / 3}};
  testing::Random32 gen(17);
  for (int i = 0; i < 30; ++i) {
    states.emplace_back(static_cast<int32_t>(gen() % kM1), static_cast<int32_t>(gen() % kM2));
  }
  const struct { double width, height; } kSides[] = {{4000, 3000}, {1, 1}, {1 << 30, 123456789}};
  const int kDrawCounts[] = {kDrawsPerFill, 3 * kDrawsPerFill, kMaxDraws};
  for (KeystreamKernel kernel : AvailableKeystreamKernels()) {
    for (const auto& [state1, state2] : states) {
      for (const auto& sides : kSides) {
        for (int draws : kDrawCounts) {
          KeystreamState want_state, got_state;
          want_state.genState1 = got_state.genState1 = state1;
          want_state.genState2 = got_state.genState2 = state2;
          // As aligned as the ring of coordinates GenerateKeyBytes keeps.
          alignas(64) uint32_t want[kMaxDraws + 16], got[kMaxDraws + 16];
          PortableKernels().draw_coordinates(want_state, sides.width, sides.height, want, draws);
          KernelsFor(kernel).draw_coordinates(got_state, sides.width, sides.height, got, draws);
          ASSERT_TRUE(std::equal(want, want + draws, got))
              << "kernel " << static_cast<int>(kernel) << " states " << state1 << ", " << state2
              << " width " << sides.width << " draws " << draws;
          ASSERT_EQ(got_state.genState1, want_state.genState1);
          ASSERT_EQ(got_state.genState2, want_state.genState2);
        }
      }
    }
  }
}

// A picture that is not the size the key was derived from is read through the
// out-of-range rule, as the plain path does.
TEST(KeystreamBulkTest, PictureOfAnotherSizeReadsLikeThePlainPath) {
  DerivedKey stored;
  stored.keyImage = testing::MakeNoisyPicture(10, 10, 1);
  stored.width = 40;
  stored.height = 30;
  stored.sumRG = 5;
  KeyState plain(stored);
  StartKeystream(plain);
  KeyState bulk = plain;
  std::vector<uint8_t> want(5000), got(5000);
  for (auto& b : want) b = static_cast<uint8_t>(NextKeyByte(plain));
  GenerateKeyBytes(bulk, got.data(), got.size());
  EXPECT_EQ(got, want);
}

// A copy of the keystream makes the same bytes as the key it came from and
// leaves the key itself where it was.
TEST(KeystreamBulkTest, ACopyOfTheStreamMakesTheSameBytes) {
  const auto derived = DeriveKey(testing::MakeNoisyPicture(50, 40, 3));
  KeyState key = ResetKey(*derived);
  const KeyState before = key;
  KeystreamState copy = key;
  std::vector<uint8_t> from_copy(3000), from_key(3000);
  GenerateKeyBytes(*derived, copy, from_copy.data(), from_copy.size());
  EXPECT_EQ(testing::KeystreamDifference(key, before), "");
  GenerateKeyBytes(key, from_key.data(), from_key.size());
  EXPECT_EQ(from_copy, from_key);
  EXPECT_EQ(testing::KeystreamDifference(copy, key), "");
}

}  // namespace
}  // namespace varnoka
